import { act, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ToastProvider, useToast, type ShowToast } from '../../../src/ui/Toasts';

let show: ShowToast = () => {};
function Grab() {
  show = useToast();
  return null;
}

function texts(): string[] {
  return Array.from(document.querySelectorAll('.toast-text')).map((t) => t.textContent ?? '');
}

beforeEach(() => {
  vi.useFakeTimers();
  render(
    <ToastProvider>
      <Grab />
    </ToastProvider>,
  );
});
afterEach(() => vi.useRealTimers());

describe('toasts', () => {
  it('keep the newest three: a fourth pushes out the oldest', () => {
    act(() => {
      for (const text of ['one', 'two', 'three', 'four']) show(text);
    });
    expect(texts()).toEqual(['two', 'three', 'four']);
  });

  it('an information toast leaves after 4 s, an error toast after 7 s', () => {
    act(() => {
      show('saved', 'success');
      show('failed', 'error');
    });
    act(() => {
      vi.advanceTimersByTime(3999);
    });
    expect(texts()).toEqual(['saved', 'failed']);
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(texts()).toEqual(['failed']);
    act(() => {
      vi.advanceTimersByTime(2999);
    });
    expect(texts()).toEqual(['failed']);
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(texts()).toEqual([]);
  });

  it('each toast keeps its own time when others come and go', () => {
    act(() => show('first'));
    act(() => {
      vi.advanceTimersByTime(3000);
    });
    act(() => show('second'));
    act(() => {
      vi.advanceTimersByTime(1000);
    });
    expect(texts()).toEqual(['second']);
  });

  it('Dismiss removes a toast at once', () => {
    act(() => {
      show('one');
      show('two');
    });
    fireEvent.click(screen.getAllByLabelText('Dismiss')[0]!);
    expect(texts()).toEqual(['two']);
  });

  it('shows the tone icon and the support code, in a politely announced area', () => {
    act(() => {
      show('Could not save', 'error', 'REQ-42');
      show('Plain');
    });
    const area = document.querySelector('.toasts')!;
    expect(area.getAttribute('aria-live')).toBe('polite');
    const [error, info] = Array.from(document.querySelectorAll('.toast'));
    expect(error!.className).toContain('toast-error');
    expect(info!.className).toContain('toast-info');
    expect(screen.getByTitle('REQ-42').textContent).toBe('Copy support code');
    expect(info!.querySelector('.support-code')).toBeNull();
  });
});

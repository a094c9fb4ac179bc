import { fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Conversation } from '../../../src/cloud/api';
import type { Status } from '../../../src/ui/status';
import { Sidebar, type SidebarProps } from '../../../src/ui/Sidebar';

const NOW = 1_750_000_000;
const conv = (id: string, extra: Partial<Conversation> = {}): Conversation => ({
  id,
  title: `castle ${id}`,
  updated: NOW - 120,
  working: false,
  studio: undefined,
  ...extra,
});
const ready: Status = { label: 'Ready', tone: 'success', live: false };
const working: Status = { label: 'Working', tone: 'accent', live: true };

function props(over: Partial<SidebarProps> = {}): SidebarProps {
  return {
    conversations: [conv('a'), conv('b')],
    offline: false,
    currentId: 'a',
    currentStatus: ready,
    onSelect: vi.fn(),
    onNew: vi.fn(),
    locked: false,
    balance: { available_units: 1250 },
    onOpenCredits: vi.fn(),
    update: null,
    onStartUpdate: vi.fn(),
    onOpenSettings: vi.fn(),
    onCollapse: vi.fn(),
    width: 260,
    resizable: true,
    resizeLimits: { min: 190, max: 480 },
    onResizeStart: vi.fn(),
    onResizeReset: vi.fn(),
    onResizeStep: vi.fn(),
    now: NOW,
    ...over,
  };
}

function entry(id: string): HTMLButtonElement {
  return document.querySelector(`[data-conversation="${id}"]`) as HTMLButtonElement;
}

afterEach(() => vi.restoreAllMocks());

describe('Sidebar', () => {
  it.each<[string, Partial<SidebarProps>, string]>([
    ['offline', { offline: true }, 'Your conversations appear here when Corvane reconnects.'],
    ['loading', { conversations: null }, 'Loading your conversations…'],
    ['empty', { conversations: [] }, 'Your conversations appear here once you start building.'],
  ])('list while %s', (_name, over, text) => {
    render(<Sidebar {...props(over)} />);
    expect(screen.getByText(text)).toBeTruthy();
    expect(document.querySelector('.conversation')).toBeNull();
  });

  it('an entry shows its title and a second line of status and time', () => {
    render(
      <Sidebar
        {...props({ conversations: [conv('a'), conv('b', { title: '' }), conv('c', { title: 'New conversation', updated: undefined as unknown as number })] })}
      />,
    );
    expect(entry('a').title).toBe('Castle a');
    expect(entry('a').querySelector('.conversation-meta')!.textContent).toBe('Ready · 2m ago');
    expect(entry('a').getAttribute('aria-current')).toBe('true');
    expect(entry('b').querySelector('.conversation-title')!.textContent).toBe('New conversation');
    expect(entry('b').querySelector('.conversation-meta')!.textContent).toBe('2m ago');
    expect(entry('c').querySelector('.conversation-meta')).toBeNull();
  });

  it('the open conversation whose reply runs shows no status; another working one shows a pulsing Working', () => {
    render(<Sidebar {...props({ currentStatus: working, conversations: [conv('a', { working: true }), conv('b', { working: true })] })} />);
    expect(entry('a').querySelector('.status')).toBeNull();
    const status = entry('b').querySelector('.status')!;
    expect(status.textContent).toBe('Working');
    expect(status.className).toContain('status-accent');
    expect(status.querySelector('.status-dot')!.className).toContain('live');
  });

  it('choosing another entry opens it; choosing the open one does nothing', () => {
    const p = props();
    render(<Sidebar {...p} />);
    fireEvent.click(entry('a'));
    fireEvent.click(entry('b'));
    expect(p.onSelect).toHaveBeenCalledExactlyOnceWith('b');
  });

  it('while a message is sent, switching and starting anew wait for it', () => {
    render(<Sidebar {...props({ locked: true })} />);
    const fresh = screen.getByText('New conversation').closest('button')!;
    expect(fresh.disabled).toBe(true);
    expect(fresh.title).toBe('Available when this reply finishes');
    expect(screen.getByText('You can switch conversations when this reply finishes.')).toBeTruthy();
    expect(entry('a').disabled).toBe(false);
    expect(entry('b').disabled).toBe(true);
  });

  it('when not locked, New conversation starts one', () => {
    const p = props();
    render(<Sidebar {...p} />);
    const fresh = screen.getByText('New conversation').closest('button')!;
    expect(fresh.title).toBe('Start a new conversation');
    fireEvent.click(fresh);
    expect(p.onNew).toHaveBeenCalledOnce();
    expect(screen.queryByText('You can switch conversations when this reply finishes.')).toBeNull();
  });

  it('credits show the units, low at zero, and both buttons open the credits dialog', () => {
    const p = props({ balance: { available_units: 0 } });
    render(<Sidebar {...p} />);
    const credits = screen.getByTitle('Your credits and how they work');
    expect(credits.textContent).toContain('0');
    expect(credits.className).toContain('low');
    fireEvent.click(credits);
    fireEvent.click(screen.getByTitle('Buy more credits'));
    expect(p.onOpenCredits).toHaveBeenCalledTimes(2);
  });

  it('no credits row before the balance is known', () => {
    const { rerender } = render(<Sidebar {...props({ balance: null })} />);
    expect(screen.queryByText('Credits')).toBeNull();
    expect(screen.queryByText('Buy credits')).toBeNull();
    rerender(<Sidebar {...props()} />);
    expect(document.querySelector('.credits-units')!.textContent).toBe('1,250');
  });

  it.each<[SidebarProps['update'], string, boolean, string]>([
    [{ version: '1.4.0', progress: null, wait: false }, 'Update to 1.4.0', false, 'Restart into Corvane 1.4.0'],
    [{ version: '1.4.0', progress: 0, wait: false }, 'Updating…', true, 'Restart into Corvane 1.4.0'],
    [{ version: '1.4.0', progress: 37, wait: false }, 'Updating… 37%', true, 'Restart into Corvane 1.4.0'],
    [{ version: '1.4.0', wait: true }, 'Update to 1.4.0', true, 'Available when the running replies finish'],
  ])('update offer %j', (update, label, disabled, tooltip) => {
    render(<Sidebar {...props({ update })} />);
    const button = screen.getByText(label).closest('button')!;
    expect(button.disabled).toBe(disabled);
    expect(button.title).toBe(tooltip);
  });

  it('scrolls the open entry into view when it changes or appears', () => {
    const scroll = vi.spyOn(HTMLElement.prototype, 'scrollIntoView').mockImplementation(() => {});
    const { rerender } = render(<Sidebar {...props({ conversations: null, currentId: 'b' })} />);
    expect(scroll).not.toHaveBeenCalled();
    rerender(<Sidebar {...props({ currentId: 'b' })} />);
    expect(scroll).toHaveBeenCalledTimes(1);
    expect(scroll.mock.contexts[0]).toBe(entry('b'));
    expect(scroll).toHaveBeenCalledWith({ block: 'nearest' });
    rerender(<Sidebar {...props({ currentId: 'a' })} />);
    expect(scroll.mock.contexts[1]).toBe(entry('a'));
  });

  it('head, settings and collapse', () => {
    const p = props();
    render(<Sidebar {...p} />);
    expect(document.querySelector('.sidebar-head')!.hasAttribute('data-corvane-drag-region')).toBe(true);
    fireEvent.click(screen.getByLabelText('Hide sidebar'));
    fireEvent.click(screen.getByText('Settings'));
    expect(p.onCollapse).toHaveBeenCalledOnce();
    expect(p.onOpenSettings).toHaveBeenCalledOnce();
    expect((document.querySelector('.sidebar') as HTMLElement).style.width).toBe('260px');
  });

  it('the resize handle: drag, double-click reset, arrows by 16 px; absent when not allowed', () => {
    const p = props();
    const { rerender } = render(<Sidebar {...p} />);
    const handle = screen.getByRole('separator', { name: 'Resize sidebar' });
    expect(handle.title).toBe('Drag to resize · Double-click to reset');
    expect(handle.tabIndex).toBe(0);
    fireEvent.pointerDown(handle, { button: 0 });
    fireEvent.dblClick(handle);
    fireEvent.keyDown(handle, { key: 'ArrowRight' });
    fireEvent.keyDown(handle, { key: 'ArrowLeft' });
    fireEvent.keyDown(handle, { key: 'ArrowUp' });
    expect(p.onResizeStart).toHaveBeenCalledOnce();
    expect(p.onResizeReset).toHaveBeenCalledOnce();
    expect((p.onResizeStep as ReturnType<typeof vi.fn>).mock.calls).toEqual([[16], [-16]]);
    rerender(<Sidebar {...props({ resizable: false })} />);
    expect(screen.queryByRole('separator')).toBeNull();
  });
});

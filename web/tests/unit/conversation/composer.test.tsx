import { fireEvent, render, screen } from '@testing-library/preact';
import { useState } from 'preact/hooks';
import { describe, expect, it, vi } from 'vitest';
import type { PendingAttachment } from '../../../src/conversation/attachments';
import { Composer, type ComposerHandle, type ComposerProps } from '../../../src/conversation/Composer';

function Harness(props: Partial<ComposerProps> & { initial?: string; onText?: (t: string) => void }) {
  const [value, setValue] = useState(props.initial ?? '');
  return (
    <Composer
      value={value}
      onChange={(t) => {
        setValue(t);
        props.onText?.(t);
      }}
      onSend={props.onSend ?? (() => {})}
      onStop={props.onStop ?? (() => {})}
      busy={props.busy ?? false}
      disabled={props.disabled ?? false}
      placeholder={props.placeholder ?? 'Ask for a change…'}
      pending={props.pending ?? []}
      onAttach={props.onAttach ?? (() => {})}
      onRemove={props.onRemove ?? (() => {})}
      {...(props.handle ? { handle: props.handle } : {})}
    />
  );
}

const box = () => screen.getByRole('textbox', { name: 'Message' }) as HTMLTextAreaElement;
const type = (text: string) => fireEvent.input(box(), { target: { value: text } });
const options = () => screen.queryAllByRole('option').map((o) => o.querySelector('.scope-name')!.textContent);
const key = (k: string, init: KeyboardEventInit = {}) => fireEvent.keyDown(box(), { key: k, ...init });

describe('the scope menu', () => {
  it('"/a" offers /asset and /avatar (and /animate), "/x" and "/asset big" none', () => {
    render(<Harness />);
    type('/a');
    expect(screen.getByRole('listbox', { name: 'Request scope' })).toBeTruthy();
    expect(screen.getByText('An optional scope for this request. Your project and conversation stay the same.')).toBeTruthy();
    expect(options()).toEqual(['/asset', '/avatar', '/animate']);
    expect(screen.getAllByRole('option')[0]!.getAttribute('aria-selected')).toBe('true');
    type('/x');
    expect(screen.queryByRole('listbox')).toBeNull();
    type('/asset big');
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('Tab on "/an" gives "/animate " and closes the menu', () => {
    const onText = vi.fn();
    render(<Harness onText={onText} />);
    type('/an');
    key('Tab');
    expect(box().value).toBe('/animate ');
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('Down and Up wrap; Enter chooses the active command instead of sending', () => {
    const onSend = vi.fn();
    render(<Harness onSend={onSend} />);
    type('/a');
    key('ArrowUp');
    expect(screen.getAllByRole('option')[2]!.getAttribute('aria-selected')).toBe('true');
    key('ArrowDown');
    key('ArrowDown');
    key('Enter');
    expect(box().value).toBe('/avatar ');
    expect(onSend).not.toHaveBeenCalled();
  });

  it('Escape closes the menu until the text changes; one more character opens it again', () => {
    render(<Harness />);
    type('/a');
    key('Escape');
    expect(screen.queryByRole('listbox')).toBeNull();
    type('/as');
    expect(options()).toEqual(['/asset']);
  });

  it('pressing a command chooses it without taking the focus; pointing makes it active', () => {
    render(<Harness />);
    box().focus();
    type('/');
    expect(options()).toHaveLength(9);
    const avatar = screen.getAllByRole('option')[1]!;
    fireEvent.mouseEnter(avatar);
    expect(avatar.getAttribute('aria-selected')).toBe('true');
    const press = fireEvent.mouseDown(avatar);
    expect(press).toBe(false); // the default (moving the focus) is prevented
    expect(box().value).toBe('/avatar ');
    expect(document.activeElement).toBe(box());
  });

  it('keys of an input-method composition are left alone', () => {
    const onSend = vi.fn();
    render(<Harness onSend={onSend} initial="にほん" />);
    key('Enter', { isComposing: true });
    key('Enter', { keyCode: 229 });
    expect(onSend).not.toHaveBeenCalled();
    type('/a');
    key('Tab', { isComposing: true });
    expect(box().value).toBe('/a');
  });

  it('"Scope" puts "/" in front, reopens the menu and focuses the text', () => {
    render(<Harness initial="a castle" />);
    fireEvent.click(screen.getByTitle('Scope this request'));
    expect(box().value).toBe('/a castle');
    expect(document.activeElement).toBe(box());
    type('/');
    key('Escape');
    fireEvent.click(screen.getByTitle('Scope this request'));
    expect(box().value).toBe('/');
    expect(screen.getByRole('listbox')).toBeTruthy();
  });
});

describe('sending and the footer', () => {
  it('Enter sends when possible, Shift+Enter does not; blank text cannot be sent', () => {
    const onSend = vi.fn();
    render(<Harness onSend={onSend} />);
    expect((screen.getByRole('button', { name: 'Send' }) as HTMLButtonElement).disabled).toBe(true);
    key('Enter');
    expect(onSend).not.toHaveBeenCalled();
    expect(screen.queryByText(/send ·/)).toBeNull();
    type('a tower');
    expect(screen.getByText(/send ·/).textContent).toBe('↵ send · ⇧↵ new line');
    key('Enter', { shiftKey: true });
    expect(onSend).not.toHaveBeenCalled();
    key('Enter');
    expect(onSend).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: 'Send' }));
    expect(onSend).toHaveBeenCalledTimes(2);
  });

  it('while busy: Stop ("Stop authoring") and no hint; disabled: no sending', () => {
    const onStop = vi.fn();
    const onSend = vi.fn();
    const { rerender } = render(<Harness busy onStop={onStop} onSend={onSend} initial="more" />);
    const stop = screen.getByRole('button', { name: 'Stop' });
    expect(stop.getAttribute('title')).toBe('Stop authoring');
    expect(screen.queryByText(/send ·/)).toBeNull();
    fireEvent.click(stop);
    expect(onStop).toHaveBeenCalled();
    key('Enter');
    expect(onSend).not.toHaveBeenCalled();
    rerender(<Harness disabled onSend={onSend} initial="more" placeholder="Connect Roblox Studio to start" />);
    expect(box().disabled).toBe(true);
    expect(box().placeholder).toBe('Connect Roblox Studio to start');
  });

  it('the focus operation is handed out', () => {
    const handle: { current: ComposerHandle | null } = { current: null };
    render(<Harness handle={handle} />);
    handle.current!.focus();
    expect(document.activeElement).toBe(box());
  });
});

describe('files', () => {
  const pending = (busy: boolean): PendingAttachment[] => [
    { file: new File(['x'], 'move.mp4'), note: { name: 'move.mp4', content_type: 'video/mp4', bytes: 2_500_000 }, busy },
    { file: new File(['x'], 'ref.png'), note: { name: 'ref.png', content_type: 'image/png', bytes: 1200 }, busy: false },
  ];

  it('pending files show as chips with their size, or "uploading…" without a remove button', () => {
    const onRemove = vi.fn();
    const { rerender } = render(<Harness pending={pending(false)} onRemove={onRemove} />);
    expect([...document.querySelectorAll('.pending-files .file-chip')].map((c) => c.textContent)).toEqual(['move.mp42.5 MB', 'ref.png1 KB']);
    fireEvent.click(screen.getByRole('button', { name: 'Remove ref.png' }));
    expect(onRemove).toHaveBeenCalledWith(1);
    rerender(<Harness pending={pending(true)} onRemove={onRemove} />);
    expect(screen.getByText('uploading…')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Remove move.mp4' })).toBeNull();
  });

  it('pasted files are attached instead of pasted; pasted text is left to the text area', () => {
    const onAttach = vi.fn();
    render(<Harness onAttach={onAttach} />);
    const picture = new File(['x'], 'shot.png', { type: 'image/png' });
    const pasteFiles = new Event('paste', { bubbles: true, cancelable: true });
    Object.defineProperty(pasteFiles, 'clipboardData', { value: { files: [picture] } });
    box().dispatchEvent(pasteFiles);
    expect(onAttach).toHaveBeenCalledWith([picture]);
    expect(pasteFiles.defaultPrevented).toBe(true);
    const pasteText = new Event('paste', { bubbles: true, cancelable: true });
    Object.defineProperty(pasteText, 'clipboardData', { value: { files: [] } });
    box().dispatchEvent(pasteText);
    expect(pasteText.defaultPrevented).toBe(false);
    expect(onAttach).toHaveBeenCalledTimes(1);
  });

  it('dropped files are attached, with a drop state while dragged; ignored while disabled', () => {
    const onAttach = vi.fn();
    const video = new File(['x'], 'move.webm', { type: 'video/webm' });
    const transfer = { types: ['Files'], files: [video] };
    const { rerender } = render(<Harness onAttach={onAttach} />);
    const composer = document.querySelector('.composer')!;
    fireEvent.dragOver(composer, { dataTransfer: transfer });
    expect(composer.classList.contains('dropping')).toBe(true);
    fireEvent.drop(composer, { dataTransfer: transfer });
    expect(onAttach).toHaveBeenCalledWith([video]);
    expect(composer.classList.contains('dropping')).toBe(false);
    rerender(<Harness onAttach={onAttach} disabled />);
    fireEvent.dragOver(composer, { dataTransfer: transfer });
    expect(composer.classList.contains('dropping')).toBe(false);
    fireEvent.drop(composer, { dataTransfer: transfer });
    expect(onAttach).toHaveBeenCalledTimes(1);
  });

  it('the chooser offers the nine accepted types and their extensions, several at once', () => {
    render(<Harness />);
    const chooser = document.querySelector('input[type=file]') as HTMLInputElement;
    expect(chooser.multiple).toBe(true);
    expect(chooser.accept.split(',').filter((t) => t.includes('/'))).toHaveLength(9);
    expect(chooser.accept).toContain('.mkv');
    expect(screen.getByTitle('Attach a video of a move to capture, or a picture to work from')).toBeTruthy();
  });
});

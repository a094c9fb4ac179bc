import { fireEvent, render, screen } from '@testing-library/preact';
import { useState } from 'preact/hooks';
import { describe, expect, it, vi } from 'vitest';
import { Dialog } from '../../../src/ui/Dialog';
import { usePopover } from '../../../src/ui/popover';

function Harness({ onClose, autofocus = true }: { onClose?: () => void; autofocus?: boolean }) {
  const [open, setOpen] = useState(false);
  const close = () => {
    onClose?.();
    setOpen(false);
  };
  return (
    <div>
      <button onClick={() => setOpen(true)}>Open</button>
      {open && (
        <Dialog title="Settings" description="Tune things" onClose={close} footer={<button>Save</button>}>
          <input aria-label="first" />
          {autofocus ? <input aria-label="wanted" data-autofocus /> : null}
        </Dialog>
      )}
    </div>
  );
}

describe('Dialog', () => {
  it('takes the focus to the element marked for autofocus and gives it back on closing', () => {
    render(<Harness />);
    const opener = screen.getByText('Open');
    opener.focus();
    fireEvent.click(opener);
    expect(document.activeElement).toBe(screen.getByLabelText('wanted'));
    fireEvent.click(screen.getByLabelText('Close'));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it('focuses the dialog itself when nothing is marked, and is named by its title', () => {
    render(<Harness autofocus={false} />);
    fireEvent.click(screen.getByText('Open'));
    const dialog = screen.getByRole('dialog');
    expect(document.activeElement).toBe(dialog);
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(dialog.getAttribute('aria-label')).toBe('Settings');
    expect(screen.getByRole('heading').textContent).toBe('Settings');
    expect(screen.getByText('Tune things')).toBeTruthy();
    expect(screen.getByText('Save')).toBeTruthy();
  });

  it('a given accessible name wins over the title; a title that is not text gives none', () => {
    const { rerender } = render(
      <Dialog title="Shown" label="Named" onClose={() => {}}>
        x
      </Dialog>,
    );
    expect(screen.getByRole('dialog').getAttribute('aria-label')).toBe('Named');
    rerender(
      <Dialog title={<em>Rich</em>} onClose={() => {}}>
        x
      </Dialog>,
    );
    expect(screen.getByRole('dialog').hasAttribute('aria-label')).toBe(false);
  });

  it('Escape anywhere closes it', () => {
    const onClose = vi.fn();
    render(<Harness onClose={onClose} />);
    fireEvent.click(screen.getByText('Open'));
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledOnce();
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('a press on the backdrop closes it; a press that starts inside and ends on the backdrop does not', () => {
    const onClose = vi.fn();
    render(<Harness onClose={onClose} />);
    fireEvent.click(screen.getByText('Open'));
    const dialog = screen.getByRole('dialog');
    const backdrop = dialog.parentElement!;
    fireEvent.mouseDown(dialog);
    fireEvent.mouseUp(backdrop);
    fireEvent.click(backdrop);
    fireEvent.mouseDown(screen.getByLabelText('first'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(backdrop);
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('uses the latest close action given', () => {
    const first = vi.fn();
    const second = vi.fn();
    const { rerender } = render(<Dialog title="T" onClose={first} />);
    rerender(<Dialog title="T" onClose={second} />);
    fireEvent.keyDown(document, { key: 'Escape' });
    fireEvent.click(screen.getByLabelText('Close'));
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(2);
  });
});

function Popover({ open, onClose }: { open: boolean; onClose: () => void }) {
  const inside = usePopover<HTMLDivElement>(open, onClose);
  return (
    <div>
      <button>outside</button>
      <div ref={inside}>
        <button>inside</button>
      </div>
    </div>
  );
}

describe('usePopover', () => {
  it('while open, a press outside or Escape closes it; a press inside does not', () => {
    const onClose = vi.fn();
    const { rerender } = render(<Popover open onClose={onClose} />);
    fireEvent.mouseDown(screen.getByText('inside'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByText('outside'));
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(2);
    rerender(<Popover open={false} onClose={onClose} />);
    fireEvent.mouseDown(screen.getByText('outside'));
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});

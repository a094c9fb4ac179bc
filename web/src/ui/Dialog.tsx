import type { ComponentChildren } from 'preact';
import { useEffect, useLayoutEffect, useRef } from 'preact/hooks';
import { Icon } from './Icon';
import './ui.css';

export interface DialogProps {
  title: ComponentChildren;
  description?: ComponentChildren;
  onClose: () => void;
  children?: ComponentChildren;
  footer?: ComponentChildren;
  size?: 'sm' | 'md' | 'lg';
  /** Accessible name; the title when it is text, unless given. */
  label?: string;
  bodyClass?: string;
}

/** The element inside that is marked for autofocus, else the dialog itself. */
function focusTarget(dialog: HTMLElement): HTMLElement {
  return dialog.querySelector<HTMLElement>('[data-autofocus], [autofocus]') ?? dialog;
}

/**
 * A modal dialog on a backdrop. It takes the focus when it opens and gives it back when it
 * closes; Escape, or a press that starts on the backdrop itself, closes it.
 */
export function Dialog({ title, description, onClose, children, footer, size = 'md', label, bodyClass }: DialogProps) {
  const dialog = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  close.current = onClose;

  useLayoutEffect(() => {
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    if (dialog.current) focusTarget(dialog.current).focus({ preventScroll: true });
    return () => previous?.focus({ preventScroll: true });
  }, []);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      close.current();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, []);

  // A press that starts inside the dialog and ends on the backdrop is not a press on the backdrop.
  const onBackdropDown = (event: MouseEvent) => {
    if (event.target === event.currentTarget) close.current();
  };

  const name = label ?? (typeof title === 'string' ? title : undefined);
  return (
    <div class="modal-backdrop" onMouseDown={onBackdropDown}>
      <div ref={dialog} class={`modal modal-${size}`} role="dialog" aria-modal="true" aria-label={name} tabIndex={-1}>
        <div class="modal-head">
          <div class="modal-heading">
            <h2 class="modal-title">{title}</h2>
            {description !== undefined && <p class="modal-description">{description}</p>}
          </div>
          <button type="button" class="icon-button modal-close" aria-label="Close" title="Close" onClick={() => close.current()}>
            <Icon name="x" />
          </button>
        </div>
        <div class={bodyClass ? `modal-body ${bodyClass}` : 'modal-body'}>{children}</div>
        {footer !== undefined && <div class="modal-foot">{footer}</div>}
      </div>
    </div>
  );
}

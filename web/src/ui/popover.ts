import { useEffect, useRef } from 'preact/hooks';

/**
 * Pop-over behaviour: while open, a mouse press outside the returned element's target, or
 * Escape, closes it. The latest close given is the one used.
 */
export function usePopover<T extends HTMLElement = HTMLElement>(open: boolean, close: () => void) {
  const inside = useRef<T>(null);
  const latestClose = useRef(close);
  latestClose.current = close;

  useEffect(() => {
    if (!open) return;
    const onDown = (event: MouseEvent) => {
      const el = inside.current;
      if (el && event.target instanceof Node && el.contains(event.target)) return;
      latestClose.current();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') latestClose.current();
    };
    document.addEventListener('mousedown', onDown);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onDown);
      document.removeEventListener('keydown', onKey);
    };
  }, [open]);

  return inside;
}

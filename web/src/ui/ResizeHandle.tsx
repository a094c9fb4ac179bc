/** One keyboard step of a resize handle, in pixels. */
export const RESIZE_STEP_PX = 16;

export interface ResizeHandleProps {
  /** "Resize sidebar", "Resize Studio panel". */
  label: string;
  /** Which side of the window the panel stands on: the arrow pointing away from it widens it. */
  panelSide: 'left' | 'right';
  onStart: (event: PointerEvent) => void;
  onReset: () => void;
  onStep: (delta: number) => void;
}

/** A vertical separator on a panel's edge: drag to resize, double-click to reset, arrows step. */
export function ResizeHandle({ label, panelSide, onStart, onReset, onStep }: ResizeHandleProps) {
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') return;
    event.preventDefault();
    const widens = (event.key === 'ArrowRight') === (panelSide === 'left');
    onStep(widens ? RESIZE_STEP_PX : -RESIZE_STEP_PX);
  };
  return (
    <div
      class={`resize-handle resize-handle-${panelSide === 'left' ? 'right-edge' : 'left-edge'}`}
      role="separator"
      aria-orientation="vertical"
      aria-label={label}
      title="Drag to resize · Double-click to reset"
      tabIndex={0}
      onPointerDown={onStart}
      onDblClick={onReset}
      onKeyDown={onKeyDown}
    />
  );
}


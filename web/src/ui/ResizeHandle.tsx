/** One keyboard step of a resize handle, in pixels. */
export const RESIZE_STEP_PX = 16;

export interface ResizeHandleProps {
  /** "Resize sidebar", "Resize Studio panel". */
  label: string;
  /** Which side of the window the panel stands on: the arrow pointing away from it widens it. */
  panelSide: 'left' | 'right';
  /** The panel's width now, and the range a resize may give it, in pixels. */
  width: number;
  limits: { min: number; max: number };
  onStart: (event: PointerEvent) => void;
  onReset: () => void;
  onStep: (delta: number) => void;
}

/**
 * A vertical separator on a panel's edge: drag to resize, double-click to reset, arrows step.
 * Assistive technology reads the panel's width as its value, within the panel's limits.
 */
export function ResizeHandle({ label, panelSide, width, limits, onStart, onReset, onStep }: ResizeHandleProps) {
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
      aria-valuenow={width}
      aria-valuemin={limits.min}
      aria-valuemax={limits.max}
      title="Drag to resize · Double-click to reset"
      tabIndex={0}
      onPointerDown={onStart}
      onDblClick={onReset}
      onKeyDown={onKeyDown}
    />
  );
}

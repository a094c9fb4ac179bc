// The screenshots panel slot. The conversation view's panel (thumbnails, the picture viewer)
// takes this slot's place; it keeps the close button and the resize handle wiring.
import { Icon } from '../../ui/Icon';
import { ResizeHandle } from '../../ui/ResizeHandle';
import { useApp, useAppContext } from '../hooks';
import { inspectorDocked } from '../layout';
import { resetPanelWidth, setInspectorShown, startResize, stepPanelWidth } from '../steps/window';

export function ScreenshotsSlot() {
  const ctx = useAppContext();
  const width = useApp((s) => s.layout.inspectorWidth);
  const docked = useApp((s) => inspectorDocked(s.layout.windowWidth));
  const count = useApp((s) => s.conversations.screenshots.length);
  return (
    <aside class="inspector" style={docked ? { width: `${width}px` } : undefined} aria-label="Studio screenshots">
      <div class="inspector-head">
        <span class="inspector-title">Studio screenshots</span>
        <button type="button" class="icon-button" aria-label="Close" title="Close" onClick={() => setInspectorShown(ctx, false)}>
          <Icon name="x" />
        </button>
      </div>
      <div class="inspector-body">
        {count === 0 && <p class="inspector-empty">Screenshots from Studio appear here while the agent builds.</p>}
      </div>
      {docked && (
        <ResizeHandle
          label="Resize Studio panel"
          panelSide="right"
          onStart={(e) => startResize(ctx, 'inspector', e)}
          onReset={() => resetPanelWidth(ctx, 'inspector')}
          onStep={(d) => stepPanelWidth(ctx, 'inspector', d)}
        />
      )}
    </aside>
  );
}

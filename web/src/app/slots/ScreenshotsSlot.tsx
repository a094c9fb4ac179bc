// The screenshots panel slot: the open conversation's Studio screenshots, newest first.
import { ScreenshotsPanel } from '../../conversation/ScreenshotsPanel';
import { useApp, useAppContext } from '../hooks';
import { inspectorDocked, resizeBounds } from '../layout';
import { openViewer } from '../steps/dialogs';
import { resetPanelWidth, setInspectorShown, startResize, stepPanelWidth } from '../steps/window';

export function ScreenshotsSlot() {
  const ctx = useAppContext();
  const s = useApp((state) => ({
    width: state.layout.inspectorWidth,
    docked: inspectorDocked(state.layout.windowWidth),
    min: resizeBounds('inspector', state.layout.windowWidth).min,
    max: resizeBounds('inspector', state.layout.windowWidth).max,
    screenshots: state.conversations.screenshots,
    loading: state.conversations.loading,
    offline: state.conversations.offline,
  }));
  return (
    <ScreenshotsPanel
      screenshots={s.screenshots}
      loading={s.loading}
      offline={s.offline}
      onZoom={(picture) => openViewer(ctx, picture)}
      onClose={() => setInspectorShown(ctx, false)}
      {...(s.docked ? { width: s.width } : {})}
      resizable={s.docked}
      resizeLimits={{ min: s.min, max: s.max }}
      onResizeStart={(e) => startResize(ctx, 'inspector', e)}
      onResizeReset={() => resetPanelWidth(ctx, 'inspector')}
      onResizeStep={(d) => stepPanelWidth(ctx, 'inspector', d)}
    />
  );
}

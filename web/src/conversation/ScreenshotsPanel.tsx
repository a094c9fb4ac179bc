// The side panel of Studio screenshots (newest first) and the full-window picture viewer.
import { useEffect } from 'preact/hooks';
import type { Screenshot } from '../feed/types';
import { Icon } from '../ui/Icon';
import { ResizeHandle } from '../ui/ResizeHandle';
import type { ZoomPicture } from './blocks';
import { usePicture } from './pictures';
import './conversation.css';

export interface ScreenshotsPanelProps {
  screenshots: readonly Screenshot[];
  loading: boolean;
  offline: boolean;
  onZoom: (picture: ZoomPicture) => void;
  onClose: () => void;
  /** Docked width; a drawer takes its width from the style sheet. */
  width?: number;
  /** The panel is docked and may be resized. */
  resizable: boolean;
  /** The range of widths a resize may give the panel. */
  resizeLimits: { min: number; max: number };
  onResizeStart: (event: PointerEvent) => void;
  onResizeReset: () => void;
  onResizeStep: (delta: number) => void;
}

function Cover({ shot, onZoom }: { shot: Screenshot; onZoom: (picture: ZoomPicture) => void }) {
  const url = usePicture(shot.ref);
  return (
    <button type="button" class="shot" aria-label={`Enlarge ${shot.label}`} onClick={() => onZoom({ ref: shot.ref, caption: shot.label })}>
      {url ? (
        <img src={url} alt="" />
      ) : (
        <span class="shot-waiting">
          <Icon name="image" size={22} />
        </span>
      )}
      <span class="shot-tag">
        <Icon name="image" size={12} />
        <span>{shot.label}</span>
      </span>
    </button>
  );
}

function PanelBody({ screenshots, loading, offline, onZoom }: Pick<ScreenshotsPanelProps, 'screenshots' | 'loading' | 'offline' | 'onZoom'>) {
  if (screenshots.length === 0) {
    if (offline) {
      return (
        <div class="panel-empty">
          <strong>Offline</strong>
          <p>Studio screenshots of what Corvane built appear here when it reconnects.</p>
        </div>
      );
    }
    if (loading) {
      return (
        <div class="panel-loading" aria-busy="true">
          <div class="shimmer-block" />
          <div class="shimmer-block" />
        </div>
      );
    }
    return (
      <div class="panel-empty">
        <strong>No screenshots yet</strong>
        <p>As Corvane builds, Studio screenshots of what it made collect here.</p>
      </div>
    );
  }
  return (
    <div class="shots">
      {screenshots.map((shot) => (
        <Cover key={`${shot.label}\n${shot.ref?.artifact_id}`} shot={shot} onZoom={onZoom} />
      ))}
    </div>
  );
}

export function ScreenshotsPanel(props: ScreenshotsPanelProps) {
  return (
    <aside class="inspector" style={props.width ? { width: `${props.width}px` } : undefined} aria-label="Studio screenshots">
      <div class="inspector-head">
        <div class="inspector-tabs" role="tablist">
          <span class="inspector-tab" role="tab" aria-selected="true">
            Studio
          </span>
        </div>
        <button type="button" class="icon-button" aria-label="Hide Studio screenshots" title="Hide Studio screenshots" onClick={props.onClose}>
          <Icon name="x" />
        </button>
      </div>
      <div class="inspector-body">
        <PanelBody screenshots={props.screenshots} loading={props.loading} offline={props.offline} onZoom={props.onZoom} />
      </div>
      {props.resizable && props.width !== undefined && (
        <ResizeHandle
          label="Resize Studio panel"
          panelSide="right"
          width={props.width}
          limits={props.resizeLimits}
          onStart={props.onResizeStart}
          onReset={props.onResizeReset}
          onStep={props.onResizeStep}
        />
      )}
    </aside>
  );
}

export interface PictureViewerProps {
  picture: ZoomPicture;
  onClose: () => void;
}

/** Covers the window with one picture; a click beside it, the close button or Escape closes it. */
export function PictureViewer({ picture, onClose }: PictureViewerProps) {
  const loaded = usePicture(picture.src ? null : picture.ref);
  const src = picture.src ?? loaded;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      onClose();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [onClose]);
  return (
    <div
      class="viewer"
      role="dialog"
      aria-modal="true"
      aria-label={picture.caption}
      onClick={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <button type="button" class="icon-button viewer-close" aria-label="Close" title="Close" onClick={onClose}>
        <Icon name="x" size={20} />
      </button>
      {src ? <img class="viewer-picture" src={src} alt={picture.caption} /> : <span class="viewer-waiting" aria-hidden="true" />}
    </div>
  );
}

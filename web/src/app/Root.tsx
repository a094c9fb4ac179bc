// The top of the interface: the error boundary, the toast service and the controller.
import type { ComponentChildren } from 'preact';
import { useEffect, useRef } from 'preact/hooks';
import { CloudHolder } from '../cloud/holder';
import { createPictureStore, PicturesHolder, type PictureStore } from '../conversation/pictures';
import { DesktopHolder } from '../desktop';
import { ToastProvider, useToast } from '../ui/Toasts';
import type { AppContext, ControllerContext } from './context';
import { createAppContext } from './create-context';
import { startController, startingValues, type ControllerOptions } from './controller';
import { ErrorBoundary } from './ErrorBoundary';
import { AppContextHolder } from './hooks';
import { AppWindow } from './Window';

export interface ControllerProps extends ControllerOptions {
  /** A context made by the caller (the page's start, tests); else one for this window. */
  context?: ControllerContext;
}

/**
 * What the window's views reach without props: the step context, its cloud client and desktop
 * port, and the window's pictures, loaded through that client.
 */
export function WindowHolders({ ctx, children }: { ctx: AppContext; children?: ComponentChildren }) {
  const pictures = useRef<PictureStore | null>(null);
  pictures.current ??= createPictureStore((ref) => ctx.api.image(ref));
  return (
    <AppContextHolder.Provider value={ctx}>
      <CloudHolder.Provider value={ctx.api}>
        <DesktopHolder.Provider value={ctx.desktop}>
          <PicturesHolder.Provider value={pictures.current}>{children}</PicturesHolder.Provider>
        </DesktopHolder.Provider>
      </CloudHolder.Provider>
    </AppContextHolder.Provider>
  );
}

/** Owns the window's state while it is open, and runs its steps after the first drawing. */
export function Controller({ context, updater }: ControllerProps) {
  const ctx = useRef<ControllerContext | null>(null);
  ctx.current ??= context ?? createAppContext({ start: startingValues() });
  ctx.current.toast = useToast();
  useEffect(() => startController(ctx.current!, updater ? { updater } : {}), []);
  return (
    <WindowHolders ctx={ctx.current}>
      <AppWindow />
    </WindowHolders>
  );
}

export function Root(props: ControllerProps = {}) {
  return (
    <ErrorBoundary>
      <ToastProvider>
        <Controller {...props} />
      </ToastProvider>
    </ErrorBoundary>
  );
}

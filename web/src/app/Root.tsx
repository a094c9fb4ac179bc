// The top of the interface: the error boundary, the toast service and the controller.
import { useEffect, useRef } from 'preact/hooks';
import { ToastProvider, useToast } from '../ui/Toasts';
import type { ControllerContext } from './context';
import { createAppContext } from './create-context';
import { startController, startingValues, type ControllerOptions } from './controller';
import { ErrorBoundary } from './ErrorBoundary';
import { AppContextHolder } from './hooks';
import { AppWindow } from './Window';

export interface ControllerProps extends ControllerOptions {
  /** A context made by the caller (tests); else one for this window. */
  context?: ControllerContext;
}

/** Owns the window's state while it is open, and runs its steps after the first drawing. */
export function Controller({ context, updater }: ControllerProps) {
  const ctx = useRef<ControllerContext | null>(null);
  ctx.current ??= context ?? createAppContext({ start: startingValues() });
  ctx.current.toast = useToast();
  useEffect(() => startController(ctx.current!, updater ? { updater } : {}), []);
  return (
    <AppContextHolder.Provider value={ctx.current}>
      <AppWindow />
    </AppContextHolder.Provider>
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

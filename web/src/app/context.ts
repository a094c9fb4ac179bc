// The step context: what every controller step receives. Steps are plain functions
// `(ctx, ...args)`; tests build a context around a fake clock and the shim.
import { cloudApi, type CloudApi } from '../cloud/api';
import { hasDesktop, invoke, listen } from '../desktop';
import { reportClientEvent, reportCrash, type ClientEventInput } from '../telemetry';
import type { ShowToast } from '../ui/Toasts';
import { createStore, type Store } from './store';
import { initialBookkeeping, initialState, type AppState, type Bookkeeping, type StartingValues } from './state';
import { createTimerScope, type TimerScope } from './timers';

export interface DesktopPort {
  invoke: typeof invoke;
  listen: typeof listen;
  /** The page runs inside the desktop shell. */
  available(): boolean;
}

export interface Reports {
  crash(error: unknown): void;
  event(event: ClientEventInput): void;
}

export interface AppContext {
  readonly store: Store<AppState>;
  readonly book: Bookkeeping;
  readonly api: CloudApi;
  readonly desktop: DesktopPort;
  readonly reports: Reports;
  /** Shows a toast; the toast service at the root sets it when it is drawn. */
  toast: ShowToast;
  /** The page's lifetime: listeners and timers that run signed in or not. */
  readonly timers: TimerScope;
  /** The current signed-in user's scope, ended at sign-out; none while signed out. */
  signedIn(): TimerScope | null;
  /** A random fraction in [0, 1). */
  random(): number;
  readonly window: Window;
}

export interface ContextOptions {
  start: StartingValues;
  api?: CloudApi;
  desktop?: DesktopPort;
  reports?: Reports;
  random?: () => number;
  window?: Window;
}

/** Holds the signed-in scope; only the controller sets it. */
export interface ControllerContext extends AppContext {
  /** Sets the signed-in scope; with `only`, clears it only while it is still that scope. */
  setSignedInScope(scope: TimerScope | null, only?: TimerScope): void;
}

export function createAppContext(options: ContextOptions): ControllerContext {
  let signedInScope: TimerScope | null = null;
  const reports = options.reports ?? { crash: reportCrash, event: reportClientEvent };
  return {
    // A view's listener that throws is reported; the change and the other listeners stand.
    store: createStore(initialState(options.start), (error) => reports.crash(error)),
    book: initialBookkeeping(),
    api: options.api ?? cloudApi,
    desktop: options.desktop ?? { invoke, listen, available: hasDesktop },
    reports,
    toast: () => {},
    timers: createTimerScope(),
    signedIn: () => signedInScope,
    random: options.random ?? Math.random,
    window: options.window ?? window,
    setSignedInScope(scope, only) {
      if (only === undefined || signedInScope === only) signedInScope = scope;
    },
  };
}

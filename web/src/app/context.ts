// The step context: what every controller step receives. Steps are plain functions
// `(ctx, ...args)`; tests build a context around a fake clock and the shim.
import { createCloudApi, type CloudApi } from '../cloud/api';
import { shellDesktop, windowBridge, type DesktopApi } from '../desktop';
import { reportClientEvent, reportCrash, type ClientEventInput } from '../telemetry';
import type { ShowToast } from '../ui/Toasts';
import { createStore, type Store } from './store';
import { initialBookkeeping, initialState, type AppState, type Bookkeeping, type StartingValues } from './state';
import { createTimerScope, type TimerScope } from './timers';

export interface Reports {
  crash(error: unknown): void;
  event(event: ClientEventInput): void;
}

export interface AppContext {
  readonly store: Store<AppState>;
  readonly book: Bookkeeping;
  /** The cloud service's client: its HTTP operations, and its session, clock and identity. */
  readonly api: CloudApi;
  /** The desktop side's commands and events. */
  readonly desktop: DesktopApi;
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
  /** Without `now`, the state starts at the client's clock. */
  start: Omit<StartingValues, 'now'> & { now?: number };
  /** Else a client of its own over `desktop`. */
  api?: CloudApi;
  /** Else the shell's bridge of `window`. */
  desktop?: DesktopApi;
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
  const win = options.window ?? window;
  const desktop = options.desktop ?? shellDesktop(windowBridge(win));
  const api = options.api ?? createCloudApi(desktop);
  const start = { ...options.start, now: options.start.now ?? api.core.clock.now() };
  return {
    // A view's listener that throws is reported; the change and the other listeners stand.
    store: createStore(initialState(start), (error) => reports.crash(error)),
    book: initialBookkeeping(),
    api,
    desktop,
    reports,
    toast: () => {},
    timers: createTimerScope(),
    signedIn: () => signedInScope,
    random: options.random ?? Math.random,
    window: win,
    setSignedInScope(scope, only) {
      if (only === undefined || signedInScope === only) signedInScope = scope;
    },
  };
}

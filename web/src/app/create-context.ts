// Makes the step context of one window: its store and bookkeeping, its clients and reports,
// what the window lends its features, and the handles its views share.
import { createCloudApi, type CloudApi } from '../cloud/api';
import { storeThreadScroll } from '../conversation/controller';
import { shellDesktop, windowBridge, type DesktopApi } from '../desktop';
import { bindStudioActions } from '../studio-panel/view-model';
import { reportClientEvent, reportCrash } from '../telemetry';
import type { AppContext, ControllerContext, FeatureHost, Reports } from './context';
import { whenever } from './reactions';
import { isBusy, threadBlocks } from './selectors';
import { initialBookkeeping, initialState, type StartingValues } from './state';
import { refreshAccount, refreshBalance } from './steps/account';
import { openCredits } from './steps/dialogs';
import { closeOverlay } from './steps/window';
import { createStore } from './store';
import { createTimerScope, type TimerScope } from './timers';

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

/** The window's reactions, selectors and steps, bound to its context (read when they run). */
function featureHost(context: () => AppContext): FeatureHost {
  return {
    whenever: (parent, key, effect) => whenever(context(), parent, key, effect),
    isBusy,
    threadBlocks,
    refreshBalance: () => refreshBalance(context()),
    refreshAccount: () => refreshAccount(context()),
    openCredits: () => openCredits(context()),
    closeOverlay: () => closeOverlay(context()),
  };
}

export function createAppContext(options: ContextOptions): ControllerContext {
  let signedInScope: TimerScope | null = null;
  const reports = options.reports ?? { crash: reportCrash, event: reportClientEvent };
  const win = options.window ?? window;
  const desktop = options.desktop ?? shellDesktop(windowBridge(win));
  const api = options.api ?? createCloudApi(desktop);
  const start = { ...options.start, now: options.start.now ?? api.core.clock.now() };
  // A view's listener that throws is reported; the change and the other listeners stand.
  const store = createStore(initialState(start), (error) => reports.crash(error));
  const ctx: ControllerContext = {
    store,
    book: initialBookkeeping(),
    api,
    desktop,
    reports,
    host: featureHost(() => ctx),
    studio: bindStudioActions(() => ctx),
    composer: { current: null },
    threadScroll: storeThreadScroll(store),
    toast: () => {},
    timers: createTimerScope(),
    signedIn: () => signedInScope,
    random: options.random ?? Math.random,
    window: win,
    setSignedInScope(scope, only) {
      if (only === undefined || signedInScope === only) signedInScope = scope;
    },
  };
  return ctx;
}

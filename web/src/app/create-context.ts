// Makes the step context of one window: its store and bookkeeping, its clients and reports,
// and what the window lends its features.
import { cloudApi, type CloudApi } from '../cloud/api';
import { hasDesktop, invoke, listen } from '../desktop';
import { reportClientEvent, reportCrash } from '../telemetry';
import type { AppContext, ControllerContext, DesktopPort, FeatureHost, Reports } from './context';
import { whenever } from './reactions';
import { isBusy, threadBlocks } from './selectors';
import { initialBookkeeping, initialState, type StartingValues } from './state';
import { refreshAccount, refreshBalance } from './steps/account';
import { openCredits } from './steps/dialogs';
import { closeOverlay } from './steps/window';
import { createStore } from './store';
import { createTimerScope, type TimerScope } from './timers';

export interface ContextOptions {
  start: StartingValues;
  api?: CloudApi;
  desktop?: DesktopPort;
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
  const ctx: ControllerContext = {
    // A view's listener that throws is reported; the change and the other listeners stand.
    store: createStore(initialState(options.start), (error) => reports.crash(error)),
    book: initialBookkeeping(),
    api: options.api ?? cloudApi,
    desktop: options.desktop ?? { invoke, listen, available: hasDesktop },
    reports,
    host: featureHost(() => ctx),
    toast: () => {},
    timers: createTimerScope(),
    signedIn: () => signedInScope,
    random: options.random ?? Math.random,
    window: options.window ?? window,
    setSignedInScope(scope, only) {
      if (only === undefined || signedInScope === only) signedInScope = scope;
    },
  };
  return ctx;
}

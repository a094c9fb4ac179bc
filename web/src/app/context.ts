// The step context: what every controller step receives. Steps are plain functions
// `(ctx, ...args)`; tests build a context (`create-context.ts`) around a fake clock and the shim.
import type { CloudApi } from '../cloud/api';
import type { ComposerHandle } from '../conversation/Composer';
import type { ThreadScroll } from '../conversation/Thread';
import type { DesktopApi } from '../desktop';
import type { Block } from '../feed/types';
import type { StudioActions } from '../studio-panel/model';
import type { ClientEventInput } from '../telemetry';
import type { ShowToast } from '../ui/Toasts';
import type { Store } from './store';
import type { AppState, Bookkeeping } from './state';
import type { TimerScope } from './timers';

export interface Reports {
  crash(error: unknown): void;
  event(event: ClientEventInput): void;
}

/**
 * What the features' steps use of the window around them: its reactions, the selectors that
 * read more than one feature's state, and the steps of other parts they start. A feature takes
 * these from here, never from app/ modules.
 */
export interface FeatureHost {
  /** Runs `effect` in a scope of its own while `key` holds (see `whenever`). */
  whenever(
    parent: TimerScope,
    key: (state: AppState) => readonly unknown[] | null,
    effect: (scope: TimerScope, state: AppState) => (() => void) | void,
  ): () => void;
  /** A send runs or the open conversation has a running job. */
  isBusy(state: AppState): boolean;
  /** The thread's blocks as the window draws them. */
  threadBlocks(state: AppState): Block[];
  refreshBalance(): Promise<void>;
  refreshAccount(): Promise<void>;
  openCredits(): void;
  closeOverlay(): void;
}

export interface AppContext {
  readonly store: Store<AppState>;
  readonly book: Bookkeeping;
  /** The cloud service's client: its HTTP operations, and its session, clock and identity. */
  readonly api: CloudApi;
  /** The desktop side's commands and events. */
  readonly desktop: DesktopApi;
  readonly reports: Reports;
  readonly host: FeatureHost;
  /** The window's Studio steps: the same functions for every Studio view. */
  readonly studio: StudioActions;
  /** The composer's focus operation, filled while the composer is drawn. */
  readonly composer: { current: ComposerHandle | null };
  /** The thread's scrolling, shared by the thread and "Jump to latest". */
  readonly threadScroll: ThreadScroll;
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

/** Holds the signed-in scope; only the controller sets it. */
export interface ControllerContext extends AppContext {
  /** Sets the signed-in scope; with `only`, clears it only while it is still that scope. */
  setSignedInScope(scope: TimerScope | null, only?: TimerScope): void;
}

/**
 * Work that runs while a user is signed in, started at each sign-in inside the signed-in scope;
 * whatever it registers on that scope ends at sign-out.
 */
export type SignedInService = (ctx: AppContext, scope: TimerScope) => void;

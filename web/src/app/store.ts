// The window's state lives in one store, apart from the views.
//
// How a feature plugs in:
// - State: every group of the window is declared in `state.ts` (`AppState`); a feature reads and
//   writes its own group through `ctx.store` (`patch(group, values)` or `update(fn)`), never
//   through component state. Values that are not drawn (generations, caches, flags that late
//   results compare against) go into `ctx.book` (`Bookkeeping` in `state.ts`).
// - Steps: plain functions taking the step context first, e.g.
//   `export async function sendMessage(ctx: AppContext, text: string): Promise<void>`, in the
//   feature's own module. They use `ctx.api` for the cloud, `ctx.desktop` for the desktop side,
//   `ctx.toast` for toasts, and `ctx.timers` / `ctx.signedIn()` for every timer, so that tearing
//   down ends them. A feature takes only types from app/: what its steps need of the rest of the
//   window (another part's step, a selector over several parts, a reaction) comes through
//   `ctx.host`.
// - Work that runs while a user is signed in (a listing loop, a poll): add a `SignedInService` to
//   the list in `services.ts`; it starts at each sign-in and its stop runs at sign-out.
// - Views: each place of the window has one slot component under `slots/` (main column, top bar
//   Studio part, thread, composer, welcome screen, screenshots panel, dialogs). A slot reads the
//   store with `useApp(selector)` and `useAppContext()` and hands its view data and callbacks
//   bound to the context; a feature fills the slot with its view. A view that needs a timer is
//   given a scope by its slot (`ctx.timers`) and takes a child of it for as long as it is drawn.

import { useEffect, useReducer, useRef } from 'preact/hooks';

export type Listener = () => void;

export interface Store<S extends object> {
  get(): S;
  /** Replaces the whole state; listeners run when it changed. */
  set(next: S): void;
  /** Derives the next state from the current one. */
  update(fn: (state: S) => S): void;
  /** Shallow-merges values into one group of the state. */
  patch<K extends keyof S>(group: K, values: Partial<S[K]>): void;
  subscribe(listener: Listener): () => void;
}

/**
 * `onListenerError` hears of a listener that threw; the other listeners still run, and the
 * change stands. Without it, the first such error is thrown again once all have run.
 */
export function createStore<S extends object>(initial: S, onListenerError?: (error: unknown) => void): Store<S> {
  let state = initial;
  const listeners = new Set<Listener>();
  const store: Store<S> = {
    get: () => state,
    set(next) {
      if (next === state) return;
      state = next;
      let failed = false;
      let failure: unknown;
      for (const listener of Array.from(listeners)) {
        try {
          listener();
        } catch (error) {
          if (onListenerError) onListenerError(error);
          else if (!failed) {
            failed = true;
            failure = error;
          }
        }
      }
      if (failed) throw failure;
    },
    update(fn) {
      store.set(fn(state));
    },
    patch(group, values) {
      const current = state[group];
      let changed = false;
      for (const key of Object.keys(values) as (keyof S[typeof group])[]) {
        if (!Object.is(current[key], (values as S[typeof group])[key])) {
          changed = true;
          break;
        }
      }
      if (changed) store.set({ ...state, [group]: { ...current, ...values } });
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
  return store;
}

function shallowEqual(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) || Array.isArray(b)) return false;
  const ka = Object.keys(a);
  const kb = Object.keys(b);
  if (ka.length !== kb.length) return false;
  return ka.every((k) => Object.is((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k]));
}

/**
 * Reads a value from the store and redraws the component when it changes. The selector may give
 * a fresh object of values each time: they are compared one by one.
 */
export function useStore<S extends object, T>(store: Store<S>, selector: (state: S) => T): T {
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const selected = selector(store.get());
  const last = useRef(selected);
  const pick = useRef(selector);
  last.current = selected;
  pick.current = selector;
  useEffect(() => {
    const check = () => {
      const next = pick.current(store.get());
      if (!shallowEqual(next, last.current)) redraw(0);
    };
    const stop = store.subscribe(check);
    check();
    return stop;
  }, [store]);
  return selected;
}

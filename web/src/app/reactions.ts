// Work that runs while some condition of the state holds: the effect starts when its key
// changes and its cleanup runs before the next start and when the scope ends.
import type { AppContext } from './context';
import type { AppState } from './state';
import type { TimerScope } from './timers';

export type Cleanup = (() => void) | void;

function sameKey(a: readonly unknown[] | null, b: readonly unknown[] | null): boolean {
  if (a === null || b === null) return a === b;
  return a.length === b.length && a.every((v, i) => Object.is(v, b[i]));
}

/**
 * Runs `effect` in a scope of its own whenever `key` (a list of values, or null for "not now")
 * changes; the previous run's scope is disposed first.
 */
export function whenever(
  ctx: AppContext,
  parent: TimerScope,
  key: (state: AppState) => readonly unknown[] | null,
  effect: (scope: TimerScope, state: AppState) => Cleanup,
): () => void {
  let current: readonly unknown[] | null = null;
  let running: TimerScope | null = null;
  const check = () => {
    if (parent.disposed) return;
    const next = key(ctx.store.get());
    if (running !== null && sameKey(next, current)) return;
    if (running === null && next === null) return;
    running?.dispose();
    running = null;
    current = next;
    if (next === null) return;
    const scope = parent.child();
    running = scope;
    const cleanup = effect(scope, ctx.store.get());
    if (typeof cleanup === 'function') scope.onDispose(cleanup);
  };
  const unsubscribe = ctx.store.subscribe(check);
  const stopOnDispose = parent.onDispose(() => {
    unsubscribe();
    running?.dispose();
    running = null;
  });
  check();
  return () => {
    stopOnDispose();
    unsubscribe();
    running?.dispose();
    running = null;
  };
}

// Every timer, sleep and abortable request of the window belongs to a scope; disposing a scope
// ends all of them. The page has one scope for its lifetime and one per signed-in user.

export interface TimerHandle {
  cancel(): void;
}

export interface TimerScope {
  timeout(fn: () => void, ms: number): TimerHandle;
  interval(fn: () => void, ms: number): TimerHandle;
  /** Resolves after ms, or rejects with the abort reason when the signal or the scope ends. */
  sleep(ms: number, signal?: AbortSignal): Promise<void>;
  /** A controller aborted when the scope ends; released with `done` when its work is over. */
  controller(): { signal: AbortSignal; abort: (reason?: unknown) => void; done: () => void };
  /** Runs when the scope ends (a listener's removal, a connector's stop). */
  onDispose(fn: () => void): () => void;
  /** Adds the listener to the target; it is removed when the scope ends. */
  listen<E extends Event>(target: EventTarget, type: string, fn: (event: E) => void): void;
  /** A scope inside this one: it ends with it, or on its own. */
  child(): TimerScope;
  dispose(): void;
  readonly disposed: boolean;
  /** Timers, sleeps and controllers still pending in this scope and its children. */
  pending(): number;
}

export function createTimerScope(): TimerScope {
  const timers = new Map<number, ReturnType<typeof setTimeout> | ReturnType<typeof setInterval>>();
  const kinds = new Map<number, 'timeout' | 'interval'>();
  const disposers = new Map<number, () => void>();
  const controllers = new Set<AbortController>();
  const children = new Set<TimerScope>();
  let nextId = 1;
  let disposed = false;

  function clear(id: number): void {
    const timer = timers.get(id);
    if (timer === undefined) return;
    if (kinds.get(id) === 'interval') clearInterval(timer);
    else clearTimeout(timer);
    timers.delete(id);
    kinds.delete(id);
  }

  const scope: TimerScope = {
    timeout(fn, ms) {
      const id = nextId++;
      if (disposed) return { cancel() {} };
      timers.set(
        id,
        setTimeout(() => {
          timers.delete(id);
          kinds.delete(id);
          fn();
        }, ms),
      );
      kinds.set(id, 'timeout');
      return { cancel: () => clear(id) };
    },
    interval(fn, ms) {
      const id = nextId++;
      if (disposed) return { cancel() {} };
      timers.set(id, setInterval(fn, ms));
      kinds.set(id, 'interval');
      return { cancel: () => clear(id) };
    },
    sleep(ms, signal) {
      return new Promise<void>((resolve, reject) => {
        if (disposed) {
          reject(new DOMException('The window stopped this work.', 'AbortError'));
          return;
        }
        if (signal?.aborted) {
          reject(signal.reason);
          return;
        }
        let stopDispose: () => void = () => {};
        const onAbort = () => {
          handle.cancel();
          stopDispose();
          reject(signal?.reason);
        };
        const handle = scope.timeout(() => {
          signal?.removeEventListener('abort', onAbort);
          stopDispose();
          resolve();
        }, ms);
        stopDispose = scope.onDispose(() => {
          signal?.removeEventListener('abort', onAbort);
          reject(new DOMException('The window stopped this work.', 'AbortError'));
        });
        signal?.addEventListener('abort', onAbort, { once: true });
      });
    },
    controller() {
      const controller = new AbortController();
      if (disposed) controller.abort(new DOMException('The window stopped this work.', 'AbortError'));
      else controllers.add(controller);
      return {
        signal: controller.signal,
        abort: (reason?: unknown) => {
          controllers.delete(controller);
          controller.abort(reason);
        },
        done: () => {
          controllers.delete(controller);
        },
      };
    },
    onDispose(fn) {
      const id = nextId++;
      if (disposed) {
        fn();
        return () => {};
      }
      disposers.set(id, fn);
      return () => {
        disposers.delete(id);
      };
    },
    listen(target, type, fn) {
      const listener = fn as EventListener;
      target.addEventListener(type, listener);
      scope.onDispose(() => target.removeEventListener(type, listener));
    },
    child() {
      const inner = createTimerScope();
      if (disposed) {
        inner.dispose();
        return inner;
      }
      children.add(inner);
      inner.onDispose(() => children.delete(inner));
      return inner;
    },
    dispose() {
      if (disposed) return;
      disposed = true;
      for (const child of Array.from(children)) child.dispose();
      for (const id of Array.from(timers.keys())) clear(id);
      for (const controller of Array.from(controllers)) controller.abort(new DOMException('The window stopped this work.', 'AbortError'));
      controllers.clear();
      const pendingDisposers = Array.from(disposers.values());
      disposers.clear();
      for (const fn of pendingDisposers) {
        try {
          fn();
        } catch {
          // One teardown's failure never keeps the others from running.
        }
      }
    },
    get disposed() {
      return disposed;
    },
    pending() {
      let n = timers.size + controllers.size;
      for (const child of children) n += child.pending();
      return n;
    },
  };
  return scope;
}

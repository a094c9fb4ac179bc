export interface Limit {
  signal: AbortSignal | undefined;
  /** Run once the request has ended, in every case: stops the timer and the listening. */
  release: () => void;
}

export const TIMEOUT_MESSAGE = 'The operation timed out.';

function timeoutError(): Error {
  if (typeof DOMException === 'function') return new DOMException(TIMEOUT_MESSAGE, 'TimeoutError');
  const error = new Error(TIMEOUT_MESSAGE);
  error.name = 'TimeoutError';
  return error;
}

/** A signal that aborts with the parent, or with a TimeoutError once the limit passes. */
export function withTimeout(parent?: AbortSignal, limitMs?: number): Limit {
  const noop = () => {};
  if (!parent && limitMs === undefined) return { signal: undefined, release: noop };
  if (parent && limitMs === undefined) return { signal: parent, release: noop };

  const controller = new AbortController();
  if (parent?.aborted) {
    controller.abort(parent.reason);
    return { signal: controller.signal, release: noop };
  }
  let timer: ReturnType<typeof setTimeout> | undefined;
  const onParentAbort = () => {
    release();
    controller.abort(parent?.reason);
  };
  const release = () => {
    if (timer !== undefined) {
      clearTimeout(timer);
      timer = undefined;
    }
    parent?.removeEventListener('abort', onParentAbort);
  };
  parent?.addEventListener('abort', onParentAbort, { once: true });
  if (limitMs !== undefined) {
    timer = setTimeout(() => {
      timer = undefined;
      parent?.removeEventListener('abort', onParentAbort);
      controller.abort(timeoutError());
    }, limitMs);
  }
  return { signal: controller.signal, release };
}

export interface StallLimit extends Limit {
  /** Bytes moved: the limit starts again from now. */
  moved: () => void;
}

/**
 * A signal that aborts with the parent, or with a TimeoutError once nothing has moved for
 * `stallMs` (the first wait may be longer: `firstMs`).
 */
export function withStallLimit(parent: AbortSignal | undefined, stallMs: number, firstMs: number = stallMs): StallLimit {
  const controller = new AbortController();
  if (parent?.aborted) {
    controller.abort(parent.reason);
    return { signal: controller.signal, release: () => {}, moved: () => {} };
  }
  let timer: ReturnType<typeof setTimeout> | undefined;
  let ended = false;
  const arm = (ms: number) => {
    if (ended) return;
    if (timer !== undefined) clearTimeout(timer);
    timer = setTimeout(() => {
      release();
      controller.abort(timeoutError());
    }, ms);
  };
  const onParentAbort = () => {
    release();
    controller.abort(parent?.reason);
  };
  const release = () => {
    ended = true;
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
    parent?.removeEventListener('abort', onParentAbort);
  };
  parent?.addEventListener('abort', onParentAbort, { once: true });
  arm(firstMs);
  return { signal: controller.signal, release, moved: () => arm(stallMs) };
}

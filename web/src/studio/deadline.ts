import { studioTimings } from './timings';

/** The error a deadline rejects with; its message is the caller's. */
export class DeadlineError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'DeadlineError';
  }
}

/**
 * Settles as the promise does, or rejects with a DeadlineError of the message when the time
 * passes first. The timer is cleared when it settles; the promise itself is not cancelled.
 */
export function withDeadline<T>(promise: PromiseLike<T>, ms: number, message: string): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const delay = Number.isFinite(ms) ? Math.min(Math.max(0, ms), studioTimings.maxTimerMs) : studioTimings.maxTimerMs;
    const timer = setTimeout(() => reject(new DeadlineError(message)), delay);
    Promise.resolve(promise).then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error: unknown) => {
        clearTimeout(timer);
        reject(error);
      },
    );
  });
}

/** Waits the time, or less when the signal aborts first; leaves no timer or listener behind. */
export function pause(ms: number, signal: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    if (signal.aborted) {
      resolve();
      return;
    }
    const done = () => {
      clearTimeout(timer);
      signal.removeEventListener('abort', done);
      resolve();
    };
    const timer = setTimeout(done, Math.min(Math.max(0, ms), studioTimings.maxTimerMs));
    signal.addEventListener('abort', done, { once: true });
  });
}

/** Calls a callback so that a synchronous throw becomes a rejection. */
export function attempt<T>(call: () => T | PromiseLike<T>): Promise<T> {
  try {
    return Promise.resolve(call());
  } catch (error) {
    return Promise.reject(error);
  }
}

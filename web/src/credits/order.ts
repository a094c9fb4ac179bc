// Waiting for a checkout's order to be paid: asked every few seconds, for a bounded time. The
// clock is injected so the wait can be driven by tests; stop() ends it at once.
import { creditsTimings } from './timings';

export interface Order {
  status?: unknown;
  credit_units?: unknown;
}

export interface OrderWaitClock {
  now: () => number;
  setTimeout: (run: () => void, ms: number) => unknown;
  clearTimeout: (handle: unknown) => void;
}

export const realClock: OrderWaitClock = {
  now: () => Date.now(),
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export interface OrderWaitEvents {
  paid: (order: Order) => void;
  cancelled: () => void;
  /** The time ran out without an answer either way. */
  expired: () => void;
}

/**
 * Asks for the order every poll interval until it is paid or cancelled, or the wait's time is
 * up. Failed requests are ignored and asked again. Gives the function that stops the wait.
 */
export function waitForOrder(
  fetchOrder: () => Promise<Order | null | undefined>,
  on: OrderWaitEvents,
  clock: OrderWaitClock = realClock,
  { pollMs = creditsTimings.orderPollMs, limitMs = creditsTimings.orderWaitMs } = {},
): () => void {
  let stopped = false;
  let poll: unknown;
  // The deadline holds even while a request hangs.
  let deadline: unknown;

  const stop = () => {
    stopped = true;
    if (poll !== undefined) clock.clearTimeout(poll);
    if (deadline !== undefined) clock.clearTimeout(deadline);
    poll = deadline = undefined;
  };

  const tick = async () => {
    poll = undefined;
    let order: Order | null | undefined;
    try {
      order = await fetchOrder();
    } catch {
      order = undefined;
    }
    if (stopped) return;
    if (order?.status === 'paid') {
      stop();
      on.paid(order);
    } else if (order?.status === 'cancelled') {
      stop();
      on.cancelled();
    } else {
      poll = clock.setTimeout(() => void tick(), pollMs);
    }
  };

  deadline = clock.setTimeout(() => {
    deadline = undefined;
    if (stopped) return;
    stop();
    on.expired();
  }, limitMs);
  poll = clock.setTimeout(() => void tick(), pollMs);
  return stop;
}

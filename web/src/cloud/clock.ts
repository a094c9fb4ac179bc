// The page's view of the service's clock. Every "now" compared with, or sent back as, a service
// time comes from the clock's now(); durations inside the page stay in local milliseconds.

export interface ServiceClock {
  /** The service's current time in seconds, with a fraction. */
  now(): number;
  /** Seconds added to the local clock to get the service's clock. */
  offset(): number;
  /**
   * Follows a response's Date header. The header has whole seconds, so half a second is added to
   * aim at the middle of the second it names. An absent or unparsable header changes nothing.
   */
  follow(dateHeader: string | null | undefined): void;
}

/** A clock that starts on the local clock. */
export function createServiceClock(): ServiceClock {
  let clockOffset = 0;
  return {
    now: () => Date.now() / 1000 + clockOffset,
    offset: () => clockOffset,
    follow(dateHeader) {
      if (!dateHeader) return;
      const t = Date.parse(dateHeader);
      if (!Number.isFinite(t)) return;
      clockOffset = t / 1000 + 0.5 - Date.now() / 1000;
    },
  };
}

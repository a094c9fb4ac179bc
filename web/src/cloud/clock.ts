// The page's view of the service's clock. Every "now" compared with, or sent back as, a service
// time comes from serverNow(); durations inside the page stay in local milliseconds.

let clockOffset = 0;

/** The service's current time in seconds, with a fraction. */
export function serverNow(): number {
  return Date.now() / 1000 + clockOffset;
}

/** Seconds added to the local clock to get the service's clock. */
export function getClockOffset(): number {
  return clockOffset;
}

/**
 * Follows a response's Date header. The header has whole seconds, so half a second is added to
 * aim at the middle of the second it names. An absent or unparsable header changes nothing.
 */
export function updateClockOffset(dateHeader: string | null | undefined): void {
  if (!dateHeader) return;
  const t = Date.parse(dateHeader);
  if (!Number.isFinite(t)) return;
  clockOffset = t / 1000 + 0.5 - Date.now() / 1000;
}

/** For tests: back to the local clock. */
export function resetClockOffset(): void {
  clockOffset = 0;
}

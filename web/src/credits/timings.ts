// Durations of the credits dialog, in milliseconds.
export const creditsTimings = {
  /** An awaited order is asked for this often... */
  orderPollMs: 4000,
  /** ...for at most this long from the start of the wait. */
  orderWaitMs: 20 * 60 * 1000,
} as const;

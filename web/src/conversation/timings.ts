// The conversation list's and the live feed's pauses, in milliseconds.
export const conversationTimings = {
  /** A quiet refresh of the list that failed tries once more after this. */
  listQuietRetryMs: 1_500,
  /** The live feed's first pause after a failure, doubled up to the cap. */
  feedPauseMs: 1_000,
  feedMaxPauseMs: 60_000,
  /** A live-feed request that ended sooner than this after it began waits out the rest first. */
  feedFloorMs: 1_000,
} as const;

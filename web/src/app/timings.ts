// Every period, delay and limit of the application controller, in milliseconds.
export const controllerTimings = {
  listQuietRetryMs: 1_500,
  /** While offline, the list is tried again after a random delay in this range. */
  offlineRetryMinMs: 15_000,
  offlineRetryMaxMs: 30_000,
  /** While another conversation works, the list is refreshed this often. */
  otherWorkingListMs: 20_000,
  clockMs: 1_000,
  balanceMs: 30_000,
  /** The live feed's first pause after a failure, doubled up to the cap. */
  feedPauseMs: 1_000,
  feedMaxPauseMs: 60_000,
  /** A live-feed request that ended sooner than this after it began waits out the rest first. */
  feedFloorMs: 1_000,
  updateCheckMs: 3_600_000,
  /** The binding check asks the service for at most this long. */
  bindingCheckMs: 15_000,
} as const;

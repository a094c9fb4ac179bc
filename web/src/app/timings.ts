// Every period, delay and limit of the application controller, in milliseconds.
export const controllerTimings = {
  /** While offline, the list is tried again after a random delay in this range. */
  offlineRetryMinMs: 15_000,
  offlineRetryMaxMs: 30_000,
  /** While another conversation works, the list is refreshed this often. */
  otherWorkingListMs: 20_000,
  clockMs: 1_000,
  balanceMs: 30_000,
  updateCheckMs: 3_600_000,
  /** The binding check asks the service for at most this long. */
  bindingCheckMs: 15_000,
} as const;

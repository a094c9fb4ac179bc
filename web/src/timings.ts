// Every duration and limit of the page's cloud client, telemetry and sign-in, in one place.
// Milliseconds unless the name says otherwise.
export const timings = {
  /** Any request without a limit of its own ends after this. */
  requestLimitMs: 30_000,
  /** A send or an upload ends once no bytes have moved for this long... */
  sendStallMs: 30_000,
  /** ...and an upload's body, which the page cannot watch leave, gets this much longer per byte. */
  uploadMsPerKiB: 16,
  /** The opening read of a conversation's feed; after it, the live feed carries on from what came. */
  openingFeedLimitMs: 15_000,
  /** Long-polled feed: client-side bound when waiting. */
  feedWaitMs: 70_000,
  /** Next Studio command: the service holds the poll this long... */
  studioNextWaitMs: 25_000,
  /** ...and the client gives up after this. */
  studioNextLimitMs: 40_000,
  studioAnswerLimitMs: 30_000,
  studioHeartbeatLimitMs: 15_000,
  studioAccountTimeoutSecs: 5,

  /** Pending sign-in lifetime. */
  signInPendingMs: 600_000,

  telemetryQueueCapacity: 100,
  telemetryBatchSize: 20,
  telemetryFlushDelayMs: 10_000,
  telemetryFailedHoldOffMs: 60_000,
  telemetrySentHoldOffMs: 10_000,
  telemetryQuietMs: 30_000,
  telemetryMessageLength: 300,
} as const;

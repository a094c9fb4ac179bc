// Every duration and limit of the Studio connector, in one place. Milliseconds unless the name
// says otherwise.

export interface ConnectorOptions {
  stallMs: number;
  checkMs: number;
  beatMs: number;
  pollMs: number;
  backoffMs: number;
  maxBackoffMs: number;
  floorMs: number;
  refusedFloorMs: number;
  answerTries: number;
  answerPauseMs: number;
  graceMs: number;
  allowedMs: number;
  idleMs: number;
}

/** The connector's options; a caller may override any of them, the program never does. */
export const connectorDefaults: Readonly<ConnectorOptions> = Object.freeze({
  /** The watchdog restarts the poll when no poll has started or ended for longer than this. */
  stallMs: 120_000,
  /** Period of the watchdog. */
  checkMs: 15_000,
  /** Period of the heartbeat. */
  beatMs: 60_000,
  /** Health: a poll in flight for less than this, or one answered less than twice this ago, counts as polling. */
  pollMs: 45_000,
  /** First pause after a failed poll... */
  backoffMs: 1_000,
  /** ...doubled after each further failure, up to this. */
  maxBackoffMs: 60_000,
  /** The next poll after one that brought nothing Studio ran waits until this long after that one began. */
  floorMs: 1_000,
  /** ...and this long after one whose command this device answered without running (each costs a few requests). */
  refusedFloorMs: 3_000,
  /** Attempts to post one answer. */
  answerTries: 5,
  /** Pause after the first failed attempt; doubled after each further one. */
  answerPauseMs: 2_000,
  /** Added to a command's remaining time to give the deadline of the desktop call. */
  graceMs: 120_000,
  /** Deadline of the binding check. */
  allowedMs: 30_000,
  /** How long a conversation stays in the active set after its last command ended. */
  idleMs: 2_500,
});

export const studioTimings = {
  /** A command's budget when the service gives none that can be used (the desktop relay's default). */
  commandDefaultSecs: 120,
  /** The most a command runs for, taken from what is left after its wait (the desktop relay's cap). */
  commandMaxSecs: 1_800,
  /** The binding check's own limit on asking the service for a conversation's Studio target. */
  studioTargetLimitMs: 15_000,
  /** The longest delay a browser timer keeps; a longer one fires at once. */
  maxTimerMs: 2_147_483_647,
} as const;

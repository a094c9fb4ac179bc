// The health record the heartbeat carries: how the loop is doing, for the service to see.
import { toolLabel, type StudioCommand } from './command';

export interface ConnectorHealth {
  /** Not stopped, and a poll in flight for less than `pollMs` or one answered less than 2 × `pollMs` ago. */
  polling: boolean;
  /** Whole seconds since the last answered poll. */
  last_poll_s: number | null;
  /** Consecutive failed polls. */
  failures: number;
  /** Watchdog restarts so far. */
  restarts: number;
  /** Commands running now. */
  running: number;
  /** Age in seconds of the oldest running command. */
  oldest_s: number | null;
  /** Its tool label. */
  oldest_tool: string | null;
  /** Studio places seen in the last Studio listing. */
  windows: number | null;
}

export interface HealthInputs {
  now: number;
  pollMs: number;
  stopped: boolean;
  pollStarted: number | null;
  lastAnswered: number | null;
  failures: number;
  restarts: number;
  running: number;
  oldest: { command: StudioCommand; started: number } | undefined;
  windows: number | null;
}

const seconds = (ms: number) => Math.round(ms / 1000);

/** The record, with its keys in the order the service reads them. */
export function healthRecord(h: HealthInputs): ConnectorHealth {
  const inFlight = h.pollStarted !== null && h.now - h.pollStarted < h.pollMs;
  const answeredLately = h.lastAnswered !== null && h.now - h.lastAnswered < 2 * h.pollMs;
  return {
    polling: !h.stopped && (inFlight || answeredLately),
    last_poll_s: h.lastAnswered === null ? null : seconds(h.now - h.lastAnswered),
    failures: h.failures,
    restarts: h.restarts,
    running: h.running,
    oldest_s: h.oldest ? seconds(h.now - h.oldest.started) : null,
    oldest_tool: h.oldest ? toolLabel(h.oldest.command) : null,
    windows: h.windows,
  };
}

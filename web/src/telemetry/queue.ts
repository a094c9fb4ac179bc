// Client events, queued in memory and sent in batches; dropped rather than allowed to grow.
import { serverNow } from '../cloud/clock';
import { cloudFetchWithin } from '../cloud/core';
import { builderClientReady } from '../cloud/identity';
import { timings } from '../timings';
import { cutToCharacters } from '../format/text';

export const CLIENT_EVENTS_PATH = '/v1/client-events';

export interface ClientEventInput {
  code: string;
  level?: 'error' | 'warning';
  message?: string;
  session_id?: string;
  route?: string;
  request_id?: string;
  status?: number;
}

export interface ClientEvent extends ClientEventInput {
  level: 'error' | 'warning';
  at: number;
}

interface QueueState {
  queue: ClientEvent[];
  lastAccepted: Map<string, number>;
  dropped: number;
  firstQueuedAt: number;
  nextSendAt: number;
  sending: boolean;
  timer: ReturnType<typeof setTimeout> | undefined;
}

function freshState(): QueueState {
  return {
    queue: [],
    lastAccepted: new Map(),
    dropped: 0,
    firstQueuedAt: 0,
    nextSendAt: 0,
    sending: false,
    timer: undefined,
  };
}

let state = freshState();

/** The queue as it stands, oldest first. */
export function clientEventQueue(): readonly ClientEvent[] {
  return state.queue;
}

export function cutMessage(message: string): string {
  return cutToCharacters(message, timings.telemetryMessageLength);
}

export function atNow(): number {
  return Math.floor(serverNow());
}

function trim(): void {
  while (state.queue.length > timings.telemetryQueueCapacity) {
    state.queue.shift();
    state.dropped += 1;
  }
}

function scheduleFlush(): void {
  if (state.timer !== undefined) clearTimeout(state.timer);
  state.timer = undefined;
  if (state.sending || state.queue.length === 0) return;
  const ready =
    state.queue.length >= timings.telemetryBatchSize ? Date.now() : state.firstQueuedAt + timings.telemetryFlushDelayMs;
  const at = Math.max(state.nextSendAt, ready);
  state.timer = setTimeout(() => void flushClientEvents(false), Math.max(0, at - Date.now()));
}

export function reportClientEvent(event: ClientEventInput): void {
  try {
    const now = Date.now();
    const last = state.lastAccepted.get(event.code);
    if (last !== undefined && now - last < timings.telemetryQuietMs) return;
    state.lastAccepted.set(event.code, now);
    if (state.queue.length === 0) state.firstQueuedAt = now;
    const queued: ClientEvent = { level: 'error', ...event, at: atNow() };
    if (typeof queued.message === 'string') queued.message = cutMessage(queued.message);
    else delete queued.message;
    state.queue.push(queued);
    trim();
    scheduleFlush();
  } catch {
    // Telemetry never throws into its callers.
  }
}

function sendFailed(status: number): boolean {
  return status === 429 || status >= 500;
}

export async function flushClientEvents(keepalive = false): Promise<void> {
  if (state.timer !== undefined) clearTimeout(state.timer);
  state.timer = undefined;
  if (state.sending || state.queue.length === 0) return;
  const run = state;
  run.sending = true;
  const batch = run.queue.splice(0, run.dropped > 0 ? timings.telemetryBatchSize - 1 : timings.telemetryBatchSize);
  if (run.dropped > 0) {
    batch.push({
      level: 'warning',
      code: 'client_events_dropped',
      message: `${run.dropped} dropped while the queue was full`,
      at: atNow(),
    });
    run.dropped = 0;
  }
  let failed = true;
  try {
    const client = await builderClientReady();
    const body = JSON.stringify({ client, events: batch });
    failed = await cloudFetchWithin(CLIENT_EVENTS_PATH, { method: 'POST', body, keepalive }, async (response) => sendFailed(response.status));
  } catch {
    failed = true;
  }
  if (run !== state) return; // reset meanwhile (tests)
  if (failed) {
    run.queue.unshift(...batch);
    trim();
  }
  const now = Date.now();
  run.sending = false;
  run.firstQueuedAt = now;
  run.nextSendAt = now + (failed ? timings.telemetryFailedHoldOffMs : timings.telemetrySentHoldOffMs);
  scheduleFlush();
}

/** For tests: an empty queue with no timers. */
export function resetTelemetryForTests(): void {
  if (state.timer !== undefined) clearTimeout(state.timer);
  state = freshState();
}

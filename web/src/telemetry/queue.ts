// Client events, queued in memory and sent in batches; dropped rather than allowed to grow.
import type { CloudCore } from '../cloud/core';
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
  /** The cloud client the events go to and whose clock stamps them; none before install. */
  core: CloudCore | null;
  queue: ClientEvent[];
  lastAccepted: Map<string, number>;
  dropped: number;
  firstQueuedAt: number;
  nextSendAt: number;
  sending: boolean;
  timer: ReturnType<typeof setTimeout> | undefined;
}

function freshState(core: CloudCore | null): QueueState {
  return {
    core,
    queue: [],
    lastAccepted: new Map(),
    dropped: 0,
    firstQueuedAt: 0,
    nextSendAt: 0,
    sending: false,
    timer: undefined,
  };
}

let state = freshState(null);

/** The queue as it stands, oldest first. */
export function clientEventQueue(): readonly ClientEvent[] {
  return state.queue;
}

export function cutMessage(message: string): string {
  return cutToCharacters(message, timings.telemetryMessageLength);
}

/** The page's cloud client, the one events are sent to; none before the page binds one. */
export function telemetryCore(): CloudCore | null {
  return state.core;
}

/** Sends the events through `core` from now on. */
export function bindTelemetry(core: CloudCore): void {
  state.core = core;
}

export function atNow(): number {
  return Math.floor(state.core ? state.core.clock.now() : Date.now() / 1000);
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
  const ready = state.queue.length >= timings.telemetryBatchSize ? Date.now() : state.firstQueuedAt + timings.telemetryFlushDelayMs;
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
    const core = run.core;
    if (!core) throw new Error('No cloud client to send to');
    const client = await core.identity.builderClient();
    const body = JSON.stringify({ client, events: batch });
    failed = await core.fetchWithin(CLIENT_EVENTS_PATH, { method: 'POST', body, keepalive }, async (response) => sendFailed(response.status));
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

/** For tests: an empty queue with no timers, sending through `core`. */
export function resetTelemetryForTests(core: CloudCore | null = null): void {
  if (state.timer !== undefined) clearTimeout(state.timer);
  state = freshState(core);
}

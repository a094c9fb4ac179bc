// The Studio connector: long-polls the service for the agent's Studio commands, checks each one's
// binding, runs it through the desktop side and posts the answer back. Beside the loop run a
// watchdog that restarts a stalled poll and a heartbeat that tells the service how the loop does.
// It knows nothing of HTTP or of the desktop: everything reaches it through the callbacks.
import {
  chainKey,
  ERROR_TEXT_LENGTH,
  isAnswerable,
  isRecord,
  remainingMs,
  sessionOf,
  thrownNameAndText,
  thrownText,
  toolLabel,
  type AnswerRecord,
  type RunnableCommand,
  type StudioCommand,
} from './command';
import { attempt, pause, withDeadline } from './deadline';
import { retryAfterOf } from '../cloud/errors';
import { healthRecord, type ConnectorHealth } from './health';
import { connectorDefaults, type ConnectorOptions } from './timings';
import { cutToCharacters } from '../format/text';

export interface PollReply {
  command?: unknown;
  concurrent?: unknown;
}

export type ConnectorEventCode = 'studio_poll_failed' | 'studio_rpc_failed' | 'studio_answer_failed' | 'studio_pickup_restarted';

export interface ConnectorEvent {
  code: ConnectorEventCode;
  message: string;
  level?: 'error' | 'warning';
  session_id?: string;
}

export interface ConnectorCallbacks {
  /** The next poll reply; `running` holds the ids of the commands running now. */
  next(running: readonly string[], signal: AbortSignal): PromiseLike<unknown>;
  /** True when this device may run the command (the binding check). */
  allowed(command: StudioCommand): boolean | PromiseLike<boolean>;
  /** Runs the command's request; gives the JSON-RPC answer. */
  run(command: RunnableCommand): PromiseLike<unknown>;
  /** Posts the answer record; a rejection means the attempt failed. */
  answer(command: StudioCommand, record: AnswerRecord): PromiseLike<unknown>;
  /** Sends the health record; its failure is ignored. */
  heartbeat(health: ConnectorHealth): PromiseLike<unknown>;
  report(event: ConnectorEvent): void;
  /** The conversations working in Studio now. */
  active?(sessions: ReadonlySet<string>): void;
  /** Studio places seen in the last Studio listing, or null. */
  windows?(): number | null;
}

export interface StudioConnector {
  health(): ConnectorHealth;
  /** Ends the connector; only the first call acts. */
  stop(): void;
}

/** What a connector holds at a moment, for tests and benchmarks. */
export interface ConnectorSizes {
  running: number;
  chains: number;
  activeCounts: number;
  idleTimers: number;
}

export const USED_UP = "studio_timeout: the window's earlier calls used up this call's time";
export const NOT_BOUND = 'studio_not_bound_here';
export const BINDING_SILENT = 'the binding check did not answer';
export const STUDIO_SILENT = "studio_timeout: Studio did not answer within the call's time";
export const NO_REQUEST = 'the command carries no JSON-RPC request object';
export const NO_ID = 'the command has no id to answer it by';

interface Running {
  readonly command: StudioCommand;
  readonly started: number;
}

const now = () => performance.now();

export function startStudioConnector(callbacks: ConnectorCallbacks, options: Partial<ConnectorOptions> = {}): StudioConnector {
  const { health, stop } = startInspectableConnector(callbacks, options);
  return { health, stop };
}

/** As startStudioConnector, with a look at the connector's state. */
export function startInspectableConnector(
  callbacks: ConnectorCallbacks,
  options: Partial<ConnectorOptions> = {},
): StudioConnector & { sizes(): ConnectorSizes } {
  const o: ConnectorOptions = { ...connectorDefaults, ...options };

  const running = new Map<string, Running>();
  const chains = new Map<string, Promise<boolean>>();
  const activeCounts = new Map<string, number>();
  const idleTimers = new Map<string, ReturnType<typeof setTimeout>>();
  let stopped = false;
  let generation = 0;
  let poll = new AbortController();
  // Aborted by stop: cuts short the waits between answer attempts.
  const halt = new AbortController();
  let lastActivity = now();
  let pollStarted: number | null = null;
  let lastAnswered: number | null = null;
  let failures = 0;
  let restarts = 0;
  let blocking = false;

  function report(event: ConnectorEvent): void {
    try {
      callbacks.report(event);
    } catch {
      // A report never breaks the loop.
    }
  }

  function tellActive(sessions: ReadonlySet<string>): void {
    try {
      callbacks.active?.(sessions);
    } catch {
      // The listener's trouble is its own.
    }
  }

  function activeSet(): Set<string> {
    return new Set([...activeCounts.keys(), ...idleTimers.keys()]);
  }

  function changeActive(session: string | undefined, delta: 1 | -1): void {
    if (session === undefined) return;
    const idle = idleTimers.get(session);
    if (idle !== undefined) {
      clearTimeout(idle);
      idleTimers.delete(session);
    }
    const count = (activeCounts.get(session) ?? 0) + delta;
    if (count > 0) {
      activeCounts.set(session, count);
    } else {
      activeCounts.delete(session);
      // A stopped connector tells nobody any more, so it keeps no timer for it.
      if (!stopped) {
        idleTimers.set(
          session,
          setTimeout(() => {
            idleTimers.delete(session);
            if (!stopped) tellActive(activeSet());
          }, o.idleMs),
        );
      }
    }
    if (!stopped) tellActive(activeSet());
  }

  function windows(): number | null {
    try {
      const seen = callbacks.windows?.();
      return typeof seen === 'number' && Number.isFinite(seen) ? seen : null;
    } catch {
      return null;
    }
  }

  function health(): ConnectorHealth {
    return healthRecord({
      now: now(),
      pollMs: o.pollMs,
      stopped,
      pollStarted,
      lastAnswered,
      failures,
      restarts,
      running: running.size,
      // Commands enter the map in the order they start, so the first is the oldest.
      oldest: running.values().next().value,
      windows: windows(),
    });
  }

  async function postAnswer(command: StudioCommand, record: AnswerRecord, label: string, session: string | undefined) {
    for (let n = 1; ; n++) {
      try {
        await attempt(() => callbacks.answer(command, record));
        return;
      } catch (error) {
        if (stopped) return;
        if (n >= o.answerTries) {
          report({
            code: 'studio_answer_failed',
            level: 'error',
            message: cutToCharacters(`${label}: ${thrownText(error)}`, ERROR_TEXT_LENGTH),
            ...(session !== undefined ? { session_id: session } : {}),
          });
          return;
        }
        await pause(o.answerPauseMs * 2 ** (n - 1), halt.signal);
        if (stopped) return;
      }
    }
  }

  async function answerFor(command: StudioCommand, remaining: number, label: string, session: string | undefined, outcome: { ran: boolean }) {
    if (remaining <= 0) return { error: USED_UP };
    try {
      if (!isRecord(command.request)) throw new Error(NO_REQUEST);
      const allowed = await withDeadline(
        attempt(() => callbacks.allowed(command)),
        o.allowedMs,
        BINDING_SILENT,
      );
      if (allowed !== true) return { error: NOT_BOUND };
      const runnable: RunnableCommand = { ...command, timeout_secs: Math.ceil(remaining / 1000) };
      outcome.ran = true;
      const response = await withDeadline(
        attempt(() => callbacks.run(runnable)),
        remaining + o.graceMs,
        STUDIO_SILENT,
      );
      return { response };
    } catch (error) {
      const text = cutToCharacters(thrownText(error), ERROR_TEXT_LENGTH);
      report({
        code: 'studio_rpc_failed',
        level: 'error',
        message: `${label}: ${text}`,
        ...(session !== undefined ? { session_id: session } : {}),
      });
      return { error: text };
    }
  }

  /** Runs a command and posts its answer; gives whether it went to Studio at all. */
  async function execute(entry: Running): Promise<boolean> {
    const { command, started } = entry;
    const label = toolLabel(command);
    const session = sessionOf(command);
    // The wait in the chain counts against the command's budget.
    const remaining = remainingMs(command.timeout_secs, now() - started);
    changeActive(session, 1);
    let record: AnswerRecord;
    const outcome = { ran: false };
    try {
      record = await answerFor(command, remaining, label, session, outcome);
    } finally {
      changeActive(session, -1);
    }
    try {
      await postAnswer(command, record, label, session);
    } finally {
      running.delete(command.id);
    }
    return outcome.ran;
  }

  /** Starts a command; the promise settles (never rejects) once it has ended, with whether it ran. */
  function start(command: StudioCommand): Promise<boolean> {
    const entry: Running = { command, started: now() };
    running.set(command.id, entry);
    const key = chainKey(command);
    if (key === null) return execute(entry).catch(() => false);
    const before = chains.get(key);
    const done = (before ? before.then(() => execute(entry)) : execute(entry)).catch(() => false);
    chains.set(key, done);
    void done.then(() => {
      if (chains.get(key) === done) chains.delete(key);
    });
    return done;
  }

  async function loop(g: number, signal: AbortSignal): Promise<void> {
    let wait = o.backoffMs;
    // A poll that brought nothing Studio ran makes the next one wait out a floor from its start:
    // a longer one when it brought a command answered without running (that costs requests too).
    let began = 0;
    let floor = 0;
    let concurrentRan = true;
    while (!stopped && generation === g) {
      if (floor > 0) {
        const rest = floor - (now() - began);
        if (rest > 0) await pause(rest, signal);
        if (stopped || generation !== g) return;
      }
      began = lastActivity = pollStarted = now();
      floor = o.floorMs;
      let reply: unknown;
      try {
        reply = await attempt(() => callbacks.next([...running.keys()], signal));
      } catch (error) {
        if (stopped || generation !== g) return;
        pollStarted = null;
        failures += 1;
        lastActivity = now();
        if (failures === 3) report({ code: 'studio_poll_failed', level: 'error', message: thrownNameAndText(error) });
        // The service's own Retry-After counts, up to the longest pause.
        const asked = Math.min(o.maxBackoffMs, retryAfterOf(error) ?? 0);
        await pause(Math.max(asked, wait * (0.5 + Math.random() * 0.5)), signal);
        wait = Math.min(o.maxBackoffMs, wait * 2);
        continue;
      }
      if (stopped || generation !== g) return;
      lastActivity = lastAnswered = now();
      pollStarted = null;
      failures = 0;
      wait = o.backoffMs;
      const { command, concurrent } = (isRecord(reply) ? reply : {}) as PollReply;
      blocking = concurrent !== true;
      if (command === undefined || command === null) continue;
      if (!isAnswerable(command)) {
        // Without an id no answer can reach the service; the command is skipped.
        const session = isRecord(command) ? sessionOf(command) : undefined;
        report({
          code: 'studio_rpc_failed',
          level: 'error',
          message: `${toolLabel(command)}: ${NO_ID}`,
          ...(session !== undefined ? { session_id: session } : {}),
        });
        continue;
      }
      if (running.has(command.id)) continue;
      const done = start(command);
      if (blocking) {
        floor = (await done) ? 0 : o.refusedFloorMs;
      } else {
        // Concurrent commands follow each other at once while the last one known went to Studio.
        floor = concurrentRan ? 0 : o.refusedFloorMs;
        void done.then((ran) => {
          concurrentRan = ran;
        });
      }
    }
  }

  function watchdog(): void {
    if (stopped || (blocking && running.size > 0)) return;
    const idle = now() - lastActivity;
    if (idle <= o.stallMs) return;
    restarts += 1;
    generation += 1;
    poll.abort();
    poll = new AbortController();
    lastActivity = now();
    report({
      code: 'studio_pickup_restarted',
      level: 'warning',
      message: `no Studio poll sent or answered for ${Math.round(idle / 1000)} s`,
    });
    void loop(generation, poll.signal);
  }

  function beat(): void {
    if (stopped) return;
    attempt(() => callbacks.heartbeat(health())).catch(() => {});
  }

  const watchdogTimer = setInterval(watchdog, o.checkMs);
  const beatTimer = setInterval(beat, o.beatMs);
  void loop(generation, poll.signal);
  beat();

  function stop(): void {
    if (stopped) return;
    tellActive(new Set());
    stopped = true;
    generation += 1;
    poll.abort();
    halt.abort();
    clearInterval(watchdogTimer);
    clearInterval(beatTimer);
    for (const timer of idleTimers.values()) clearTimeout(timer);
    idleTimers.clear();
  }

  return {
    health,
    stop,
    sizes: () => ({ running: running.size, chains: chains.size, activeCounts: activeCounts.size, idleTimers: idleTimers.size }),
  };
}

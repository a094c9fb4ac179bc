// An in-memory service and desktop for the connector's tests: each poll waits until the test
// answers it, runs and answers follow what the test scripts, and everything the connector hands
// out is recorded with the (fake) time it happened.
import { vi } from 'vitest';
import { startInspectableConnector, type ConnectorCallbacks, type ConnectorEvent, type PollReply } from '../../../src/studio/connector';
import type { AnswerRecord, RunnableCommand, StudioCommand } from '../../../src/studio/command';
import type { ConnectorHealth } from '../../../src/studio/health';
import type { ConnectorOptions } from '../../../src/studio/timings';
import { deferred } from '../../support/deferred';

export interface Poll {
  running: readonly string[];
  signal: AbortSignal;
  at: number;
  settled: boolean;
  resolve(reply: unknown): void;
  reject(error: unknown): void;
}

export const t0 = () => performance.now();

export function command(id: string, fields: Partial<StudioCommand> = {}): StudioCommand {
  return {
    id,
    request: { jsonrpc: '2.0', id: 7, method: 'tools/call', params: { name: 'run_code', arguments: {} } },
    timeout_secs: 30,
    studio_id: 'place-1',
    session_id: 'conv-1',
    ...fields,
  };
}

export const listing = (id: string, fields: Partial<StudioCommand> = {}) =>
  command(id, { request: { jsonrpc: '2.0', id: 1, method: 'tools/list' }, ...fields });

export interface Harness {
  connector: ReturnType<typeof startInspectableConnector>;
  polls: Poll[];
  /** Polls not answered yet. */
  open(): Poll[];
  /** Answers the poll in flight (the newest open one). */
  reply(reply: PollReply | unknown, poll?: Poll): Promise<void>;
  failPoll(error: unknown): Promise<void>;
  runs: { command: RunnableCommand; at: number }[];
  answers: { command: StudioCommand; record: AnswerRecord; at: number }[];
  heartbeats: { health: ConnectorHealth; at: number }[];
  reports: ConnectorEvent[];
  actives: { sessions: string[]; at: number }[];
  allowedCalls: StudioCommand[];
  callbacks: ConnectorCallbacks;
}

export interface HarnessScript {
  /** Runs a command; instant by default, answering with the tool's name. */
  run?: (command: RunnableCommand) => unknown;
  answer?: (command: StudioCommand, record: AnswerRecord) => unknown;
  allowed?: (command: StudioCommand) => unknown;
  heartbeat?: () => unknown;
  windows?: () => number | null;
  /** Polls that go on after their signal aborts, as a stuck request may. */
  ignoreAbort?: boolean;
  options?: Partial<ConnectorOptions>;
}

export async function flush(): Promise<void> {
  await vi.advanceTimersByTimeAsync(0);
}

export function startHarness(script: HarnessScript = {}): Harness {
  const start = t0();
  const at = () => t0() - start;
  const polls: Poll[] = [];
  const h = {
    polls,
    runs: [],
    answers: [],
    heartbeats: [],
    reports: [],
    actives: [],
    allowedCalls: [],
  } as unknown as Harness;

  h.callbacks = {
    next(running, signal) {
      const d = deferred<unknown>();
      const poll: Poll = {
        running,
        signal,
        at: at(),
        settled: false,
        resolve: (reply) => {
          poll.settled = true;
          d.resolve(reply);
        },
        reject: (error) => {
          poll.settled = true;
          d.reject(error);
        },
      };
      // As fetch does: an aborted poll ends with an AbortError.
      if (!script.ignoreAbort) {
        signal.addEventListener('abort', () => poll.reject(new DOMException('The operation was aborted.', 'AbortError')), {
          once: true,
        });
      }
      polls.push(poll);
      return d.promise;
    },
    allowed(c) {
      h.allowedCalls.push(c);
      return (script.allowed ? script.allowed(c) : true) as boolean;
    },
    run(c) {
      h.runs.push({ command: c, at: at() });
      return Promise.resolve(script.run ? script.run(c) : { jsonrpc: '2.0', id: 7, result: { content: [{ type: 'text', text: 'done' }] } });
    },
    answer(c, record) {
      h.answers.push({ command: c, record, at: at() });
      return Promise.resolve(script.answer?.(c, record));
    },
    heartbeat(health) {
      h.heartbeats.push({ health, at: at() });
      return Promise.resolve(script.heartbeat?.());
    },
    report(event) {
      h.reports.push(event);
    },
    active(sessions) {
      h.actives.push({ sessions: [...sessions].sort(), at: at() });
    },
    windows: script.windows ?? (() => null),
  };
  h.open = () => polls.filter((p) => !p.settled);
  h.reply = async (reply, poll = h.open().at(-1)) => {
    if (!poll) throw new Error('no poll in flight');
    poll.resolve(reply);
    await flush();
  };
  h.failPoll = async (error) => {
    const poll = h.open().at(-1);
    if (!poll) throw new Error('no poll in flight');
    poll.reject(error);
    await flush();
  };
  h.connector = startInspectableConnector(h.callbacks, script.options);
  return h;
}

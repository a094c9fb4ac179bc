// A controller context around a scripted cloud client, for tests that run on fake timers. Every
// request the client is asked for is recorded; `open()` counts those neither settled nor aborted.
import { vi } from 'vitest';
import type { CloudApi, Conversation } from '../../src/cloud/api';
import type { ControllerContext } from '../../src/app/context';
import { createAppContext } from '../../src/app/create-context';
import type { StartingValues } from '../../src/app/state';
import type { UpdaterPort } from '../../src/app/steps/updates';

export interface RecordedRequest {
  name: string;
  args: unknown[];
  signal?: AbortSignal;
  settled: boolean;
}

export interface ScriptedApi {
  api: CloudApi;
  requests: RecordedRequest[];
  /** Requests still waiting for an answer whose signal (if any) was not aborted. */
  open(): RecordedRequest[];
  /** Sets how one method answers. */
  on<K extends keyof CloudApi>(name: K, impl: (...args: any[]) => unknown): void;
}

/** Methods whose last argument is an abort signal. */
const SIGNAL_AT: Partial<Record<keyof CloudApi, number>> = { feed: 4, nextStudioCommand: 1, studioTarget: 1 };

/** A request that never answers until its signal aborts. */
export function hanging(signal?: AbortSignal): Promise<never> {
  return new Promise((_resolve, reject) => {
    signal?.addEventListener('abort', () => reject(signal.reason), { once: true });
  });
}

export function scriptedApi(): ScriptedApi {
  const requests: RecordedRequest[] = [];
  const impls = new Map<string, (...args: any[]) => unknown>();
  const defaults: Record<string, (...args: any[]) => unknown> = {
    conversations: async () => [],
    balance: async () => ({ available_units: 100 }),
    me: async () => ({}),
    // The live feed holds its request open, as the service does.
    feed: (_id: string, _since: number, wait: boolean, _onEvent: unknown, signal?: AbortSignal) => (wait ? hanging(signal) : undefined),
    turns: async () => [],
    studioTarget: async () => null,
    images: async () => [],
    sessionFeedback: async () => [],
    nextStudioCommand: (_running: unknown, signal?: AbortSignal) => hanging(signal),
    studioHeartbeat: async () => undefined,
    // The desktop side lists no Studio place and knows no Studio login.
    studios: async () => ({ studios: [] }),
    studioAccount: async () => null,
  };
  const api = new Proxy({} as CloudApi, {
    get(_target, prop: string) {
      return (...args: unknown[]) => {
        const at = SIGNAL_AT[prop as keyof CloudApi];
        const signal = at !== undefined ? (args[at] as AbortSignal | undefined) : undefined;
        const record: RecordedRequest = { name: prop, args, settled: false, ...(signal ? { signal } : {}) };
        requests.push(record);
        const impl = impls.get(prop) ?? defaults[prop];
        if (!impl) throw new Error(`the test gave no answer for ${prop}`);
        const answer = Promise.resolve().then(() => impl(...args));
        answer.then(
          () => (record.settled = true),
          () => (record.settled = true),
        );
        return answer;
      };
    },
  });
  return {
    api,
    requests,
    open: () => requests.filter((r) => !r.settled && !r.signal?.aborted),
    on(name, impl) {
      impls.set(name, impl);
    },
  };
}

export function startValues(values: Partial<StartingValues> = {}): StartingValues {
  return {
    theme: 'system',
    windowWidth: 1280,
    sidebarOpen: true,
    inspectorOpen: true,
    sidebarWidth: 260,
    inspectorWidth: 336,
    now: 1_700_000_000,
    ...values,
  };
}

export function testContext(scripted: ScriptedApi, options: { random?: () => number; start?: Partial<StartingValues> } = {}): ControllerContext {
  return createAppContext({
    start: startValues(options.start),
    api: scripted.api,
    reports: { crash: vi.fn(), event: vi.fn() },
    random: options.random ?? (() => 0.5),
  });
}

/** A conversation of the list: not working and bound to no Studio place unless `fields` say so. */
export function listedConversation(id: string, fields: Partial<Conversation> = {}): Conversation {
  return { id, title: `Game ${id}`, updated: 1, working: false, studio: undefined, ...fields };
}

/** An updater that never finds an update. */
export const noUpdates: UpdaterPort = { check: async () => null, downloadAndInstall: async () => {}, restart: async () => {} };

// A controller context around a scripted cloud client and the desktop side's scripted Studio
// commands, for tests that run on fake timers. Every request either is asked for is recorded;
// `open()` counts those neither settled nor aborted. The client's core (session, clock,
// identity) and the desktop side's other commands are real, over the shim.
import { vi } from 'vitest';
import type { CloudApi, Conversation } from '../../src/cloud/api';
import { createCloudCore } from '../../src/cloud/core';
import { shellDesktop, type DesktopApi } from '../../src/desktop';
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

/** The desktop side's Studio commands, scripted beside the cloud's requests. */
const STUDIO_COMMANDS = ['studios', 'configureStudioMcp', 'studioRpc', 'studioAccount'] as const;
type StudioCommandName = (typeof STUDIO_COMMANDS)[number];
type ScriptedName = Exclude<keyof CloudApi, 'core'> | StudioCommandName;

export interface ScriptedApi {
  api: CloudApi;
  desktop: DesktopApi;
  requests: RecordedRequest[];
  /** Requests still waiting for an answer whose signal (if any) was not aborted. */
  open(): RecordedRequest[];
  /** Sets how one method answers. */
  on<K extends ScriptedName>(name: K, impl: (...args: any[]) => unknown): void;
}

/** Methods whose last argument is an abort signal. */
const SIGNAL_AT: Partial<Record<ScriptedName, number>> = { feed: 4, nextStudioCommand: 1, studioTarget: 1 };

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
    // Pictures do not load: their places stay empty.
    image: async () => {
      throw new Error('no picture in a scripted cloud');
    },
    // The desktop side lists no Studio place and knows no Studio login.
    studios: async () => ({ studios: [] }),
    studioAccount: async () => null,
  };
  const realDesktop = shellDesktop();
  const core = createCloudCore(realDesktop);
  const scripted =
    (prop: string) =>
    (...args: unknown[]) => {
      const at = SIGNAL_AT[prop as ScriptedName];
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
  const api = new Proxy({} as CloudApi, {
    get: (_target, prop: string) => (prop === 'core' ? core : scripted(prop)),
  });
  const desktop = new Proxy(realDesktop, {
    get: (target, prop: string) => ((STUDIO_COMMANDS as readonly string[]).includes(prop) ? scripted(prop) : target[prop as keyof DesktopApi]),
  });
  return {
    api,
    desktop,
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
    desktop: scripted.desktop,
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

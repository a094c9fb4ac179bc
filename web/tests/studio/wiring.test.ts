// The connector wired to the cloud client and the desktop side, against the fake cloud and the
// desktop shim: commands queued at the service reach studio_rpc and their answers come back.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { StudioCommand } from '../../src/studio/command';
import { startStudioConnector, type ConnectorEvent, type StudioConnector } from '../../src/studio/connector';
import { bindingAllows, studioConnectorCallbacks, type StudioCloud } from '../../src/studio/wiring';
import type { DesktopShim } from '../shim';
import { cloud, freshPage, page, signedIn, until } from '../support/page';

const DEVICE = '3f2a9c1e-4b5d-4e6f-8a7b-9c0d1e2f3a4b';
const OTHER_DEVICE = '11111111-2222-4333-8444-555555555555';
const HW = 'cd'.repeat(32);

let shim: DesktopShim;
let connector: StudioConnector | undefined;
let reports: ConnectorEvent[];
let actives: string[][];
let sessionId: string;

beforeEach(async () => {
  shim = await freshPage({
    disk: { deviceId: DEVICE },
    hwId: HW,
    handlers: {
      studio_rpc: (args: { request: { id: unknown } }) => ({ jsonrpc: '2.0', id: args.request.id, result: { content: [] } }),
    },
  });
  await signedIn();
  sessionId = (await cloud.conversation()).session.id;
  reports = [];
  actives = [];
});
afterEach(() => {
  connector?.stop();
  connector = undefined;
});

function start(bindings = new Map<string, string>(), options = {}) {
  connector = startStudioConnector(
    studioConnectorCallbacks({
      bindings,
      cloud: page().api,
      desktop: page().desktop,
      active: (sessions) => actives.push([...sessions]),
      windows: () => 2,
      report: (event) => reports.push(event),
    }),
    options,
  );
  return bindings;
}

const call = (id: string, fields: Record<string, unknown> = {}) => ({
  id,
  request: { jsonrpc: '2.0', id: 41, method: 'tools/call', params: { name: 'run_code', arguments: { studio_id: 'place-1' } } },
  timeout_secs: 30,
  studio_id: 'place-1',
  session_id: sessionId,
  ...fields,
});

const results = async () => (await cloud.state()).results as { id: string; answer: unknown }[];
const resultPosts = async () =>
  ((await cloud.state()).requests as { path: string }[]).filter((r) => r.path.startsWith('/v1/connectors/studio/results/')).length;

describe('a command queued at the service', () => {
  test('reaches studio_rpc and its answer comes back with the caller’s id; the heartbeat tells the service', async () => {
    start(new Map([[sessionId, 'place-1']]));
    await cloud.commands([call('cmd-1')], true);
    const [result] = await until(async () => ((await results()).length ? results() : undefined), 'the answer');
    expect(result).toEqual({ id: 'cmd-1', answer: { response: { jsonrpc: '2.0', id: 41, result: { content: [] } } } });
    expect(shim.callsOf('studio_rpc').map((c) => c.args)).toEqual([{ request: call('cmd-1').request, timeoutSecs: 30 }]);
    const [beat] = (await cloud.state()).heartbeats;
    expect(beat).toMatchObject({ pickup: { polling: true, windows: 2 }, device: DEVICE, hw_id: HW });
    expect(Object.keys(beat.pickup)).toEqual(['polling', 'last_poll_s', 'failures', 'restarts', 'running', 'oldest_s', 'oldest_tool', 'windows']);
    expect(actives[0]).toEqual([sessionId]);
    const polls = ((await cloud.state()).requests as { path: string }[]).filter((r) => r.path.startsWith('/v1/connectors/studio/next'));
    expect(polls[0]!.path).toBe(`/v1/connectors/studio/next?wait=25000&device=${DEVICE}`);
  });

  test('stop ends the poll held open at the service', async () => {
    start();
    await until(async () => (await cloud.state()).openPolls === 1, 'the poll to be held');
    connector!.stop();
    await until(async () => (await cloud.state()).openPolls === 0, 'the poll to end');
  });
});

describe('the binding check', () => {
  test('confirmed by the service for this device: run, and the pair is cached', async () => {
    await cloud.target(sessionId, { studio_id: 'place-1', studio_name: 'Castle', device: DEVICE });
    const bindings = start();
    await cloud.commands([call('a')], true);
    await until(async () => (await results()).length === 1, 'the first answer');
    expect(bindings.get(sessionId)).toBe('place-1');
    await cloud.commands([call('b')], true);
    await until(async () => (await results()).length === 2, 'the second answer');
    const asked = ((await cloud.state()).requests as { path: string }[]).filter((r) => r.path.includes('/studio-target'));
    expect(asked.map((r) => r.path)).toEqual([`/v1/sessions/${sessionId}/studio-target?device=${DEVICE}`]);
    expect(shim.callsOf('studio_rpc').length).toBe(2);
  });

  test.each([
    ['bound on another device', { studio_id: 'place-1', studio_name: 'Castle', device: OTHER_DEVICE }],
    ['bound to another place', { studio_id: 'place-2', studio_name: 'Racer', device: DEVICE }],
    ['not bound', null],
  ])('%s: answered studio_not_bound_here without a run', async (_, target) => {
    if (target) await cloud.target(sessionId, target);
    const bindings = start();
    await cloud.commands([call('a')], true);
    await until(async () => (await results()).length === 1, 'the answer');
    expect((await results())[0]!.answer).toEqual({ error: 'studio_not_bound_here' });
    expect(shim.callsOf('studio_rpc')).toEqual([]);
    expect(bindings.size).toBe(0);
    expect(reports).toEqual([]);
  });

  test('a failed look-up counts as no target', async () => {
    await cloud.inject({ path: `/v1/sessions/${sessionId}/studio-target`, status: 500, body: { error: 'internal' } });
    expect(await bindingAllows(call('a') as StudioCommand, new Map(), page().api)).toBe(false);
  });

  test.each([
    ['no session id', { session_id: undefined }],
    ['no Studio id', { studio_id: undefined }],
    ['a Studio id that is no text', { studio_id: 7 }],
  ])('a command with %s is refused without asking', async (_, fields) => {
    const asked = vi.fn();
    const fake: Pick<StudioCloud, 'studioTarget'> = { studioTarget: asked };
    expect(await bindingAllows(call('a', fields) as StudioCommand, new Map([[sessionId, 'place-1']]), fake)).toBe(false);
    expect(asked).not.toHaveBeenCalled();
  });

  test('a look-up that does not answer is given up after 15 s and its request ended', async () => {
    vi.useFakeTimers();
    try {
      let signal: AbortSignal | undefined;
      const fake: Pick<StudioCloud, 'studioTarget'> = {
        studioTarget: (_id, s) => {
          signal = s;
          return new Promise(() => {});
        },
      };
      let verdict: boolean | undefined;
      void bindingAllows(call('a') as StudioCommand, new Map(), fake).then((v) => (verdict = v));
      await vi.advanceTimersByTimeAsync(14_999);
      expect(verdict).toBeUndefined();
      await vi.advanceTimersByTimeAsync(1);
      expect(verdict).toBe(false);
      expect(signal?.aborted).toBe(true);
      expect(vi.getTimerCount()).toBe(0);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('posting the answer', () => {
  test('a 409 counts as delivered and is not tried again', async () => {
    await cloud.inject({ path: '/v1/connectors/studio/results/a', status: 409, body: { error: 'already_answered' } });
    start(new Map([[sessionId, 'place-1']]), { answerPauseMs: 5 });
    await cloud.commands([call('a'), call('b')], true);
    await until(async () => (await results()).length === 1, 'the second answer');
    await new Promise((r) => setTimeout(r, 50));
    expect(await resultPosts()).toBe(2);
    expect(reports).toEqual([]);
  });

  test('a 503 is tried five times, then studio_answer_failed is reported', async () => {
    await cloud.inject({ path: '/v1/connectors/studio/results/a', status: 503, body: { error: 'unavailable' }, times: 5 });
    start(new Map([[sessionId, 'place-1']]), { answerPauseMs: 5 });
    await cloud.commands([call('a')], true);
    await until(() => reports.length > 0, 'the report');
    expect(await resultPosts()).toBe(5);
    expect(reports).toEqual([{ code: 'studio_answer_failed', level: 'error', message: expect.stringMatching(/^run_code: /), session_id: sessionId }]);
    expect(connector!.health().running).toBe(0);
  });
});

import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { clientEventQueue, flushClientEvents, reportClientEvent } from '../../src/telemetry/queue';
import { installTelemetry } from '../../src/telemetry/report';
import { cloud, freshPage, signedIn, until, page } from '../support/page';

beforeEach(async () => {
  await freshPage({ version: '2.0.0' });
  await signedIn();
  // Only the page's clock and timers: the network and the test's polling stay real.
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
});
afterEach(() => {
  vi.useRealTimers();
});

const batches = async () => (await cloud.state()).clientEventBatches as { client: unknown; events: any[] }[];
const batchCount = (n: number) => until(async () => (await batches()).length >= n && batches(), `${n} batches`);

function events(n: number, prefix = 'code') {
  for (let i = 0; i < n; i += 1) reportClientEvent({ code: `${prefix}_${i}`, message: `event ${i}` });
}

const flushNow = () => flushClientEvents(false);

describe('queueing', () => {
  test('one event per code within 30 s; the next is taken after that', async () => {
    await freshPage(); // signed out: the sends fail and the queue keeps what was taken
    reportClientEvent({ code: 'studio_rpc_failed', message: 'a' });
    await vi.advanceTimersByTimeAsync(10_000);
    reportClientEvent({ code: 'studio_rpc_failed', message: 'b' });
    await vi.advanceTimersByTimeAsync(21_000);
    reportClientEvent({ code: 'studio_rpc_failed', message: 'c', level: 'warning', session_id: 's' });
    expect(clientEventQueue().map((e) => e.message)).toEqual(['a', 'c']);
    expect(clientEventQueue()[1]).toMatchObject({ level: 'warning', code: 'studio_rpc_failed', session_id: 's' });
    expect(clientEventQueue()[0]!.level).toBe('error');
  });

  test('messages are cut to 300 characters and stamped with service seconds', () => {
    vi.setSystemTime(new Date('2026-03-01T10:00:00.900Z'));
    reportClientEvent({ code: 'long', message: 'x'.repeat(400) });
    const [event] = clientEventQueue();
    expect(event!.message).toHaveLength(300);
    expect(event!.at).toBe(Math.floor(Date.parse('2026-03-01T10:00:00Z') / 1000));
  });
});

describe('batches', () => {
  test('20 go at once, the rest 10 s after that send ends', async () => {
    events(25);
    await vi.advanceTimersByTimeAsync(0);
    const [first] = await batchCount(1);
    expect(first!.events).toHaveLength(20);
    expect(first!.client).toEqual({ platform: 'linux', version: '2.0.0' });
    await until(() => clientEventQueue().length === 5 && true);
    await vi.advanceTimersByTimeAsync(9_900);
    expect(await batches()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(200);
    const all = await batchCount(2);
    expect(all[1]!.events.map((e: { code: string }) => e.code)).toEqual(['code_20', 'code_21', 'code_22', 'code_23', 'code_24']);
  });

  test('a lone event waits 10 s', async () => {
    reportClientEvent({ code: 'client_crash', message: 'boom' });
    await vi.advanceTimersByTimeAsync(9_999);
    expect(await batches()).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    const [batch] = await batchCount(1);
    expect(batch!.events).toEqual([{ level: 'error', code: 'client_crash', message: 'boom', at: expect.any(Number) }]);
  });

  test('a batch answered 400 is gone', async () => {
    await cloud.inject({ path: '/v1/client-events', status: 400, body: { error: 'bad_batch' } });
    events(3);
    await flushNow();
    expect(clientEventQueue()).toHaveLength(0);
  });

  test('a batch answered 503 goes back and waits 60 s', async () => {
    await cloud.inject({ path: '/v1/client-events', status: 503, body: { error: 'down' } });
    events(3);
    await flushNow();
    expect(clientEventQueue().map((e) => e.code)).toEqual(['code_0', 'code_1', 'code_2']);
    await vi.advanceTimersByTimeAsync(59_000);
    expect(await batches()).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1_000);
    const [batch] = await batchCount(1);
    expect(batch!.events).toHaveLength(3);
  });

  test('while signed out the events wait in the queue', async () => {
    await freshPage();
    events(2);
    await flushNow();
    expect(clientEventQueue()).toHaveLength(2);
    expect(await batches()).toHaveLength(0);
  });

  test('a full queue keeps the newest 100 and the next batch counts the dropped ones', async () => {
    await cloud.inject({ path: '/v1/client-events', status: 500, body: { error: 'down' }, times: 1 });
    events(20, 'first');
    await flushNow(); // fails: the 20 go back, next send in 60 s
    events(110, 'later');
    expect(clientEventQueue()).toHaveLength(100);
    expect(clientEventQueue()[0]!.code).toBe('later_10');
    await vi.advanceTimersByTimeAsync(60_000);
    const [batch] = await batchCount(1);
    expect(batch!.events).toHaveLength(20);
    expect(batch!.events.slice(0, 19).every((e: { code: string }) => !e.code.startsWith('client_events'))).toBe(true);
    expect(batch!.events[19]).toMatchObject({
      level: 'warning',
      code: 'client_events_dropped',
      message: '30 dropped while the queue was full',
    });
  });

  test('the page-hide flush sends at once with keep-alive', async () => {
    installTelemetry(page().api.core);
    const sent = vi.spyOn(globalThis, 'fetch');
    reportClientEvent({ code: 'client_crash', message: 'bye' });
    window.dispatchEvent(new Event('pagehide'));
    expect((await batchCount(1))[0]!.events[0].code).toBe('client_crash');
    expect(sent.mock.calls[0]![1]).toMatchObject({ method: 'POST', keepalive: true });
  });
});

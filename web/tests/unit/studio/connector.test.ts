// @vitest-environment node
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { chainKey, toolLabel, type StudioCommand } from '../../../src/studio/command';
import { BINDING_SILENT, NO_ID, NO_REQUEST, NOT_BOUND, STUDIO_SILENT, USED_UP } from '../../../src/studio/connector';
import { withDeadline } from '../../../src/studio/deadline';
import { deferred, type Deferred } from '../../support/deferred';
import { command, flush, listing, startHarness, type Harness } from './harness';

let h: Harness | undefined;

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  h?.connector.stop();
  h = undefined;
  vi.useRealTimers();
});

const advance = (ms: number) => vi.advanceTimersByTimeAsync(ms);

/** Runs gated per command id: a command's run settles when the test settles its gate. */
function gatedRuns() {
  const gates = new Map<string, Deferred<unknown>>();
  const gate = (id: string) => {
    let d = gates.get(id);
    if (!d) gates.set(id, (d = deferred()));
    return d;
  };
  return { gate, run: (c: StudioCommand) => gate(c.id).promise };
}

describe('tool label and chain key', () => {
  const call = (params: unknown) => ({ id: 'x', request: { method: 'tools/call', params } });
  test.each([
    ['a tools/call names its tool', call({ name: 'run_code' }), 'run_code', 'place-1'],
    ['a tools/call without a text name', call({ name: 5 }), 'tools_call', 'place-1'],
    ['a tools/call without params', call(undefined), 'tools_call', 'place-1'],
    ['list_roblox_studios runs outside the chains', call({ name: 'list_roblox_studios' }), 'list_roblox_studios', null],
    ['tools/list', { id: 'x', request: { method: 'tools/list' } }, 'tools_list', null],
    ['any other method', { id: 'x', request: { method: 'initialize' } }, 'tools_list', null],
    ['no request object', { id: 'x', request: 'tools/call' }, 'tools_list', null],
  ])('%s', (_, base, label, key) => {
    const c = { ...base, studio_id: 'place-1' } as StudioCommand;
    expect(toolLabel(c)).toBe(label);
    expect(chainKey(c)).toBe(key);
  });

  test('commands without a Studio id share one chain', () => {
    const a = command('a', { studio_id: undefined });
    const b = command('b', { studio_id: 42 });
    expect(chainKey(a)).toBe(chainKey(b));
    expect(chainKey(a)).not.toBeNull();
    expect(chainKey(a)).not.toBe(chainKey(command('c')));
  });
});

describe('withDeadline', () => {
  test('settles as the promise does and leaves no timer', async () => {
    await expect(withDeadline(Promise.resolve(4), 1000, 'late')).resolves.toBe(4);
    await expect(withDeadline(Promise.reject(new Error('own')), 1000, 'late')).rejects.toThrow('own');
    expect(vi.getTimerCount()).toBe(0);
  });

  test('rejects with the message when the time passes first', async () => {
    const settled = withDeadline(new Promise(() => {}), 1000, 'no answer').catch((e: Error) => e);
    await advance(999);
    expect(vi.getTimerCount()).toBe(1);
    await advance(1);
    expect(await settled).toMatchObject({ message: 'no answer' });
  });

  test('a deadline beyond what a timer keeps does not fire at once', async () => {
    let fired = false;
    void withDeadline(new Promise(() => {}), 1e12, 'x').catch(() => (fired = true));
    await advance(86_400_000);
    expect(fired).toBe(false);
  });
});

describe('running a command', () => {
  test('a reply is run with the remaining seconds and its answer posted, then it leaves running', async () => {
    h = startHarness();
    await h.reply({ command: command('c1'), concurrent: true });
    expect(h.runs.map((r) => r.command)).toEqual([{ ...command('c1'), timeout_secs: 30 }]);
    expect(h.answers).toEqual([
      { command: command('c1'), record: { response: { jsonrpc: '2.0', id: 7, result: { content: [{ type: 'text', text: 'done' }] } } }, at: 0 },
    ]);
    expect(h.connector.sizes()).toEqual({ running: 0, chains: 0, activeCounts: 0, idleTimers: 1 });
  });

  test('a JSON-RPC error inside the answer is posted as the response, with no report', async () => {
    const answer = { jsonrpc: '2.0', id: 7, error: { code: -32601, message: 'no such tool' } };
    h = startHarness({ run: () => answer });
    await h.reply({ command: command('c1'), concurrent: true });
    expect(h.answers[0]!.record).toEqual({ response: answer });
    expect(h.reports).toEqual([]);
  });

  // The service's budget, as the desktop relay reads it: unusable values give 120 s, at most 1,800 s.
  test.each([
    ['absent', undefined, 120],
    ['a text', '30', 120],
    ['NaN', Number.NaN, 120],
    ['infinite', Number.POSITIVE_INFINITY, 120],
    ['a fraction', 2.5, 3],
    ['30', 30, 30],
    ['above the cap', 5000, 1800],
    ['far beyond what a timer keeps', 1e12, 1800],
  ])('timeout_secs %s: run with %#', async (_, timeout, secs) => {
    h = startHarness({ run: () => new Promise(() => {}) });
    await h.reply({ command: command('c1', { timeout_secs: timeout }), concurrent: true });
    expect(h.runs[0]!.command.timeout_secs).toBe(secs);
    // Given up once the budget and the grace have passed, not earlier.
    const deadline = (typeof timeout === 'number' && timeout > 0 && timeout < 1800 ? timeout : secs) * 1000 + 120_000;
    await advance(deadline - 1);
    expect(h.answers).toEqual([]);
    await advance(1);
    expect(h.answers.map((a) => a.record)).toEqual([{ error: STUDIO_SILENT }]);
  });

  // What a command has left: its own seconds less the wait in its chain, and only then the cap.
  test.each([
    ['0 s, not waited', 0, 0, null],
    ['-5 s, not waited', -5, 0, null],
    ['30 s after 31 s', 30, 31_000, null],
    ['3,600 s after 1,900 s', 3600, 1_900_000, 1700],
    ['3,600 s after 1,000 s', 3600, 1_000_000, 1800],
    ['a missing budget after 100 s', undefined, 100_000, 20],
  ])('a command of %s: run with its remaining seconds, or refused as used up', async (_, timeout, waited, secs) => {
    const runs = gatedRuns();
    h = startHarness({ run: runs.run });
    await h.reply({ command: command('first', { timeout_secs: 7200 }), concurrent: true });
    await h.reply({ command: command('second', { timeout_secs: timeout, session_id: 'conv-2' }), concurrent: true });
    await advance(waited);
    runs.gate('first').resolve({ result: 1 });
    await flush();
    if (secs === null) {
      expect(h.answers.at(-1)).toMatchObject({ command: { id: 'second' }, record: { error: USED_UP } });
      expect(h.allowedCalls.map((c) => c.id)).toEqual(['first']);
      expect(h.runs.map((r) => r.command.id)).toEqual(['first']);
    } else {
      expect(h.runs.map((r) => [r.command.id, r.command.timeout_secs])).toEqual([
        ['first', 1800],
        ['second', secs],
      ]);
    }
  });

  test('the binding check refusing gives studio_not_bound_here without a run or a report', async () => {
    h = startHarness({ allowed: () => false });
    await h.reply({ command: command('c1'), concurrent: true });
    expect(h.answers.map((a) => a.record)).toEqual([{ error: NOT_BOUND }]);
    expect(h.runs).toEqual([]);
    expect(h.reports).toEqual([]);
  });

  test.each([
    ['a truthy value other than true', () => 'yes', { error: NOT_BOUND }, undefined],
    [
      'a throw',
      () => {
        throw new Error('cache broke');
      },
      { error: 'cache broke' },
      'run_code: cache broke',
    ],
  ])('the binding check answering %s', async (_, allowed, record, reported) => {
    h = startHarness({ allowed });
    await h.reply({ command: command('c1'), concurrent: true });
    expect(h.answers.map((a) => a.record)).toEqual([record]);
    expect(h.reports.map((r) => r.message)).toEqual(reported ? [reported] : []);
  });

  test('a binding check that does not settle is given up after 30 s and reported', async () => {
    h = startHarness({ allowed: () => new Promise(() => {}) });
    await h.reply({ command: command('c1'), concurrent: true });
    await advance(29_999);
    expect(h.answers).toEqual([]);
    await advance(1);
    expect(h.answers.map((a) => a.record)).toEqual([{ error: BINDING_SILENT }]);
    expect(h.reports).toEqual([{ code: 'studio_rpc_failed', level: 'error', message: `run_code: ${BINDING_SILENT}`, session_id: 'conv-1' }]);
    expect(h.runs).toEqual([]);
  });

  test.each([
    ['an error', new Error('x'.repeat(400)), 'x'.repeat(300)],
    [
      'the desktop command’s text',
      'StudioMCP exited before answering; the next call restarts it',
      'StudioMCP exited before answering; the next call restarts it',
    ],
    ['a number', 42, '42'],
  ])('a run that rejects with %s is answered with the text (300 characters) and reported', async (_, thrown, text) => {
    h = startHarness({ run: () => Promise.reject(thrown) });
    await h.reply({ command: command('c1'), concurrent: true });
    expect(h.answers.map((a) => a.record)).toEqual([{ error: text }]);
    expect(h.reports).toEqual([{ code: 'studio_rpc_failed', level: 'error', message: `run_code: ${text}`, session_id: 'conv-1' }]);
  });

  test('a command with 12.2 s left after its chain is run with 13 s and given up after 132.2 s', async () => {
    const runs = gatedRuns();
    h = startHarness({ run: runs.run });
    await h.reply({ command: command('first'), concurrent: true });
    await h.reply({ command: command('second', { session_id: 'conv-2' }), concurrent: true });
    await advance(17_800);
    runs.gate('first').resolve({ result: 1 });
    await flush();
    expect(h.runs.map((r) => [r.command.id, r.command.timeout_secs, r.at])).toEqual([
      ['first', 30, 0],
      ['second', 13, 17_800],
    ]);
    await advance(132_199);
    expect(h.answers.map((a) => a.command.id)).toEqual(['first']);
    await advance(1);
    expect(h.answers.at(-1)).toMatchObject({ command: { id: 'second' }, record: { error: STUDIO_SILENT }, at: 150_000 });
    // (The idle poll meanwhile was restarted by the watchdog.)
    expect(h.reports.filter((r) => r.code === 'studio_rpc_failed')).toEqual([
      { code: 'studio_rpc_failed', level: 'error', message: `run_code: ${STUDIO_SILENT}`, session_id: 'conv-2' },
    ]);
  });

  test('a command whose time was used up in its chain is answered without a binding check or a run', async () => {
    const runs = gatedRuns();
    h = startHarness({ run: runs.run });
    await h.reply({ command: command('first', { timeout_secs: 60 }), concurrent: true });
    await h.reply({ command: command('second', { timeout_secs: 30 }), concurrent: true });
    await advance(31_000);
    runs.gate('first').resolve({ result: 1 });
    await flush();
    expect(h.answers.at(-1)).toMatchObject({ command: { id: 'second' }, record: { error: USED_UP } });
    expect(h.allowedCalls.map((c) => c.id)).toEqual(['first']);
    expect(h.runs.map((r) => r.command.id)).toEqual(['first']);
    expect(h.reports).toEqual([]);
  });
});

describe('chains', () => {
  test('one place runs one after another; listings, other places and keyless chains run side by side', async () => {
    const runs = gatedRuns();
    h = startHarness({ run: runs.run });
    const call = (id: string, fields: Partial<StudioCommand> = {}) => h!.reply({ command: command(id, fields), concurrent: true });
    await call('a');
    await call('b');
    await h.reply({ command: listing('list'), concurrent: true });
    await call('places', { request: { method: 'tools/call', params: { name: 'list_roblox_studios' } } });
    await call('other', { studio_id: 'place-2' });
    await call('k1', { studio_id: undefined });
    await call('k2', { studio_id: undefined });
    const ran = () => h!.runs.map((r) => r.command.id);
    expect(ran()).toEqual(['a', 'list', 'places', 'other', 'k1']);
    expect(h.polls.at(-1)!.running).toEqual(['a', 'b', 'list', 'places', 'other', 'k1', 'k2']);

    // A failure ends a command as well as a success does.
    runs.gate('a').reject(new Error('Studio closed'));
    runs.gate('k1').resolve({});
    await flush();
    expect(ran()).toEqual(['a', 'list', 'places', 'other', 'k1', 'b', 'k2']);
    for (const id of ['b', 'k2', 'list', 'places', 'other']) runs.gate(id).resolve({});
    await flush();
    expect(h.connector.sizes()).toMatchObject({ running: 0, chains: 0, activeCounts: 0 });
  });

  test('a chain keeps its order with answers that are retried', async () => {
    let failOnce = true;
    h = startHarness({
      answer: (c) => {
        if (c.id === 'a' && failOnce) {
          failOnce = false;
          throw new Error('HTTP 503');
        }
      },
    });
    await h.reply({ command: command('a'), concurrent: true });
    await h.reply({ command: command('b'), concurrent: true });
    expect(h.runs.map((r) => r.command.id)).toEqual(['a']);
    await advance(2000);
    expect(h.runs.map((r) => r.command.id)).toEqual(['a', 'b']);
    expect(h.answers.map((a) => [a.command.id, a.at])).toEqual([
      ['a', 0],
      ['a', 2000],
      ['b', 2000],
    ]);
  });
});

describe('blocking', () => {
  test.each([
    ['absent', undefined, true],
    ['false', false, true],
    ['the text "true"', 'true', true],
    ['1', 1, true],
    ['true', true, false],
  ])('concurrent %s: blocking %s', async (_, concurrent, blocking) => {
    const runs = gatedRuns();
    h = startHarness({ run: runs.run });
    await h.reply(concurrent === undefined ? { command: command('c1') } : { command: command('c1'), concurrent });
    expect(h.polls.length).toBe(blocking ? 1 : 2);
    runs.gate('c1').resolve({});
    await flush();
    expect(h.polls.length).toBe(2);
    expect(h.polls[1]!.running).toEqual(blocking ? [] : ['c1']);
  });

  test('a blocking command waiting in its chain holds the poll until it has ended', async () => {
    const runs = gatedRuns();
    h = startHarness({ run: runs.run });
    await h.reply({ command: command('a'), concurrent: true });
    await h.reply({ command: command('b') });
    runs.gate('a').resolve({});
    await flush();
    expect(h.polls.length).toBe(2);
    runs.gate('b').resolve({});
    await flush();
    expect(h.polls.length).toBe(3);
  });
});

describe('poll replies from outside', () => {
  test.each([
    ['no command', {}],
    ['command null', { command: null }],
    ['a reply that is null', null],
    ['a reply that is text', 'busy'],
  ])('%s: polled again once a second has passed since the poll began, not before', async (_, reply) => {
    h = startHarness();
    await advance(300);
    await h.reply(reply);
    expect(h.polls.length).toBe(1);
    await advance(699);
    expect(h.polls.length).toBe(1);
    await advance(1);
    expect(h.polls.length).toBe(2);
    expect(h.runs).toEqual([]);
    expect(h.reports).toEqual([]);
  });

  test.each([
    ['no id', { request: { method: 'tools/call', params: { name: 'run_code' } }, session_id: 'conv-1' }, 'run_code', 'conv-1'],
    ['a number for id', { id: 5, request: { method: 'tools/list' } }, 'tools_list', undefined],
    ['an empty id', { id: '', request: { method: 'tools/list' } }, 'tools_list', undefined],
    ['a command that is text', 'c1', 'tools_list', undefined],
    ['a command that is a list', ['c1'], 'tools_list', undefined],
  ])('a command with %s is skipped, reported, and polling goes on', async (_, bad, label, session) => {
    h = startHarness();
    await h.reply({ command: bad, concurrent: false });
    expect(h.runs).toEqual([]);
    expect(h.answers).toEqual([]);
    expect(h.reports).toEqual([{ code: 'studio_rpc_failed', level: 'error', message: `${label}: ${NO_ID}`, ...(session ? { session_id: session } : {}) }]);
    expect(h.polls.length).toBe(1);
    await advance(1000);
    expect(h.polls.length).toBe(2);
    expect(h.connector.health().running).toBe(0);
  });

  test.each([
    ['absent', undefined],
    ['text', 'tools/list'],
    ['a list', [{ method: 'tools/list' }]],
    ['null', null],
  ])('a request that is %s is answered with an error and not run', async (_, request) => {
    h = startHarness();
    await h.reply({ command: command('c1', { request }), concurrent: true });
    expect(h.answers.map((a) => a.record)).toEqual([{ error: NO_REQUEST }]);
    expect(h.allowedCalls).toEqual([]);
    expect(h.runs).toEqual([]);
    expect(h.reports).toEqual([{ code: 'studio_rpc_failed', level: 'error', message: `tools_list: ${NO_REQUEST}`, session_id: 'conv-1' }]);
  });

  test('a reply naming a running command is ignored; the running ids go with every poll', async () => {
    const runs = gatedRuns();
    h = startHarness({ run: runs.run });
    await h.reply({ command: command('c1'), concurrent: true });
    expect(h.polls[1]!.running).toEqual(['c1']);
    await h.reply({ command: command('c1'), concurrent: true });
    // Nothing started: the next poll waits out the floor.
    expect(h.polls.length).toBe(2);
    await advance(1000);
    expect(h.polls.length).toBe(3);
    runs.gate('c1').resolve({});
    await flush();
    expect(h.runs.length).toBe(1);
    expect(h.answers.length).toBe(1);
  });
});

describe('failed polls', () => {
  const fail = async (n: number, error: unknown = new Error('boom')) => {
    for (let i = 0; i < n; i++) {
      await h!.failPoll(error);
      await advance(60_000);
    }
  };

  test('the third failure in a row reports once; after a success three more report again', async () => {
    h = startHarness();
    await fail(2);
    expect(h.reports).toEqual([]);
    await fail(1);
    expect(h.reports).toEqual([{ code: 'studio_poll_failed', level: 'error', message: 'Error: boom' }]);
    await fail(3);
    expect(h.reports.length).toBe(1);
    expect(h.connector.health().failures).toBe(6);
    await h.reply({});
    expect(h.connector.health().failures).toBe(0);
    await fail(2);
    expect(h.reports.length).toBe(1);
    await fail(1);
    expect(h.reports.length).toBe(2);
  });

  test.each([
    ['an error', new TypeError('Failed to fetch'), 'TypeError: Failed to fetch'],
    ['a DOMException', new DOMException('The operation timed out.', 'TimeoutError'), 'TimeoutError: The operation timed out.'],
    ['a thrown text', 'offline', 'offline'],
  ])('the report names %s', async (_, error, message) => {
    h = startHarness();
    await fail(3, error);
    expect(h.reports).toEqual([{ code: 'studio_poll_failed', level: 'error', message }]);
  });

  test.each([
    // A pause shorter than the floor waits out the floor from the failed poll's start.
    ['at least half', 0, [1000, 1000, 2000, 4000, 8000, 16_000, 30_000, 30_000]],
    ['nearly all', 0.999_999, [1000, 1999, 3999, 7999, 15_999, 31_999, 59_999, 59_999]],
  ])('the pause grows from 1 s to 60 s, drawn at %s of it (timers keep whole milliseconds), and starts again after a success', async (_, random, gaps) => {
    vi.spyOn(Math, 'random').mockReturnValue(random);
    h = startHarness();
    const starts: number[] = [];
    for (let i = 0; i < gaps.length; i++) {
      await h.failPoll(new Error('down'));
      await advance(gaps[i]! - 1);
      expect(h.open()).toEqual([]);
      await advance(1);
      starts.push(h.polls.at(-1)!.at);
    }
    expect(starts.map((s, i) => s - (i ? starts[i - 1]! : 0))).toEqual(gaps);
    await h.reply({});
    await advance(1000);
    await h.failPoll(new Error('down'));
    await advance(gaps[0]!);
    expect(h.open().length).toBe(1);
  });
});

describe('the floor between polls', () => {
  test.each([
    ['not bound here', { allowed: () => false }, { command: command('c1'), concurrent: false }],
    ['without a request', {}, { command: command('c1', { request: null }), concurrent: false }],
  ])('a command Studio does not run (%s) is answered, and the next poll waits until three seconds after the last began', async (_, script, reply) => {
    h = startHarness(script);
    await advance(200);
    await h.reply(reply);
    expect(h.answers).toHaveLength(1);
    expect(h.runs).toEqual([]);
    await advance(2799);
    expect(h.polls).toHaveLength(1);
    await advance(1);
    expect(h.polls).toHaveLength(2);
  });

  test('a service that keeps offering concurrent commands that do not run is polled about every three seconds', async () => {
    h = startHarness({ allowed: () => false });
    let n = 0;
    // The service answers every poll at once with a new command.
    for (let t = 0; t < 10_000; t += 50) {
      const open = h.open().at(-1);
      if (open) await h.reply({ command: command(`c${n++}`), concurrent: true }, open);
      await advance(50);
    }
    expect(h.polls.length).toBeGreaterThanOrEqual(3);
    expect(h.polls.length).toBeLessThanOrEqual(5);
  });

  test('a command that ran is followed by the next poll at once', async () => {
    h = startHarness();
    await h.reply({ command: command('c1'), concurrent: false });
    await flush();
    expect(h.runs).toHaveLength(1);
    expect(h.polls).toHaveLength(2);
  });

  test.each([
    ['5 s', 5_000, 5_000],
    ['120 s, beyond the longest pause', 120_000, 60_000],
  ])('a refused poll that asks to wait %s waits that long, not less', async (_, asked, waited) => {
    h = startHarness();
    await h.failPoll(Object.assign(new Error('HTTP 429'), { retryAfterMs: asked }));
    await advance(waited - 1);
    expect(h.polls).toHaveLength(1);
    await advance(1);
    expect(h.polls).toHaveLength(2);
  });
});

describe('posting answers', () => {
  test('a failed post is tried again after 2, 4, 8 and 16 s; after the fifth failure it is reported and dropped', async () => {
    h = startHarness({ answer: () => Promise.reject(new Error('HTTP 503')) });
    await h.reply({ command: command('c1'), concurrent: true });
    await advance(60_000);
    expect(h.answers.map((a) => a.at)).toEqual([0, 2000, 6000, 14_000, 30_000]);
    expect(h.reports).toEqual([{ code: 'studio_answer_failed', level: 'error', message: 'run_code: HTTP 503', session_id: 'conv-1' }]);
    expect(h.connector.health().running).toBe(0);
  });

  test('a delivered post is not tried again, and the report of a failure is cut to 300 characters', async () => {
    let attempts = 0;
    h = startHarness({
      answer: (c) => {
        attempts += 1;
        if (c.id === 'long') throw new Error('y'.repeat(400));
      },
    });
    await h.reply({ command: command('ok'), concurrent: true });
    await h.reply({ command: command('long', { studio_id: 'place-2' }), concurrent: true });
    await advance(60_000);
    expect(attempts).toBe(6);
    expect(h.reports[0]!.message).toBe(`run_code: ${'y'.repeat(300 - 'run_code: '.length)}`);
  });
});

describe('the watchdog', () => {
  test('leaves a 10-minute wait for a blocking command alone', async () => {
    const runs = gatedRuns();
    h = startHarness({ run: runs.run });
    await h.reply({ command: command('long', { timeout_secs: 1800 }) });
    await advance(600_000);
    expect(h.polls.length).toBe(1);
    expect(h.reports).toEqual([]);
    expect(h.connector.health().restarts).toBe(0);
    runs.gate('long').resolve({});
    await flush();
    expect(h.polls.length).toBe(2);
  });

  test('restarts a hung poll with nothing running at the first tick past 120 s, and drops its late reply', async () => {
    h = startHarness({ ignoreAbort: true });
    const first = h.polls[0]!;
    await advance(134_999);
    expect(h.polls.length).toBe(1);
    expect(h.reports).toEqual([]);
    await advance(1);
    expect(h.reports).toEqual([{ code: 'studio_pickup_restarted', level: 'warning', message: 'no Studio poll sent or answered for 135 s' }]);
    expect(first.signal.aborted).toBe(true);
    expect(h.polls.length).toBe(2);
    expect(h.connector.health().restarts).toBe(1);

    // The old loop's late reply neither runs its command nor starts a poll of its own.
    await h.reply({ command: command('late'), concurrent: true }, first);
    expect(h.runs).toEqual([]);
    expect(h.polls.length).toBe(2);
    await h.reply({ command: command('fresh'), concurrent: true });
    expect(h.runs.map((r) => r.command.id)).toEqual(['fresh']);
  });

  test('a loop sleeping after failures or polling in time is left alone', async () => {
    h = startHarness();
    for (let i = 0; i < 8; i++) {
      await h.failPoll(new Error('down'));
      await advance(60_000);
    }
    await h.reply({});
    await advance(100_000);
    await h.reply({});
    await advance(100_000);
    expect(h.reports.map((r) => r.code)).toEqual(['studio_poll_failed']);
  });
});

describe('stop', () => {
  test('acts once: the active set emptied, no heartbeat, no timer and no poll left', async () => {
    h = startHarness();
    await h.reply({ command: command('c1'), concurrent: true });
    expect(vi.getTimerCount()).toBeGreaterThan(0);
    h.connector.stop();
    h.connector.stop();
    expect(h.actives.filter((a) => a.sessions.length === 0).length).toBe(1);
    expect(h.actives.at(-1)!.sessions).toEqual([]);
    expect(vi.getTimerCount()).toBe(0);
    expect(h.open()).toEqual([]);
    const beats = h.heartbeats.length;
    await advance(600_000);
    expect(h.heartbeats.length).toBe(beats);
    expect(h.polls.length).toBe(2);
    expect(h.connector.health().polling).toBe(false);
  });

  test('a running command still makes its first answer attempt, with no retry and no report', async () => {
    const runs = gatedRuns();
    h = startHarness({ run: runs.run, answer: () => Promise.reject(new Error('HTTP 503')) });
    await h.reply({ command: command('c1') });
    h.connector.stop();
    runs.gate('c1').resolve({ result: 1 });
    await flush();
    expect(h.answers.length).toBe(1);
    await advance(60_000);
    expect(h.answers.length).toBe(1);
    expect(h.reports).toEqual([]);
    expect(h.polls.length).toBe(1);
    expect(h.connector.sizes()).toEqual({ running: 0, chains: 0, activeCounts: 0, idleTimers: 0 });
    expect(h.actives.at(-1)!.sessions).toEqual([]);
    expect(vi.getTimerCount()).toBe(0);
  });

  test.each([
    ['sleeping after a failed poll', async (x: Harness) => x.failPoll(new Error('down'))],
    [
      'waiting between answer attempts',
      async (x: Harness) => {
        await x.reply({ command: command('c1'), concurrent: true });
      },
    ],
    [
      'holding an idle timer',
      async (x: Harness) => {
        await x.reply({ command: command('ok'), concurrent: true });
        expect(x.connector.sizes().idleTimers).toBe(1);
      },
    ],
  ])('while %s leaves no timer', async (_, setUp) => {
    h = startHarness({ answer: (c) => (c.id === 'c1' && h!.answers.length < 2 ? Promise.reject(new Error('HTTP 503')) : undefined) });
    await setUp(h);
    h.connector.stop();
    expect(vi.getTimerCount()).toBe(0);
    await advance(120_000);
    expect(h.answers.length).toBeLessThanOrEqual(1);
  });
});

describe('the active set', () => {
  const entering = (x: Harness, session: string) => x.actives.findIndex((a) => a.sessions.includes(session));

  test('holds a session from its first command until 2.5 s after its last, without a gap', async () => {
    const runs = gatedRuns();
    h = startHarness({ run: runs.run });
    await h.reply({ command: command('a'), concurrent: true });
    expect(h.actives).toEqual([{ sessions: ['conv-1'], at: 0 }]);
    await advance(1000);
    runs.gate('a').resolve({});
    await advance(2000);
    // A second command 2 s after the first ended keeps the session in.
    await h.reply({ command: command('b', { studio_id: 'place-2' }), concurrent: true });
    await advance(1000);
    runs.gate('b').resolve({});
    await advance(2499);
    const from = entering(h, 'conv-1');
    expect(h.actives.slice(from).every((a) => a.sessions.includes('conv-1'))).toBe(true);
    await advance(1);
    expect(h.actives.at(-1)).toEqual({ sessions: [], at: 6500 });
    expect(h.connector.sizes()).toEqual({ running: 0, chains: 0, activeCounts: 0, idleTimers: 0 });
  });

  test('counts every command of a session and keeps other sessions apart', async () => {
    const runs = gatedRuns();
    h = startHarness({ run: runs.run });
    await h.reply({ command: command('a1'), concurrent: true });
    await h.reply({ command: command('a2', { studio_id: 'place-2' }), concurrent: true });
    await h.reply({ command: command('b1', { session_id: 'conv-2', studio_id: 'place-3' }), concurrent: true });
    expect(h.actives.at(-1)!.sessions).toEqual(['conv-1', 'conv-2']);
    runs.gate('a1').resolve({});
    runs.gate('b1').resolve({});
    await advance(2500);
    expect(h.actives.at(-1)!.sessions).toEqual(['conv-1']);
    runs.gate('a2').resolve({});
    await advance(2500);
    expect(h.actives.at(-1)!.sessions).toEqual([]);
  });

  test('a command waiting in its chain is not yet active, and one without a session is not counted', async () => {
    const runs = gatedRuns();
    h = startHarness({ run: runs.run });
    await h.reply({ command: command('a', { session_id: undefined }), concurrent: true });
    await h.reply({ command: command('b', { session_id: 'conv-2' }), concurrent: true });
    expect(h.actives).toEqual([]);
    runs.gate('a').resolve({});
    await flush();
    expect(h.actives).toEqual([{ sessions: ['conv-2'], at: 0 }]);
  });
});

describe('heartbeat and health', () => {
  test('the first heartbeat goes at once, then every 60 s; its failure is ignored', async () => {
    let calls = 0;
    h = startHarness({
      heartbeat: () => {
        calls += 1;
        if (calls === 2) throw new Error('sync');
        if (calls === 3) return Promise.reject(new Error('async'));
      },
    });
    expect(h.heartbeats.map((b) => b.at)).toEqual([0]);
    await advance(240_000);
    expect(h.heartbeats.map((b) => b.at)).toEqual([0, 60_000, 120_000, 180_000, 240_000]);
  });

  test('the record keeps its keys in order and tells the loop’s state', async () => {
    const runs = gatedRuns();
    let windows: unknown = 3;
    h = startHarness({ run: runs.run, windows: () => windows as number });
    expect(Object.keys(h.heartbeats[0]!.health)).toEqual(['polling', 'last_poll_s', 'failures', 'restarts', 'running', 'oldest_s', 'oldest_tool', 'windows']);
    expect(h.heartbeats[0]!.health).toEqual({
      polling: true,
      last_poll_s: null,
      failures: 0,
      restarts: 0,
      running: 0,
      oldest_s: null,
      oldest_tool: null,
      windows: 3,
    });
    await h.reply({ command: command('a'), concurrent: true });
    await advance(5000);
    await h.reply({ command: listing('b', { studio_id: 'place-2' }) });
    await advance(7400);
    windows = Number.NaN;
    expect(h.connector.health()).toEqual({
      polling: true,
      last_poll_s: 7,
      failures: 0,
      restarts: 0,
      running: 2,
      oldest_s: 12,
      oldest_tool: 'run_code',
      windows: null,
    });
    // Blocking on b with no poll in flight: polling while the last answer is under 90 s old.
    await advance(82_599);
    expect(h.connector.health().polling).toBe(true);
    await advance(1);
    expect(h.connector.health()).toMatchObject({ polling: false, last_poll_s: 90 });
  });

  test('a poll in flight for 45 s or more, or a loop sleeping after failures, is not polling', async () => {
    h = startHarness({
      windows: () => {
        throw new Error('no listing');
      },
    });
    await advance(44_999);
    expect(h.connector.health()).toMatchObject({ polling: true, windows: null });
    await advance(1);
    expect(h.connector.health().polling).toBe(false);
    await h.failPoll(new Error('down'));
    expect(h.connector.health()).toMatchObject({ polling: false, failures: 1 });
  });
});

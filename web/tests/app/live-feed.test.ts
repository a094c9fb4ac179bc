import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { runLiveFeed } from '../../src/conversation/conversations';
import { hanging, scriptedApi, testContext } from './support';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function feedLoop(random: number) {
  const scripted = scriptedApi();
  const ctx = testContext(scripted, { random: () => random });
  ctx.book.currentId = 'c1';
  const scope = ctx.timers.child();
  const calls = () => scripted.requests.filter((r) => r.name === 'feed').length;
  return { scripted, ctx, scope, calls };
}

describe('the live feed loop', () => {
  test.each([
    // A pause shorter than the floor waits out the floor from the failed request's start.
    [0, [1000, 1000, 2000, 4000, 8000, 16000, 30000, 30000]],
    [0.99, [1000, 1990, 3980, 7960, 15920, 31840, 59700, 59700]],
  ])('failures wait pause × (0.5 + %f × 0.5), doubling up to the cap', async (random, waits) => {
    const { scripted, ctx, scope, calls } = feedLoop(random);
    scripted.on('feed', async () => {
      throw new TypeError('Failed to fetch');
    });
    void runLiveFeed(ctx, scope, 'c1');
    await vi.advanceTimersByTimeAsync(0);
    expect(calls()).toBe(1);
    for (const [n, wait] of waits.entries()) {
      await vi.advanceTimersByTimeAsync(Math.floor(wait) - 1);
      expect(calls(), `still waiting before try ${n + 2}`).toBe(n + 1);
      await vi.advanceTimersByTimeAsync(1);
      expect(calls(), `try ${n + 2}`).toBe(n + 2);
    }
    expect(ctx.reports.crash).not.toHaveBeenCalled();
    scope.dispose();
    expect(vi.getTimerCount()).toBe(0);
  });

  test('a quick normal end asks again once the floor has passed, from the last sequence number, and resets the pause', async () => {
    const { scripted, ctx, scope, calls } = feedLoop(0.99);
    const starts: number[] = [];
    const t0 = Date.now();
    scripted.on('feed', async (_id: string, since: number, wait: boolean, onEvent: (e: unknown) => void, signal: AbortSignal) => {
      starts.push(Date.now() - t0);
      const n = starts.length;
      expect(wait).toBe(true);
      if (n <= 2) throw new Error('broken stream');
      if (n === 3) {
        expect(since).toBe(0);
        onEvent({ seq: 7, kind: 'text', text: 'hi' });
        return;
      }
      if (n <= 5) {
        expect(since).toBe(7);
        throw new Error('broken again');
      }
      return hanging(signal);
    });
    void runLiveFeed(ctx, scope, 'c1');
    await vi.advanceTimersByTimeAsync(10_000);
    expect(calls()).toBe(6);
    expect(ctx.store.get().conversations.items).toMatchObject([{ t: 'agent', text: 'hi' }]);
    // 1 s floor, 1.99 s pause, the floor after the quick end, then the pause from 1 s again:
    // the floor, then 1.99 s.
    expect(starts).toEqual([0, 1000, 2990, 3990, 4990, 6980]);
    expect(ctx.reports.crash).toHaveBeenCalledTimes(4);
    const inFlight = scripted.open();
    expect(inFlight).toHaveLength(1);
    scope.dispose();
    expect(inFlight[0]!.signal!.aborted).toBe(true);
    expect(scripted.open()).toHaveLength(0);
    expect(vi.getTimerCount()).toBe(0);
  });

  test('a poll the service held asks again at once', async () => {
    const { scripted, ctx, scope } = feedLoop(0);
    const starts: number[] = [];
    const t0 = Date.now();
    scripted.on('feed', async (_id: string, _since: number, _wait: boolean, onEvent: (e: unknown) => void) => {
      starts.push(Date.now() - t0);
      await new Promise((resolve) => setTimeout(resolve, 1_000 + starts.length * 700));
      onEvent({ seq: starts.length, kind: 'text', text: `${starts.length} ` });
    });
    void runLiveFeed(ctx, scope, 'c1');
    await vi.advanceTimersByTimeAsync(6_000);
    expect(starts).toEqual([0, 1700, 4100]);
    scope.dispose();
  });

  test.each([
    ['seconds, under the cap', '45', 45_000],
    ['seconds, over the cap (60 s)', '120', 60_000],
    ['an HTTP date', 'in 40 s', 40_000],
    ['nothing readable', 'soon', 1_000],
  ])('a refusal with Retry-After as %s waits at least that long', async (_, header, wait) => {
    const { CloudApiError, retryAfterMsOf } = await import('../../src/cloud/errors');
    // An HTTP date keeps whole seconds: the clock stands on one.
    vi.setSystemTime(new Date('2027-01-02T06:00:00Z'));
    const { scripted, ctx, scope, calls } = feedLoop(0);
    const value = header === 'in 40 s' ? new Date(Date.now() + 40_000).toUTCString() : header;
    let n = 0;
    scripted.on('feed', async (_id: string, _since: number, _wait: boolean, _onEvent: unknown, signal: AbortSignal) => {
      n += 1;
      if (n === 1) throw new CloudApiError('busy', 429, 'HTTP 429', '', undefined, retryAfterMsOf(value));
      return hanging(signal);
    });
    void runLiveFeed(ctx, scope, 'c1');
    await vi.advanceTimersByTimeAsync(wait - 1);
    expect(calls()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls()).toBe(2);
    scope.dispose();
  });

  test('an event the window cannot apply is reported and the feed goes on', async () => {
    const { scripted, ctx, scope } = feedLoop(0);
    vi.spyOn(ctx.host, 'refreshBalance').mockImplementation(() => {
      throw new Error('a handler bug');
    });
    scripted.on('feed', async (_id: string, _since: number, _wait: boolean, onEvent: (e: unknown) => void, signal: AbortSignal) => {
      onEvent({ seq: 1, kind: 'turn', status: 'completed' });
      onEvent({ seq: 2, kind: 'text', text: 'after' });
      return hanging(signal);
    });
    void runLiveFeed(ctx, scope, 'c1');
    await vi.advanceTimersByTimeAsync(0);
    expect(ctx.reports.crash).toHaveBeenCalledTimes(1);
    expect(ctx.store.get().conversations.items).toMatchObject([{ t: 'agent', text: 'after' }]);
    expect(ctx.book.lastSeq).toBe(2);
    scope.dispose();
  });

  test('events of a conversation left meanwhile are dropped, and the loop ends', async () => {
    const { scripted, ctx, scope, calls } = feedLoop(0);
    scripted.on('feed', async (_id: string, _since: number, _wait: boolean, onEvent: (e: unknown) => void) => {
      ctx.book.currentId = 'c2';
      onEvent({ seq: 1, kind: 'text', text: 'late' });
    });
    void runLiveFeed(ctx, scope, 'c1');
    await vi.advanceTimersByTimeAsync(5_000);
    expect(calls()).toBe(1);
    expect(ctx.store.get().conversations.items).toEqual([]);
    scope.dispose();
  });
});

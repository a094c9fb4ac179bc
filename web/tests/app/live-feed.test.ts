import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { runLiveFeed } from '../../src/app/steps/conversations';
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
    [0, [500, 1000, 2000, 4000, 8000, 16000, 30000, 30000]],
    [0.99, [995, 1990, 3980, 7960, 15920, 31840, 59700, 59700]],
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

  test('a normal end asks again at once from the last sequence number, and resets the pause', async () => {
    const { scripted, ctx, scope, calls } = feedLoop(0);
    let n = 0;
    scripted.on('feed', async (_id: string, since: number, wait: boolean, onEvent: (e: unknown) => void, signal: AbortSignal) => {
      n += 1;
      expect(wait).toBe(true);
      if (n === 1) throw new Error('broken stream');
      if (n === 2) throw new Error('broken stream');
      if (n === 3) {
        expect(since).toBe(0);
        onEvent({ seq: 7, kind: 'text', text: 'hi' });
        return;
      }
      if (n === 4) {
        expect(since).toBe(7);
        throw new Error('broken again');
      }
      return hanging(signal);
    });
    void runLiveFeed(ctx, scope, 'c1');
    await vi.advanceTimersByTimeAsync(500 + 1000);
    expect(calls()).toBe(4);
    expect(ctx.store.get().conversations.items).toMatchObject([{ t: 'agent', text: 'hi' }]);
    // The pause went back to 1 s after the normal end: the next wait is 0.5 s again.
    await vi.advanceTimersByTimeAsync(499);
    expect(calls()).toBe(4);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls()).toBe(5);
    expect(ctx.reports.crash).toHaveBeenCalledTimes(3);
    const inFlight = scripted.open();
    expect(inFlight).toHaveLength(1);
    scope.dispose();
    expect(inFlight[0]!.signal!.aborted).toBe(true);
    expect(scripted.open()).toHaveLength(0);
    expect(vi.getTimerCount()).toBe(0);
  });

  test('events of a conversation left meanwhile are dropped, and the loop ends', async () => {
    const { scripted, ctx, scope, calls } = feedLoop(0);
    scripted.on('feed', async (_id: string, _since: number, _wait: boolean, onEvent: (e: unknown) => void) => {
      ctx.book.currentId = 'c2';
      onEvent({ seq: 1, kind: 'text', text: 'late' });
    });
    await runLiveFeed(ctx, scope, 'c1');
    expect(calls()).toBe(1);
    expect(ctx.store.get().conversations.items).toEqual([]);
  });
});

// The client against a service that misbehaves: answers that do not parse, answers cut short or
// trickled, requests never answered, and refusals that say when to come back.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { BAD_ANSWER, BAD_ANSWER_TEXT, CloudApiError, errorText, retryAfterMsOf, TIMED_OUT_TEXT } from '../../src/cloud/errors';
import { restoreCloudSession, signInTexts, startRobloxSignIn } from '../../src/signin/session';
import { timings } from '../../src/timings';
import type { DesktopShim } from '../shim';
import { cloud, freshPage, signedIn, until, page } from '../support/page';

const ports = () => ({ core: page().api.core, desktop: page().desktop });

const core = () => page().api.core;

let shim: DesktopShim;
beforeEach(async () => {
  shim = await freshPage();
});
afterEach(() => {
  vi.useRealTimers();
});

async function rejection(promise: Promise<unknown>): Promise<unknown> {
  return promise.then(
    () => {
      throw new Error('the request succeeded');
    },
    (error: unknown) => error,
  );
}

/** Until the fake cloud has received a request to the path. */
async function arrived(path: string): Promise<void> {
  await until(async () => (await cloud.state()).requests.some((r: { path: string }) => r.path.startsWith(path)), `${path} to arrive`);
}

describe('answers that do not parse are the service’s fault', () => {
  test.each([
    ['an HTML page', '<!doctype html><title>Gateway</title>', { 'Content-Type': 'text/html' }],
    ['an empty body', '', {}],
    ['half an object', '{"job": {"id": "j', { 'Content-Type': 'application/json' }],
  ])('a 200 with %s reads as the service’s fault, with its support code', async (_, body, headers) => {
    await signedIn();
    await cloud.inject({ path: '/v1/me', status: 200, body, headers });
    const error = await rejection(core().json('/v1/me'));
    expect(error).toBeInstanceOf(CloudApiError);
    expect(error).toMatchObject({ code: BAD_ANSWER, message: BAD_ANSWER_TEXT, status: 200 });
    expect((error as CloudApiError).requestId).toMatch(/^req_/);
    expect(errorText(error)).not.toMatch(/JSON|token|Unexpected/);
  });

  test('a status-only answer whose body is cut short still counts as done', async () => {
    await signedIn();
    await cloud.inject({ path: '/v1/jobs/j1/cancel', status: 200, body: { ok: true, padding: 'x'.repeat(64) }, cutAfterBytes: 5 });
    await expect(core().status('/v1/jobs/j1/cancel', { method: 'POST', body: '{}' })).resolves.toBeNull();
  });

  test('a JSON answer cut short fails, and never with a parser’s text', async () => {
    await signedIn();
    await cloud.inject({ path: '/v1/me', status: 200, body: { username: 'x'.repeat(64) }, cutAfterBytes: 10 });
    const error = await rejection(core().json('/v1/me'));
    expect(error).not.toBeInstanceOf(SyntaxError);
  });

  test.each([
    ['an HTML page', 200, '<!doctype html><p>hi</p>'],
    ['an answer that is a list', 200, '[1, 2]'],
    ['a gateway error', 502, '<html>Bad gateway</html>'],
  ])('restoring against %s says the service cannot be reached and keeps the token', async (_, status, body) => {
    const { token } = await cloud.user();
    shim.disk.token = token;
    await cloud.inject({ path: '/v1/me', status, body, headers: { 'Content-Type': 'text/html' } });
    await expect(restoreCloudSession(ports())).rejects.toThrow(new Error(signInTexts.unreachable));
    expect(shim.disk.token).toBe(token);
    expect(core().session.get()).toBeNull();
  });

  test('a sign-in start answered with HTML cannot start', async () => {
    await cloud.inject({ path: '/auth/desktop/start', status: 200, body: '<!doctype html>' });
    await expect(startRobloxSignIn(page().desktop)).rejects.toThrow(new Error(signInTexts.cannotStart));
  });
});

describe('refusals that say when to come back', () => {
  test.each([
    ['429 with seconds', 429, '120', 120_000],
    ['503 with seconds', 503, '7', 7_000],
    ['503 with nothing readable', 503, 'later', undefined],
  ])('%s carry the wait', async (_, status, header, ms) => {
    await signedIn();
    await cloud.inject({ path: '/v1/me', status, body: { error: 'busy' }, headers: { 'Retry-After': header } });
    expect(await rejection(core().json('/v1/me'))).toMatchObject({ status, retryAfterMs: ms });
  });

  test('the feed’s refusal carries it too', async () => {
    const { session } = await cloud.conversation();
    await signedIn();
    await cloud.inject({ path: `/v1/sessions/${session.id}/feed`, status: 429, body: { error: 'slow_down' }, headers: { 'Retry-After': '30' } });
    expect(await rejection(page().api.feed(session.id, 0, true, () => {}))).toMatchObject({ status: 429, retryAfterMs: 30_000 });
  });

  test.each([
    ['seconds', '90', 90_000],
    ['a date 40 s ahead', 'Sat, 02 Jan 2027 06:00:40 GMT', 40_000],
    ['a date gone by', 'Sat, 02 Jan 2027 05:59:00 GMT', 0],
    ['nothing', '', undefined],
    ['a negative number', '-5', undefined],
  ])('Retry-After as %s', (_, header, ms) => {
    expect(retryAfterMsOf(header, Date.parse('2027-01-02T06:00:00Z'))).toBe(ms);
  });
});

describe('every request has a bound', () => {
  test('a feed answered 204 is a read with no events', async () => {
    const { session } = await cloud.conversation();
    await signedIn();
    await cloud.inject({ path: `/v1/sessions/${session.id}/feed`, status: 204 });
    const events: unknown[] = [];
    await page().api.feed(session.id, 0, true, (e) => events.push(e));
    expect(events).toEqual([]);
  });

  test('a request never answered ends at the usual limit, and says so in words', async () => {
    await signedIn();
    await cloud.inject({ path: '/v1/billing/balance', hang: true });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const ended = rejection(page().api.balance());
    await arrived('/v1/billing/balance');
    await vi.advanceTimersByTimeAsync(timings.requestLimitMs - 1);
    let settled = false;
    void ended.then(() => (settled = true));
    await Promise.resolve();
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    const error = await ended;
    expect(error).toMatchObject({ name: 'TimeoutError' });
    expect(errorText(error)).toBe(TIMED_OUT_TEXT);
  });

  test('a send is bound by its stall, not by a total: an answer that keeps moving arrives whole', async () => {
    await signedIn();
    await cloud.inject({ path: '/v1/me', status: 200, body: { a: 1 }, trickleMs: 120 });
    // Seven bytes at 120 ms each: longer than the stall allowed, never still for that long.
    await expect(core().json('/v1/me', { stallMs: 400 })).resolves.toEqual({ a: 1 });
  });

  test('a send that nothing moves on ends at its stall limit', async () => {
    const { session } = await cloud.conversation();
    await signedIn();
    await cloud.inject({ method: 'POST', path: `/v1/sessions/${session.id}/messages`, hang: true });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const ended = rejection(page().api.send(session.id, 'hello', 'a'.repeat(32)));
    await arrived(`/v1/sessions/${session.id}/messages`);
    await vi.advanceTimersByTimeAsync(timings.sendStallMs);
    expect(await ended).toMatchObject({ name: 'TimeoutError' });
  });

  test('an upload waits for its body to leave before its stall counts', async () => {
    const { session } = await cloud.conversation();
    await signedIn();
    await cloud.inject({ method: 'POST', path: `/v1/sessions/${session.id}/attachments`, hang: true });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const file = new File([new Uint8Array(4 * 1024 * 1024)], 'clip.mp4', { type: 'video/mp4' });
    const ended = rejection(page().api.upload(session.id, file));
    await arrived(`/v1/sessions/${session.id}/attachments`);
    let settled = false;
    void ended.then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(timings.sendStallMs);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(4 * 1024 * timings.uploadMsPerKiB);
    expect(await ended).toMatchObject({ name: 'TimeoutError' });
  });

  test('a sign-in start never answered ends, and says it cannot start', async () => {
    await cloud.inject({ path: '/auth/desktop/start', hang: true });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const ended = rejection(startRobloxSignIn(page().desktop));
    await arrived('/auth/desktop/start');
    await vi.advanceTimersByTimeAsync(timings.requestLimitMs);
    expect(await ended).toEqual(new Error(signInTexts.cannotStart));
  });

  test('a restore whose check is never answered ends, and says the service cannot be reached', async () => {
    const { token } = await cloud.user();
    shim.disk.token = token;
    await cloud.inject({ path: '/v1/me', hang: true });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const ended = rejection(restoreCloudSession(ports()));
    await arrived('/v1/me');
    await vi.advanceTimersByTimeAsync(timings.requestLimitMs);
    expect(await ended).toEqual(new Error(signInTexts.unreachable));
    expect(shim.disk.token).toBe(token);
  });

  test('an opening feed that trickles ends at its limit with the events that came', async () => {
    const { session } = await cloud.conversation();
    await signedIn();
    await cloud.feed(session.id, [
      { kind: 'user', text: 'hi' },
      { kind: 'text', text: 'x'.repeat(200) },
    ]);
    // The first chunk holds the first line; the next would come long after the limit.
    await cloud.config({ feedChunkBytes: 40, feedTrickleMs: 10 * timings.openingFeedLimitMs });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const events: unknown[] = [];
    const ended = rejection(page().api.feed(session.id, 0, false, (e) => events.push(e)));
    await arrived(`/v1/sessions/${session.id}/feed`);
    await until(() => events.length === 1, 'the first event');
    await vi.advanceTimersByTimeAsync(timings.openingFeedLimitMs);
    expect(await ended).toMatchObject({ name: 'TimeoutError' });
    expect(events).toMatchObject([{ kind: 'user', seq: 1 }]);
  });
});

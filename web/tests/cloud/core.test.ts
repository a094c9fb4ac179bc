import { beforeEach, describe, expect, test, vi } from 'vitest';
import { SIGN_IN_FIRST } from '../../src/cloud/core';
import { createCloudApi } from '../../src/cloud/api';
import { CloudApiError } from '../../src/cloud/errors';
import { withTimeout } from '../../src/cloud/timeout';
import type { DesktopShim } from '../shim';
import { cloud, freshPage, signedIn, timedOutRequest, until, page } from '../support/page';

const core = () => page().api.core;

let shim: DesktopShim;
beforeEach(async () => {
  shim = await freshPage({ version: '1.2.3' });
});

describe('a request', () => {
  test('without a token nothing is sent', async () => {
    await expect(core().fetch('/v1/me')).rejects.toThrow(SIGN_IN_FIRST);
    expect((await cloud.state()).requests).toEqual([]);
  });

  test('sends the token, the client and a JSON content type; the caller’s own type wins', async () => {
    const { token } = await signedIn();
    await core().json('/v1/me');
    await core().json('/v1/billing/promo', { method: 'POST', body: JSON.stringify({ code: 'WELCOME' }) });
    await core().fetch('/v1/client-events', { method: 'POST', body: '{}', headers: { 'Content-Type': 'text/plain' } });
    const [me, promo, events] = (await cloud.state()).requests;
    expect(me.headers).toEqual({ authorization: `Bearer ${token}`, 'content-type': null, 'x-builder-client': 'linux 1.2.3' });
    expect(promo.headers['content-type']).toBe('application/json');
    expect(events.headers['content-type']).toBe('text/plain');
  });

  test('the client version is "unknown" when the app plugin fails', async () => {
    shim.fail['plugin:app|version'] = 'no app plugin';
    await signedIn();
    await core().json('/v1/me');
    expect((await cloud.state()).requests[0].headers['x-builder-client']).toBe('linux unknown');
  });

  test('follows the service clock from every answer, refused ones too', async () => {
    await signedIn();
    await cloud.config({ clockOffsetSeconds: 3600 });
    await core().fetch('/v1/nothing-here');
    expect(core().clock.offset()).toBeGreaterThan(3599);
    expect(core().clock.offset()).toBeLessThan(3602);
    expect(core().clock.now() - Date.now() / 1000).toBeCloseTo(core().clock.offset(), 3);
  });

  test('an unparsable Date header leaves the offset alone', async () => {
    await signedIn();
    await cloud.config({ clockOffsetSeconds: 120 });
    await core().fetch('/v1/me');
    const before = core().clock.offset();
    await cloud.inject({ path: '/v1/me', status: 200, body: {}, headers: { Date: 'not a date' } });
    await core().fetch('/v1/me');
    expect(core().clock.offset()).toBe(before);
  });

  test('tells the failure reporter of refusals and of requests without an answer', async () => {
    const reported: [string, string, unknown][] = [];
    core().setRequestFailureReporter((method, path, outcome) => reported.push([method, path, outcome]));
    await signedIn();
    await core().fetch('/v1/me');
    await cloud.inject({ path: '/v1/billing/balance', status: 503, body: { error: 'down' } });
    const refused = await core().fetch('/v1/billing/balance');
    expect(await timedOutRequest((signal) => core().fetch('/v1/me', { signal }), '/v1/me')).toMatchObject({
      name: 'TimeoutError',
    });
    expect(reported.map(([m, p]) => `${m} ${p}`)).toEqual(['GET /v1/billing/balance', 'GET /v1/me']);
    expect(reported[0]![2]).toBe(refused);
    expect((reported[1]![2] as Error).name).toBe('TimeoutError');
  });
});

describe('the 401 rule', () => {
  test('a 401 for the current token drops it from memory and disk and runs the handler once', async () => {
    const { token } = await signedIn();
    shim.disk.token = token;
    const expired = vi.fn();
    core().setSessionExpiredHandler(expired);
    await cloud.revoke(token);
    const results = await Promise.allSettled([core().json('/v1/me'), core().json('/v1/billing/balance')]);
    expect(results.map((r) => r.status)).toEqual(['rejected', 'rejected']);
    const error = (results[0] as PromiseRejectedResult).reason;
    expect(error).toBeInstanceOf(CloudApiError);
    expect(error).toMatchObject({ status: 401, code: 'unauthorized' });
    expect(core().session.get()).toBeNull();
    expect(shim.disk.token).toBeNull();
    expect(expired).toHaveBeenCalledTimes(1);
  });

  test('a 401 for a token replaced meanwhile changes nothing', async () => {
    const old = await signedIn();
    await cloud.revoke(old.token);
    await cloud.inject({ path: '/v1/me', gate: 'late' });
    const expired = vi.fn();
    core().setSessionExpiredHandler(expired);
    const late = core().json('/v1/me');
    await until(async () => (await cloud.held('late')) === 1, 'the request to be held');
    const fresh = await cloud.user();
    core().session.set(fresh.token);
    shim.disk.token = fresh.token;
    await cloud.release('late');
    await expect(late).rejects.toMatchObject({ status: 401 });
    expect(core().session.get()).toBe(fresh.token);
    expect(shim.disk.token).toBe(fresh.token);
    expect(shim.callsOf('cloud_session_clear')).toEqual([]);
    expect(expired).not.toHaveBeenCalled();
  });
});

describe('two clients', () => {
  test('share no session, clock, identity or expiry: a 401 of one leaves the other signed in', async () => {
    const first = core();
    const second = createCloudApi(page().desktop).core;
    const ana = await signedIn();
    await expect(second.fetch('/v1/me')).rejects.toThrow(SIGN_IN_FIRST);
    expect((await cloud.state()).requests).toEqual([]);

    const ben = await cloud.user();
    second.session.set(ben.token);
    await cloud.config({ clockOffsetSeconds: 3600 });
    await first.fetch('/v1/me');
    expect(first.clock.offset()).toBeGreaterThan(3599);
    expect(second.clock.offset()).toBe(0);
    // Each client asks the desktop side for its own identity, once.
    await second.fetch('/v1/me');
    await first.fetch('/v1/me');
    expect(shim.callsOf('plugin:app|version')).toHaveLength(2);

    const firstExpired = vi.fn();
    const secondExpired = vi.fn();
    first.setSessionExpiredHandler(firstExpired);
    second.setSessionExpiredHandler(secondExpired);
    await cloud.revoke(ana.token);
    await expect(first.json('/v1/me')).rejects.toMatchObject({ status: 401 });
    expect(first.session.get()).toBeNull();
    expect(second.session.get()).toBe(ben.token);
    expect(firstExpired).toHaveBeenCalledTimes(1);
    expect(secondExpired).not.toHaveBeenCalled();
  });
});

describe('status-only answers', () => {
  test.each([
    ['204 without a body', { status: 204 }, null],
    ['200 with an empty body', { status: 200, body: '' }, null],
    ['200 with JSON', { status: 200, body: { ok: true } }, { ok: true }],
  ])('%s is success', async (_name, rule, expected) => {
    await signedIn();
    await cloud.inject({ path: '/v1/connectors/studio/heartbeat', ...rule });
    expect(await core().status('/v1/connectors/studio/heartbeat', { method: 'POST', body: '{}' })).toEqual(expected);
  });

  test('a refusal is still an error', async () => {
    await signedIn();
    await cloud.inject({ path: '/v1/jobs/j1/cancel', status: 409, body: { error: 'session_busy' } });
    await expect(core().status('/v1/jobs/j1/cancel', { method: 'POST', body: '{}' })).rejects.toMatchObject({
      status: 409,
      message: 'Wait for the current reply to finish before changing the Studio.',
    });
  });
});

describe('withTimeout', () => {
  test('no parent and no limit gives no signal', () => {
    const limit = withTimeout();
    expect(limit.signal).toBeUndefined();
    limit.release();
  });

  test('a parent without a limit is handed back as it is', () => {
    const parent = new AbortController();
    expect(withTimeout(parent.signal).signal).toBe(parent.signal);
  });

  test('an aborted parent aborts at once with its reason', () => {
    const parent = new AbortController();
    parent.abort('gone');
    const limit = withTimeout(parent.signal, 1000);
    expect(limit.signal?.aborted).toBe(true);
    expect(limit.signal?.reason).toBe('gone');
  });

  test('the limit aborts with a TimeoutError; release stops the timer and the listening', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    try {
      const timed = withTimeout(undefined, 500);
      vi.advanceTimersByTime(499);
      expect(timed.signal?.aborted).toBe(false);
      vi.advanceTimersByTime(1);
      expect(timed.signal?.reason).toMatchObject({ name: 'TimeoutError', message: 'The operation timed out.' });

      const parent = new AbortController();
      const released = withTimeout(parent.signal, 500);
      released.release();
      vi.advanceTimersByTime(1000);
      parent.abort('late');
      expect(released.signal?.aborted).toBe(false);

      const followed = withTimeout(parent.signal.aborted ? new AbortController().signal : parent.signal, 500);
      expect(followed.signal?.aborted).toBe(false);
    } finally {
      vi.useRealTimers();
    }
  });

  test('a live parent’s abort passes through with its reason', () => {
    const parent = new AbortController();
    const limit = withTimeout(parent.signal, 10_000);
    parent.abort('stop');
    expect(limit.signal?.reason).toBe('stop');
  });
});

import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { PENDING_KEY, readPendingSignIn } from '../../src/signin/pending';
import { base64Url, newVerifier, pkceChallenge } from '../../src/signin/pkce';
import { completeRobloxSignIn, restoreCloudSession, signInTexts, signOut, startRobloxSignIn } from '../../src/signin/session';
import type { DesktopShim } from '../shim';
import { cloud, freshPage, until, page } from '../support/page';

const ports = () => ({ core: page().api.core, desktop: page().desktop });

const core = () => page().api.core;

const DEVICE = '3f2a9c1e-4b5d-4e6f-8a7b-9c0d1e2f3a4b';
const HW = 'cd'.repeat(32);

let shim: DesktopShim;
beforeEach(async () => {
  shim = await freshPage({ disk: { deviceId: DEVICE }, hwId: HW });
});
afterEach(() => {
  vi.useRealTimers();
});

/** Starts a sign-in and plays the user's consent at Roblox: gives the callback link. */
async function consent(user: Record<string, unknown> = {}): Promise<string> {
  await startRobloxSignIn(page().desktop);
  return (await cloud.authorize({ user })).callback;
}

describe('PKCE', () => {
  test('base64Url has no padding and the URL-safe alphabet', () => {
    expect(base64Url(new Uint8Array([0xfb, 0xff, 0xfe]))).toBe('-__-');
    expect(base64Url(new Uint8Array([1]))).toBe('AQ');
  });

  test('the verifier is 64 characters; the challenge is the RFC 7636 S256 value', async () => {
    expect(newVerifier()).toMatch(/^[A-Za-z0-9_-]{64}$/);
    expect(newVerifier()).not.toBe(newVerifier());
    // RFC 7636, appendix B.
    expect(await pkceChallenge('dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk')).toBe('E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM');
  });
});

describe('startRobloxSignIn', () => {
  test('sends the challenge, stores the pending sign-in and opens Roblox', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(1_000_000);
    await startRobloxSignIn(page().desktop);
    const pending = readPendingSignIn()!;
    expect(pending.expiresAt).toBe(1_600_000);
    expect(pending.verifier).toMatch(/^[A-Za-z0-9_-]{64}$/);
    const [start] = (await cloud.state()).requests;
    expect(start.path).toBe('/auth/desktop/start');
    expect(JSON.parse(start.body)).toEqual({ challenge: await pkceChallenge(pending.verifier) });
    expect(start.headers.authorization).toBeNull();
    const [open] = shim.callsOf('plugin:opener|open_url');
    const url = new URL(open!.args.url);
    expect(url.origin + url.pathname).toBe('https://apis.roblox.com/oauth/v1/authorize');
    expect(url.searchParams.get('state')).toBe(pending.state);
  });

  test.each([
    [503, signInTexts.notConfigured],
    [500, signInTexts.cannotStart],
    [400, signInTexts.cannotStart],
  ])('a start refused with %i', async (status, text) => {
    await cloud.inject({ path: '/auth/desktop/start', status, body: { error: 'x' } });
    await expect(startRobloxSignIn(page().desktop)).rejects.toThrow(text);
  });

  test.each([
    ['another origin', 'https://evil.example/oauth/v1/authorize?state=S&redirect_uri=robloxdev%3A%2F%2Foauth%2Fcallback'],
    ['http', 'http://apis.roblox.com/oauth/v1/authorize?state=S&redirect_uri=robloxdev%3A%2F%2Foauth%2Fcallback'],
    ['another path', 'https://apis.roblox.com/oauth/v2/authorize?state=S&redirect_uri=robloxdev%3A%2F%2Foauth%2Fcallback'],
    ['another state', 'https://apis.roblox.com/oauth/v1/authorize?state=T&redirect_uri=robloxdev%3A%2F%2Foauth%2Fcallback'],
    ['a redirect one character off', 'https://apis.roblox.com/oauth/v1/authorize?state=S&redirect_uri=robloxdev%3A%2F%2Foauth%2Fcallbacks'],
    ['no redirect', 'https://apis.roblox.com/oauth/v1/authorize?state=S'],
  ])('an authorization URL with %s is refused; nothing is stored or opened', async (_name, authorize_url) => {
    await cloud.inject({ path: '/auth/desktop/start', status: 200, body: { authorize_url, state: 'S' } });
    await expect(startRobloxSignIn(page().desktop)).rejects.toThrow(signInTexts.badAuthorizeUrl);
    expect(localStorage.getItem(PENDING_KEY)).toBeNull();
    expect(shim.callsOf('plugin:opener|open_url')).toEqual([]);
  });
});

describe('completeRobloxSignIn', () => {
  test('exchanges the code with the verifier, keeps the token in memory and on disk', async () => {
    const callback = await consent({ username: 'ada', roblox_uploads: false });
    const user = await completeRobloxSignIn(ports(), callback);
    expect(user).toMatchObject({ username: 'ada', roblox_uploads: false });
    const token = core().session.get()!;
    expect(token).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(shim.disk.token).toBe(token);
    expect(localStorage.getItem(PENDING_KEY)).toBeNull();
    expect(Object.values(localStorage).join()).not.toContain(token);
    const [completion] = (await cloud.state()).completions;
    expect(completion).toMatchObject({ device: DEVICE, hw_id: HW, verifier: expect.any(String) });
  });

  test('without device ids the body has no device and no hw_id', async () => {
    shim = await freshPage({ fail: { device_id: 'no' }, hwId: null });
    await completeRobloxSignIn(ports(), await consent());
    const [completion] = (await cloud.state()).completions;
    expect(Object.keys(completion).sort()).toEqual(['code', 'state', 'verifier']);
  });

  test('a failed save keeps the session for this run', async () => {
    shim.fail.cloud_session_save = 'Could not save the cloud session';
    await expect(completeRobloxSignIn(ports(), await consent())).resolves.toBeTruthy();
    expect(core().session.get()).not.toBeNull();
  });

  test.each([
    ['another path', (u: URL) => (u.pathname = '/other'), signInTexts.badCallback],
    ['another host', (u: URL) => (u.host = 'oauth2'), signInTexts.badCallback],
    ['a wrong state', (u: URL) => u.searchParams.set('state', 'forged'), signInTexts.cancelled],
    ['no state', (u: URL) => u.searchParams.delete('state'), signInTexts.cancelled],
    ['no code', (u: URL) => u.searchParams.delete('code'), signInTexts.cancelled],
    ['an error parameter', (u: URL) => u.searchParams.set('error', 'access_denied'), signInTexts.cancelled],
  ])('a callback with %s fails and sends nothing', async (_name, change, text) => {
    const url = new URL(await consent());
    change(url);
    await expect(completeRobloxSignIn(ports(), url.href)).rejects.toThrow(text);
    expect((await cloud.state()).completions).toEqual([]);
    expect(core().session.get()).toBeNull();
  });

  test('the pending sign-in lasts exactly 600,000 ms', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(5_000_000);
    const callback = await consent();
    const pending = localStorage.getItem(PENDING_KEY);

    vi.setSystemTime(5_600_001);
    await expect(completeRobloxSignIn(ports(), callback)).rejects.toThrow(signInTexts.cancelled);
    expect((await cloud.state()).completions).toEqual([]);

    vi.setSystemTime(5_600_000);
    localStorage.setItem(PENDING_KEY, pending!);
    await expect(completeRobloxSignIn(ports(), callback)).resolves.toBeTruthy();
  });

  test.each([
    ['not JSON', 'nope'],
    ['a missing member', JSON.stringify({ state: 's', verifier: 'v' })],
    ['a text expiry', JSON.stringify({ state: 's', verifier: 'v', expiresAt: '9999999999999' })],
  ])('a pending entry with %s reads as none', (_name, raw) => {
    localStorage.setItem(PENDING_KEY, raw);
    expect(readPendingSignIn()).toBeNull();
  });

  test('a wrong verifier is refused by the service; the pending entry stays', async () => {
    const callback = await consent();
    const pending = JSON.parse(localStorage.getItem(PENDING_KEY)!);
    localStorage.setItem(PENDING_KEY, JSON.stringify({ ...pending, verifier: newVerifier() }));
    await expect(completeRobloxSignIn(ports(), callback)).rejects.toThrow(signInTexts.notCompleted);
    expect(localStorage.getItem(PENDING_KEY)).not.toBeNull();
  });

  test('the same callback cannot complete twice', async () => {
    const callback = await consent();
    await completeRobloxSignIn(ports(), callback);
    await expect(completeRobloxSignIn(ports(), callback)).rejects.toThrow(signInTexts.cancelled);
  });

  test.each([
    ['no token', { user_id: 'u1' }],
    ['no user id', { session_token: 'x'.repeat(43) }],
    ['a token the service refuses', { user_id: 'u1', session_token: 'y'.repeat(43) }],
  ])('a completion with %s gives "Missing cloud session"', async (_name, body) => {
    const callback = await consent();
    await cloud.inject({ path: '/auth/desktop/complete', status: 200, body });
    await expect(completeRobloxSignIn(ports(), callback)).rejects.toThrow(signInTexts.missingSession);
    expect(core().session.get()).toBeNull();
  });

  test('a completion whose check meets another error cannot reach the service', async () => {
    const callback = await consent();
    await cloud.inject({ path: '/v1/me', status: 502, body: { error: 'x' } });
    await expect(completeRobloxSignIn(ports(), callback)).rejects.toThrow(signInTexts.unreachable);
  });
});

describe('restoreCloudSession', () => {
  test('a saved token the service accepts is used', async () => {
    const { token, user } = await cloud.user({ username: 'bob' });
    shim.disk.token = token;
    expect(await restoreCloudSession(ports())).toEqual(user);
    expect(core().session.get()).toBe(token);
    const [me] = (await cloud.state()).requests;
    expect(me.headers).toEqual({ authorization: `Bearer ${token}`, 'content-type': null, 'x-builder-client': null });
  });

  test('nothing saved gives null', async () => {
    expect(await restoreCloudSession(ports())).toBeNull();
    expect((await cloud.state()).requests).toEqual([]);
  });

  test('a token of the wrong form is cleared without asking the service', async () => {
    shim.disk.token = 'a'.repeat(42);
    expect(await restoreCloudSession(ports())).toBeNull();
    expect(shim.disk.token).toBeNull();
    expect((await cloud.state()).requests).toEqual([]);
  });

  test('a token refused with 401 is cleared', async () => {
    shim.disk.token = 'b'.repeat(43);
    expect(await restoreCloudSession(ports())).toBeNull();
    expect(shim.disk.token).toBeNull();
  });

  test('an unreachable service keeps the token on disk', async () => {
    const { token } = await cloud.user();
    shim.disk.token = token;
    await cloud.inject({ path: '/v1/me', status: 503, body: { error: 'down' } });
    await expect(restoreCloudSession(ports())).rejects.toThrow(signInTexts.unreachable);
    expect(shim.disk.token).toBe(token);
    expect(core().session.get()).toBeNull();
  });

  test('a sign-in completed during a slow restore wins: its token stays in memory and on disk', async () => {
    shim.disk.token = 'c'.repeat(43); // refused once checked
    await cloud.inject({ path: '/v1/me', gate: 'restore' });
    const restoring = restoreCloudSession(ports());
    await until(async () => (await cloud.held('restore')) === 1, 'the restore check to be held');
    const callback = await consent();
    await completeRobloxSignIn(ports(), callback);
    const token = core().session.get();
    await cloud.release('restore');
    expect(await restoring).toBeNull();
    expect(core().session.get()).toBe(token);
    expect(shim.disk.token).toBe(token);
  });
});

describe('signOut', () => {
  test('ends the session at the service, in memory and on disk', async () => {
    const { token } = await cloud.user();
    core().session.set(token);
    shim.disk.token = token;
    await signOut(ports());
    expect(core().session.get()).toBeNull();
    expect(shim.disk.token).toBeNull();
    expect((await cloud.state()).logouts).toHaveLength(1);
  });

  test('a 401 means the session had ended: success', async () => {
    core().session.set('d'.repeat(43));
    await expect(signOut(ports())).resolves.toBeUndefined();
    expect(core().session.get()).toBeNull();
  });

  test('an unreachable service keeps the session', async () => {
    const { token } = await cloud.user();
    core().session.set(token);
    shim.disk.token = token;
    await cloud.inject({ path: '/v1/logout', status: 503, body: { error: 'down' } });
    await expect(signOut(ports())).rejects.toMatchObject({ status: 503 });
    expect(core().session.get()).toBe(token);
    expect(shim.disk.token).toBe(token);
  });
});

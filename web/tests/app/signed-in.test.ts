// The controller's steps after sign-in, against a scripted cloud client on fake timers.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { startController } from '../../src/app/controller';
import { resetSignedOut, setUser } from '../../src/app/steps/account';
import { openConversation, refreshConversations } from '../../src/conversation/conversations';
import { shortcutOf } from '../../src/app/steps/window';
import { deferred } from '../support/deferred';
import { freshPage } from '../support/page';
import { hanging, listedConversation, noUpdates, scriptedApi, testContext, type ScriptedApi } from './support';

let scripted: ScriptedApi;
beforeEach(async () => {
  await freshPage();
  vi.useFakeTimers();
  scripted = scriptedApi();
});
afterEach(() => vi.useRealTimers());

function started(random = 0.5) {
  const ctx = testContext(scripted, { random: () => random });
  const stop = startController(ctx, { updater: noUpdates });
  return { ctx, stop };
}

/** Started, then signed in as the user; the steps that follow sign-in have begun. */
async function signedIn(user: Record<string, unknown> = { username: 'u' }, random = 0.5) {
  const run = started(random);
  setUser(run.ctx, user);
  await vi.advanceTimersByTimeAsync(0);
  return run;
}

const count = (name: string) => scripted.requests.filter((r) => r.name === name).length;

describe('after sign-in', () => {
  test('the list loads, then the stored conversation opens; the balance comes beside it', async () => {
    localStorage.setItem('sid', 'b');
    scripted.on('conversations', async () => [listedConversation('a'), listedConversation('b')]);
    const { ctx, stop } = await signedIn({ username: 'u', roblox_uploads: false, roblox_user_id: 42 });
    expect(ctx.store.get().account).toMatchObject({ uploads: false, robloxUserId: '42' });
    expect(ctx.store.get().conversations.openId).toBe('b');
    expect(count('balance')).toBe(1);
    expect(ctx.store.get().credits.balance).toEqual({ available_units: 100 });
    stop();
  });

  test('an opening starts one live feed once it has loaded, from the last sequence number', async () => {
    localStorage.setItem('sid', 'a');
    scripted.on('conversations', async () => [listedConversation('a')]);
    scripted.on('feed', (_id: string, _since: number, wait: boolean, onEvent: (e: unknown) => void, signal?: AbortSignal) => {
      if (wait) return hanging(signal);
      onEvent({ seq: 12, kind: 'text', text: 'hello' });
      return Promise.resolve();
    });
    const { stop } = await signedIn();
    const feeds = scripted.requests.filter((r) => r.name === 'feed');
    expect(feeds.map((r) => [r.args[1], r.args[2]])).toEqual([
      [0, false],
      [12, true],
    ]);
    expect(feeds[1]!.signal!.aborted).toBe(false);
    stop();
    expect(feeds[1]!.signal!.aborted).toBe(true);
  });

  test('a stored conversation that is no longer listed is not opened', async () => {
    localStorage.setItem('sid', 'gone');
    scripted.on('conversations', async () => [listedConversation('a')]);
    const { ctx, stop } = await signedIn();
    expect(ctx.store.get().conversations.openId).toBeNull();
    expect(localStorage.getItem('sid')).toBeNull();
    expect(count('feed')).toBe(0);
    stop();
  });

  test('when the list cannot be loaded, no conversation opens, `sid` is removed and the window is offline', async () => {
    localStorage.setItem('sid', 'a');
    localStorage.setItem('draft:a', 'kept');
    scripted.on('conversations', async () => {
      throw new TypeError('Failed to fetch');
    });
    const { ctx, stop } = await signedIn({ username: 'u' }, 0);
    expect(localStorage.getItem('sid')).toBeNull();
    expect(localStorage.getItem('draft:a')).toBe('kept');
    expect(count('feed')).toBe(0);
    expect(ctx.store.get().conversations).toMatchObject({ offline: true, openId: null });

    // The offline retry: after 15-30 s (15 s with this random), again after each failure.
    await vi.advanceTimersByTimeAsync(14_999);
    expect(count('conversations')).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(count('conversations')).toBe(2);
    scripted.on('conversations', async () => [listedConversation('a')]);
    await vi.advanceTimersByTimeAsync(15_000);
    expect(count('conversations')).toBe(3);
    expect(ctx.store.get().conversations.offline).toBe(false);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(count('conversations')).toBe(3);
    stop();
  });

  test('a failed opening is opened again when the offline retry loads the list', async () => {
    localStorage.setItem('sid', 'a');
    scripted.on('conversations', async () => [listedConversation('a')]);
    let feedUp = false;
    scripted.on('feed', (_id: string, _since: number, wait: boolean, onEvent: (e: unknown) => void, signal?: AbortSignal) => {
      if (wait) return hanging(signal);
      if (!feedUp) return Promise.reject(new TypeError('Failed to fetch'));
      onEvent({ seq: 1, kind: 'text', text: 'back again' });
      return Promise.resolve();
    });
    const { ctx, stop } = await signedIn({ username: 'u' }, 1 - Number.EPSILON);
    expect(ctx.store.get().conversations).toMatchObject({ openId: 'a', offline: true, items: [] });
    feedUp = true;
    // The retry waits up to 30 s with this random.
    await vi.advanceTimersByTimeAsync(29_990);
    expect(count('conversations')).toBe(1);
    await vi.advanceTimersByTimeAsync(10);
    expect(count('conversations')).toBe(2);
    expect(ctx.store.get().conversations).toMatchObject({ openId: 'a', offline: false, loading: false, items: [{ text: 'back again' }] });
    expect(ctx.book.lastOpenFailed).toBe(false);
    stop();
  });

  test('a quiet refresh that fails is tried once more after 1.5 s before the window goes offline', async () => {
    const { ctx, stop } = await signedIn();
    scripted.on('conversations', async () => {
      throw new Error('down');
    });
    const result = refreshConversations(ctx, true);
    await vi.advanceTimersByTimeAsync(0);
    expect(ctx.store.get().conversations.offline).toBe(false);
    await vi.advanceTimersByTimeAsync(1_500);
    expect(await result).toBeUndefined();
    expect(ctx.store.get().conversations.offline).toBe(true);
    expect(count('conversations')).toBe(3);
    stop();
  });

  test('window focus refreshes the list quietly, the balance and the account', async () => {
    const { ctx, stop } = await signedIn({ username: 'u', roblox_uploads: true });
    scripted.on('me', async () => ({ roblox_uploads: false, roblox_user_id: '7' }));
    window.dispatchEvent(new Event('focus'));
    await vi.advanceTimersByTimeAsync(0);
    expect([count('conversations'), count('balance'), count('me')]).toEqual([2, 2, 1]);
    expect(ctx.store.get().account).toMatchObject({ uploads: false, robloxUserId: '7' });
    stop();
    window.dispatchEvent(new Event('focus'));
    expect(count('me')).toBe(1);
  });

  test('while another conversation works the list is refreshed every 20 s', async () => {
    scripted.on('conversations', async () => [listedConversation('a'), listedConversation('b', { working: true })]);
    localStorage.setItem('sid', 'a');
    const { stop } = await signedIn();
    expect(count('conversations')).toBe(1);
    await vi.advanceTimersByTimeAsync(20_000);
    expect(count('conversations')).toBe(2);
    scripted.on('conversations', async () => [listedConversation('a'), listedConversation('b')]);
    await vi.advanceTimersByTimeAsync(20_000);
    expect(count('conversations')).toBe(3);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(count('conversations')).toBe(3);
    stop();
  });

  test('while a reply runs the clock ticks every second and the balance every 30 s', async () => {
    const { ctx, stop } = await signedIn();
    const before = ctx.store.get().clock.now;
    ctx.store.patch('conversations', { runningJob: 'job-1' });
    await vi.advanceTimersByTimeAsync(30_000);
    expect(ctx.store.get().clock.now).toBeGreaterThan(before);
    expect(count('balance')).toBe(2);
    ctx.store.patch('conversations', { runningJob: null });
    const now = ctx.store.get().clock.now;
    await vi.advanceTimersByTimeAsync(60_000);
    expect(ctx.store.get().clock.now).toBe(now);
    expect(count('balance')).toBe(2);
    stop();
  });
});

describe('opening a conversation', () => {
  test('opening A and, before it loads, B shows B only; A’s late answers are dropped', async () => {
    const feedA = deferred<void>();
    scripted.on('feed', async (id: string, _since: number, wait: boolean, onEvent: (e: unknown) => void, signal?: AbortSignal) => {
      if (wait) return hanging(signal);
      if (id === 'A') {
        await feedA.promise;
        onEvent({ seq: 1, kind: 'text', text: 'from A' });
      } else {
        onEvent({ seq: 1, kind: 'text', text: 'from B' });
      }
    });
    scripted.on('studioTarget', async (id: string) => ({ studio_id: `place-${id}`, this_device: true }));
    const ctx = testContext(scripted);
    const a = openConversation(ctx, 'A');
    const b = openConversation(ctx, 'B');
    await b;
    expect(ctx.store.get().conversations.items).toMatchObject([{ text: 'from B' }]);
    feedA.resolve();
    await a;
    const s = ctx.store.get();
    expect(s.conversations.openId).toBe('B');
    expect(s.conversations.items).toMatchObject([{ text: 'from B' }]);
    expect(s.conversations.loading).toBe(false);
    expect(s.studio.chosenPlace).toBe('place-B');
    expect([...ctx.book.bindingCache]).toEqual([['B', 'place-B']]);
  });

  test.each([
    ['the place stored here', 'stored-place', { studio_id: 'their-place', this_device: false }, 'stored-place'],
    ['the place the service names', null, { studio_id: 'their-place', this_device: false }, 'their-place'],
    ['the place chosen before, with neither', null, null, 'earlier'],
  ])('a conversation bound on another device opens with %s', async (_what, stored, target, chosen) => {
    if (stored) localStorage.setItem('studio:c', stored);
    scripted.on('studioTarget', async () => target);
    const ctx = testContext(scripted);
    ctx.store.patch('studio', { chosenPlace: 'earlier' });
    ctx.book.bindingCache.set('c', 'old');
    await openConversation(ctx, 'c');
    expect(ctx.store.get().studio.chosenPlace).toBe(chosen);
    expect(ctx.book.bindingCache.has('c')).toBe(false);
  });

  test('the opening reads the feed, the turns, the screenshots and the ratings; a failed ratings list is empty', async () => {
    scripted.on('feed', async (_id: string, since: number, wait: boolean, onEvent: (e: unknown) => void) => {
      expect([since, wait]).toEqual([0, false]);
      onEvent({ seq: 3, kind: 'project', project: { name: 'castle_siege', status: 'active' } });
      onEvent({ seq: 4, kind: 'user', text: 'hello', job_id: 'j1' });
    });
    scripted.on('turns', async () => [
      { status: 'completed', job_id: 'j0' },
      { status: 'running', job_id: 'j1' },
    ]);
    const overview = { artifact_id: 'a1', kind: 'image', manifest_sha256: 'f00d' };
    scripted.on('images', async () => [{ label: 'Overview', ref: overview }, null, { label: 'No picture', ref: { artifact_id: 7 } }]);
    scripted.on('sessionFeedback', async () => {
      throw new Error('no feedback');
    });
    const ctx = testContext(scripted);
    localStorage.setItem('draft:c', 'half a thought');
    await openConversation(ctx, 'c');
    const c = ctx.store.get().conversations;
    expect(c).toMatchObject({ runningJob: 'j1', draft: 'half a thought', ratings: {}, project: { name: 'castle_siege' } });
    expect(c.screenshots).toEqual([{ label: 'Overview', ref: overview }]);
    expect(ctx.book.lastSeq).toBe(4);
    expect(localStorage.getItem('sid')).toBe('c');
  });

  test('an opening feed that comes too slowly opens with what came, and the live feed carries on after it', async () => {
    scripted.on('feed', async (_id: string, since: number, wait: boolean, onEvent: (e: unknown) => void, signal?: AbortSignal) => {
      if (wait) {
        expect(since).toBe(2);
        return hanging(signal);
      }
      onEvent({ seq: 1, kind: 'user', text: 'hello' });
      onEvent({ seq: 2, kind: 'text', text: 'Half a reply' });
      throw new DOMException('The operation timed out.', 'TimeoutError');
    });
    const { ctx, stop } = await signedIn();
    localStorage.setItem('sid', 'c');
    await openConversation(ctx, 'c');
    expect(ctx.store.get().conversations).toMatchObject({ loading: false, offline: false, items: [{ t: 'user' }, { t: 'agent', text: 'Half a reply' }] });
    expect(ctx.book.lastOpenFailed).toBe(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(scripted.open().filter((r) => r.name === 'feed')).toHaveLength(1);
    stop();
  });

  test('a failed opening turns offline with the support code, reported unless it is a network failure', async () => {
    const { CloudApiError } = await import('../../src/cloud/errors');
    scripted.on('feed', async () => {
      throw new CloudApiError('gone', 500, 'HTTP 500', '', 'req_9');
    });
    const ctx = testContext(scripted);
    await openConversation(ctx, 'c');
    expect(ctx.store.get().conversations).toMatchObject({ offline: true, offlineSupportCode: 'req_9', loading: false });
    expect(ctx.book.lastOpenFailed).toBe(true);
    expect(ctx.reports.crash).not.toHaveBeenCalled();
    scripted.on('feed', async () => {
      throw new RangeError('a bug');
    });
    await openConversation(ctx, 'c');
    expect(ctx.reports.crash).toHaveBeenCalledTimes(1);
  });
});

describe('teardown', () => {
  test('sign-out ends every timer, poll and listener of the user; stopping ends the rest', async () => {
    localStorage.setItem('sid', 'a');
    scripted.on('conversations', async () => [listedConversation('a'), listedConversation('b', { working: true })]);
    scripted.on('turns', async () => [{ status: 'running', job_id: 'j' }]);
    scripted.on('feed', async (_id: string, _s: number, wait: boolean, _e: unknown, signal?: AbortSignal) => (wait ? hanging(signal) : undefined));
    const { ctx, stop } = started();
    const baseline = vi.getTimerCount();
    setUser(ctx, { username: 'u' });
    await vi.advanceTimersByTimeAsync(0);
    expect(ctx.store.get().conversations.runningJob).toBe('j');
    expect(scripted.open().map((r) => r.name)).toContain('feed');
    expect(vi.getTimerCount()).toBeGreaterThan(baseline);
    const file = new File(['x'], 'sketch.png', { type: 'image/png' });
    ctx.store.patch('conversations', { pendingAttachments: [{ file, note: { name: 'sketch.png', content_type: 'image/png', bytes: 1 }, busy: false }] });
    ctx.store.patch('dialogs', { viewer: { src: 'blob:x', caption: 'Harbour' } });
    expect(ctx.store.get().credits.balance).toEqual({ available_units: 100 });

    resetSignedOut(ctx);
    await vi.advanceTimersByTimeAsync(0);
    expect(scripted.open()).toEqual([]);
    expect(vi.getTimerCount()).toBe(baseline);
    expect(ctx.signedIn()).toBeNull();
    const s = ctx.store.get();
    expect(s.account.user).toBeNull();
    expect(s.conversations).toMatchObject({ list: null, openId: null, items: [], pendingAttachments: [] });
    expect(s.dialogs.viewer).toBeNull();
    expect(s.credits.balance).toBeNull();
    expect(ctx.book.currentId).toBeNull();

    stop();
    expect(vi.getTimerCount()).toBe(0);
    expect(ctx.timers.pending()).toBe(0);
  });
});

describe('signing in again', () => {
  test('after sign-out, a sign-in that opens no conversation shows nothing of the one open before', async () => {
    localStorage.setItem('sid', 'a');
    scripted.on('conversations', async () => [listedConversation('a')]);
    scripted.on('feed', (_id: string, _since: number, wait: boolean, onEvent: (e: unknown) => void, signal?: AbortSignal) => {
      if (wait) return hanging(signal);
      onEvent({ seq: 1, kind: 'project', project: { name: 'castle_siege', status: 'active' } });
      onEvent({ seq: 2, kind: 'user', text: 'hello', job_id: 'j' });
      return Promise.resolve();
    });
    scripted.on('turns', async () => [{ status: 'running', job_id: 'j' }]);
    scripted.on('images', async () => [{ label: 'Overview', ref: { artifact_id: 'a1' } }]);
    const { ctx, stop } = await signedIn({ username: 'first' });
    ctx.store.patch('conversations', { draft: 'half a thought' });
    ctx.store.patch('dialogs', { aiReport: 'a reply of the first account' });
    expect(ctx.store.get().conversations).toMatchObject({ runningJob: 'j', project: { name: 'castle_siege' } });

    localStorage.setItem('draft:new', 'a new game');
    resetSignedOut(ctx);
    expect(localStorage.getItem('draft:a')).toBe('half a thought');
    expect(localStorage.getItem('draft:new')).toBe('a new game');
    expect(ctx.store.get().conversations.draft).toBe('a new game');

    scripted.on('conversations', async () => [listedConversation('b')]);
    setUser(ctx, { username: 'second' });
    await vi.advanceTimersByTimeAsync(0);
    const s = ctx.store.get();
    expect(s.conversations).toMatchObject({ openId: null, loading: false, project: null, screenshots: [], runningJob: null, draft: 'a new game' });
    expect(s.dialogs.aiReport).toBeNull();
    // No reply runs, so the clock does not tick.
    const now = s.clock.now;
    await vi.advanceTimersByTimeAsync(5_000);
    expect(ctx.store.get().clock.now).toBe(now);
    stop();
  });
});

describe('keyboard shortcuts', () => {
  const key = (init: KeyboardEventInit) => new KeyboardEvent('keydown', { cancelable: true, ...init });

  test.each([
    [{ key: 'n', ctrlKey: true }, 'new'],
    [{ key: 'n', metaKey: true }, 'new'],
    [{ key: ',', ctrlKey: true }, 'settings'],
    [{ key: 'N', ctrlKey: true, shiftKey: true }, null],
    [{ key: ',', ctrlKey: true, altKey: true }, null],
    [{ key: 'n', ctrlKey: true, altKey: true }, null],
    [{ key: 'n' }, null],
  ])('%o gives %s', (init, shortcut) => {
    expect(shortcutOf(key(init))).toBe(shortcut);
  });

  test('Ctrl+N opens none unless a send runs; Ctrl+comma opens settings on "general"; both suppress the default', async () => {
    const { ctx, stop } = started();
    // Signed out, the sign-in screen is the window: the stored conversation and settings stay.
    localStorage.setItem('sid', 'x');
    window.dispatchEvent(key({ key: 'n', ctrlKey: true }));
    window.dispatchEvent(key({ key: ',', ctrlKey: true }));
    expect(localStorage.getItem('sid')).toBe('x');
    expect(ctx.store.get().dialogs.settingsOpen).toBe(false);
    setUser(ctx, { username: 'u' });
    await vi.advanceTimersByTimeAsync(0);
    ctx.book.currentId = 'x';
    ctx.store.patch('conversations', { openId: 'x', sending: true });
    ctx.store.patch('layout', { overlay: 'sidebar' });
    const first = key({ key: 'n', ctrlKey: true });
    window.dispatchEvent(first);
    expect(first.defaultPrevented).toBe(true);
    expect(ctx.store.get().conversations.openId).toBe('x');
    ctx.store.patch('conversations', { sending: false });
    window.dispatchEvent(key({ key: 'n', ctrlKey: true }));
    expect(ctx.store.get().conversations.openId).toBeNull();
    expect(ctx.store.get().layout.overlay).toBeNull();
    ctx.store.patch('dialogs', { settingsPage: 'about' });
    const comma = key({ key: ',', metaKey: true });
    window.dispatchEvent(comma);
    expect(comma.defaultPrevented).toBe(true);
    expect(ctx.store.get().dialogs).toMatchObject({ settingsOpen: true, settingsPage: 'general' });
    const other = key({ key: 'N', ctrlKey: true, shiftKey: true });
    window.dispatchEvent(other);
    expect(other.defaultPrevented).toBe(false);
    stop();
  });
});

describe('live events and ratings', () => {
  test('a turn that ends fetches the balance, the list and the account again; out of credits opens the credits dialog', async () => {
    const { receiveLiveEvent } = await import('../../src/conversation/conversations');
    const { ctx, stop } = await signedIn();
    ctx.book.currentId = 'c';
    ctx.store.patch('conversations', { openId: 'c', runningJob: 'j1' });
    const before = [count('balance'), count('conversations'), count('me')];
    receiveLiveEvent(ctx, 'c', { seq: 5, kind: 'turn', status: 'failed', error: 'out_of_credits', job_id: 'j1' });
    await vi.advanceTimersByTimeAsync(0);
    expect([count('balance'), count('conversations'), count('me')]).toEqual(before.map((n) => n + 1));
    expect(ctx.store.get().conversations.runningJob).toBeNull();
    expect(ctx.store.get().dialogs.creditsOpen).toBe(true);
    receiveLiveEvent(ctx, 'other', { seq: 6, kind: 'text', text: 'not ours' });
    expect(ctx.book.lastSeq).toBe(5);
    stop();
  });

  test('a rating shows at once and is sent with the open conversation; a failure rejects and keeps it shown', async () => {
    const { rateReply } = await import('../../src/conversation/controller');
    const ctx = testContext(scripted);
    ctx.book.currentId = 'c';
    scripted.on('submitFeedback', async () => {
      throw new Error('Feedback is closed');
    });
    const sent = rateReply(ctx, { messageKey: 't1', turnId: 't1', rating: 'down', tags: ['too_slow'], excerpt: 'the reply' });
    expect(ctx.store.get().conversations.ratings).toEqual({ t1: { rating: 'down', tags: ['too_slow'], comment: '' } });
    await expect(sent).rejects.toThrow('Feedback is closed');
    expect(ctx.store.get().conversations.ratings.t1!.rating).toBe('down');
    const record = scripted.requests.find((r) => r.name === 'submitFeedback')!.args[0];
    expect(record).toMatchObject({ rating: 'down', sessionId: 'c', turnId: 't1', messageKey: 't1', excerpt: 'the reply' });
  });
});

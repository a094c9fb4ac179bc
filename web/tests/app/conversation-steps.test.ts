// The Studio and conversation steps on the controller, against a scripted cloud client on fake
// timers.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { CloudApiError } from '../../src/cloud/errors';
import { startController } from '../../src/app/controller';
import { threadBlocks } from '../../src/app/selectors';
import { resetSignedOut, setUser } from '../../src/app/steps/account';
import { openConversation } from '../../src/conversation/conversations';
import { addAttachments, placeholderOf, sendMessage, stopReply } from '../../src/conversation/controller';
import { configureStudioMcp, lookAgain, pickPlace, STUDIO_LIST_PERIOD_MS } from '../../src/studio-panel/controller';
import { freshPage } from '../support/page';
import { listedConversation, noUpdates, scriptedApi, testContext, type ScriptedApi } from './support';

const HARBOUR = { id: 'p1', name: 'Harbour Obby (placeId: 12345)' };
const KEEP = { id: 'p2', name: 'Castle Keep' };
let scripted: ScriptedApi;
beforeEach(async () => {
  await freshPage();
  vi.useFakeTimers();
  scripted = scriptedApi();
});
afterEach(() => vi.useRealTimers());

function started(user: Record<string, unknown> = { username: 'ana', roblox_user_id: '5' }) {
  const ctx = testContext(scripted);
  const toast = vi.fn();
  ctx.toast = toast;
  const stop = startController(ctx, { updater: noUpdates });
  setUser(ctx, user);
  return { ctx, stop, toast };
}

const calls = (name: string) => scripted.requests.filter((r) => r.name === name);
const settle = () => vi.advanceTimersByTimeAsync(0);

describe('the Studio place list', () => {
  test('at sign-in, then quietly every 10 s; sign-out stops it', async () => {
    scripted.on('studios', async () => ({ studios: [HARBOUR] }));
    const { ctx, stop } = started();
    await settle();
    expect(calls('studios').map((r) => r.args[0])).toEqual([false]);
    expect(ctx.store.get().studio).toMatchObject({ chosenPlace: 'p1', probed: true, probing: false });
    expect(ctx.book.studio.lastListingCount).toBe(1);
    await vi.advanceTimersByTimeAsync(STUDIO_LIST_PERIOD_MS * 2);
    expect(calls('studios')).toHaveLength(3);
    resetSignedOut(ctx);
    await vi.advanceTimersByTimeAsync(STUDIO_LIST_PERIOD_MS * 3);
    expect(calls('studios')).toHaveLength(3);
    stop();
  });

  test('"Look again" lists with reset and checks the login by hand; "0" tells Studio is signed out', async () => {
    scripted.on('studios', async () => ({ studios: [HARBOUR] }));
    scripted.on('studioAccount', async () => ({ userId: '0', username: null }));
    const { ctx, stop, toast } = started();
    await settle();
    toast.mockClear();
    lookAgain(ctx);
    await settle();
    expect(calls('studios').at(-1)!.args).toEqual([true]);
    expect(calls('studioAccount').at(-1)!.args).toEqual(['p1', '5']);
    expect(toast).toHaveBeenCalledWith('Roblox Studio is signed out. Sign into ana in Roblox Studio first.', 'error');
    expect(ctx.store.get().account.studioAccount).toEqual({ userId: '0', username: null });
    expect(ctx.store.get().studio.checkingLogin).toBe(false);
    stop();
  });

  test('silent login checks follow the chosen place; no place clears the Studio account', async () => {
    scripted.on('studios', async () => ({ studios: [HARBOUR, KEEP] }));
    scripted.on('studioAccount', async (id: string) => ({ userId: id === 'p1' ? '5' : '8', username: null }));
    const { ctx, stop, toast } = started();
    await settle();
    expect(calls('studioAccount')).toHaveLength(0);
    await pickPlace(ctx, HARBOUR);
    await settle();
    expect(calls('studioAccount').map((r) => r.args[0])).toEqual(['p1']);
    expect(ctx.store.get().account.studioAccount).toEqual({ userId: '5', username: null });
    ctx.store.patch('studio', { chosenPlace: null });
    await settle();
    expect(ctx.store.get().account.studioAccount).toBeNull();
    expect(toast).not.toHaveBeenCalled();
    stop();
  });

  test('a new conversation leaves a place in use by another working conversation for the only free one', async () => {
    scripted.on('studios', async () => ({ studios: [HARBOUR, KEEP] }));
    scripted.on('conversations', async () => [listedConversation('busy', { working: true, studio: 'p1', title: 'Castle siege' })]);
    localStorage.setItem('sid', 'none');
    const { ctx, stop } = started();
    ctx.store.patch('studio', { chosenPlace: 'p1' });
    await settle();
    expect(ctx.store.get().conversations.openId).toBeNull();
    expect(ctx.store.get().studio.chosenPlace).toBe('p2');
    stop();
  });

  test('saving pasted setup lists again with reset; its refusal reaches the paste box', async () => {
    scripted.on('studios', async () => ({ studios: [] }));
    scripted.on('configureStudioMcp', async (text: string) => {
      if (text !== 'ok') throw new Error('The pasted text names no StudioMCP program');
      return null;
    });
    const { ctx, stop } = started();
    await settle();
    await expect(configureStudioMcp(ctx, 'nope')).rejects.toThrow('The pasted text names no StudioMCP program');
    expect(calls('studios')).toHaveLength(1);
    await configureStudioMcp(ctx, 'ok');
    await settle();
    expect(calls('studios').at(-1)!.args).toEqual([true]);
    stop();
  });
});

describe('picking a place', () => {
  test('binds the open conversation, remembers it and says so; a failure keeps the choice', async () => {
    scripted.on('studios', async () => ({ studios: [HARBOUR, KEEP] }));
    scripted.on('conversations', async () => [listedConversation('c')]);
    scripted.on('bindStudio', async () => ({ studio_id: 'p2', this_device: true }));
    const { ctx, stop, toast } = started();
    await settle();
    await openConversation(ctx, 'c');
    await pickPlace(ctx, HARBOUR);
    expect(calls('bindStudio').at(-1)!.args).toEqual(['c', HARBOUR]);
    expect(localStorage.getItem('studio:c')).toBe('p1');
    expect(ctx.book.bindingCache.get('c')).toBe('p1');
    expect(ctx.store.get().conversations.items.at(-1)).toEqual({ t: 'note', text: 'Connected to Harbour Obby in Roblox Studio.', tone: 'success' });

    scripted.on('bindStudio', async () => {
      throw new CloudApiError("That Studio window is busy with another conversation's reply.", 409, 'studio_in_use', '', 'req_3');
    });
    await pickPlace(ctx, KEEP);
    expect(toast).toHaveBeenCalledWith("Could not connect to that place. That Studio window is busy with another conversation's reply.", 'error', 'req_3');
    expect(ctx.store.get().studio.chosenPlace).toBe('p1');
    expect(localStorage.getItem('studio:c')).toBe('p1');
    stop();
  });

  test('a bind that answers after another conversation opened leaves that one its place', async () => {
    scripted.on('studios', async () => ({ studios: [HARBOUR, KEEP] }));
    scripted.on('conversations', async () => [listedConversation('c'), listedConversation('d')]);
    scripted.on('studioTarget', async (id) => (id === 'd' ? { studio_id: 'p1', this_device: true } : null));
    let answer!: () => void;
    scripted.on('bindStudio', () => new Promise((resolve) => (answer = () => resolve({ studio_id: 'p2', this_device: true }))));
    const { ctx, stop } = started();
    await settle();
    await openConversation(ctx, 'c');
    const picking = pickPlace(ctx, KEEP);
    await settle();
    await openConversation(ctx, 'd');
    answer();
    await picking;
    expect(localStorage.getItem('studio:c')).toBe('p2');
    expect(ctx.store.get().studio.chosenPlace).toBe('p1');
    expect(ctx.store.get().conversations.items.some((i) => i.t === 'note')).toBe(false);
    stop();
  });
});

describe('sending from the window', () => {
  async function ready(user?: Record<string, unknown>) {
    scripted.on('studios', async () => ({ studios: [HARBOUR] }));
    scripted.on('createConversation', async () => 'new-1');
    scripted.on('bindStudio', async () => ({}));
    scripted.on('send', async () => ({ job: { id: 'job-9' } }));
    scripted.on('cancel', async () => ({}));
    const run = started(user);
    await settle();
    return run;
  }

  test('the first message creates the conversation named without its scope word, binds it and sends', async () => {
    const { ctx, stop } = await ready();
    localStorage.setItem('draft:new', 'left over');
    ctx.store.patch('conversations', { draft: '/scene A snowy harbour at dusk' });
    expect(await sendMessage(ctx, '/scene A snowy harbour at dusk')).toBe(true);
    expect(calls('createConversation')[0]!.args).toEqual(['A snowy harbour at dusk']);
    expect(calls('bindStudio')[0]!.args).toEqual(['new-1', HARBOUR]);
    expect(calls('send')[0]!.args.slice(0, 2)).toEqual(['new-1', '/scene A snowy harbour at dusk']);
    const s = ctx.store.get().conversations;
    expect(s).toMatchObject({ openId: 'new-1', runningJob: 'job-9', sending: false, draft: '' });
    expect(s.items[0]).toMatchObject({ t: 'user', text: '/scene A snowy harbour at dusk' });
    expect(localStorage.getItem('draft:new')).toBeNull();
    expect(localStorage.getItem('sid')).toBe('new-1');
    expect(ctx.book.sentJobs.has('job-9')).toBe(true);
    await stopReply(ctx);
    expect(calls('cancel')[0]!.args).toEqual(['job-9']);
    stop();
  });

  test('"make it low poly" without upload permission is refused and nothing is sent; "make it blocky" is sent', async () => {
    const { ctx, stop, toast } = await ready({ username: 'ana', roblox_user_id: '5', roblox_uploads: false });
    expect(placeholderOf(ctx.store.get(), threadBlocks(ctx.store.get()))).toBe('Describe what to build (Blocky available)…');
    expect(await sendMessage(ctx, 'make it low poly')).toBe(false);
    expect(toast).toHaveBeenCalledWith(
      'Rejected: Low poly (asset upload) needs Roblox upload permission — click Redo sign-in and select ana (and/or your Group for group games), or choose Blocky.',
      'error',
    );
    expect(calls('send')).toHaveLength(0);
    expect(ctx.store.get().conversations.items).toEqual([]);
    expect(await sendMessage(ctx, 'make it blocky')).toBe(true);
    expect(calls('send')).toHaveLength(1);
    stop();
  });

  test("with permission, a Low-poly request checks Studio's login first and a different login refuses it", async () => {
    const { ctx, stop, toast } = await ready();
    scripted.on('me', async () => ({ roblox_uploads: true, roblox_user_id: '5' }));
    scripted.on('studioAccount', async () => ({ userId: '8', username: 'bo' }));
    expect(await sendMessage(ctx, 'low poly trees')).toBe(false);
    expect(toast.mock.calls.at(-1)![0]).toContain('(currently signed into @bo)');
    expect(ctx.store.get().conversations.sending).toBe(false);
    expect(calls('send')).toHaveLength(0);
    stop();
  });

  test('"credential_in_prompt" answers as the agent and puts the text back', async () => {
    const { ctx, stop } = await ready();
    scripted.on('send', async () => {
      throw new CloudApiError("Please don't paste…", 400, 'request_rejected', 'credential_in_prompt', 'req_5');
    });
    expect(await sendMessage(ctx, 'my cookie is abc')).toBe(false);
    const s = ctx.store.get().conversations;
    expect(s.items.at(-1)).toMatchObject({ t: 'agent' });
    expect(s.draft).toBe('my cookie is abc');
    stop();
  });

  test('attachments: refusals as toasts, at most six, then the composer gets the focus', async () => {
    const { ctx, stop, toast } = await ready();
    const focus = vi.fn();
    ctx.composer.current = { focus };
    const sized = (name: string, type: string, size: number) => {
      const f = new File(['x'], name, { type });
      Object.defineProperty(f, 'size', { value: size });
      return f;
    };
    addAttachments(ctx, [sized('huge.png', 'image/png', 25_000_000), sized('move.mkv', '', 50_000_000)]);
    expect(toast).toHaveBeenCalledWith('huge.png is 25.0 MB; a picture can be 20.0 MB at most.', 'error');
    expect(ctx.store.get().conversations.pendingAttachments.map((p) => p.note.content_type)).toEqual(['video/x-matroska']);
    expect(focus).toHaveBeenCalledTimes(1);
    addAttachments(
      ctx,
      [1, 2, 3, 4, 5, 6].map((n) => sized(`p${n}.png`, 'image/png', 10)),
    );
    expect(ctx.store.get().conversations.pendingAttachments).toHaveLength(6);
    // The limit is told, not an error: the information tone.
    expect(toast).toHaveBeenLastCalledWith('A message takes 6 files at most.', 'info');
    stop();
  });
});

// The whole window against the fake cloud while the service misbehaves: a send held across a
// sign-out, a 401 on send, Stop before a job exists, and feed events of the wrong types.
import { fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { beforeEach, describe, expect, test, vi } from 'vitest';
import type { ControllerContext } from '../../src/app/context';
import { startController } from '../../src/app/controller';
import { ErrorBoundary } from '../../src/app/ErrorBoundary';
import { Root } from '../../src/app/Root';
import { setUser, signOut } from '../../src/app/steps/account';
import { sendMessage, stopReply } from '../../src/conversation/controller';
import { chosenListedPlace } from '../../src/studio-panel/controller';
import type { DesktopShim } from '../shim';
import { cloud, freshPage, until, page, pageContext } from '../support/page';
import { noUpdates, startValues } from './support';

const core = () => page().api.core;

const PLACE = { id: 'place-1', name: 'Harbour Obby' };

let shim: DesktopShim;
beforeEach(async () => {
  shim = await freshPage();
  shim.studio.places = [PLACE];
});

interface Account {
  token: string;
  user: { user_id: string; username: string };
  conversation: string;
}

/** A user of the fake cloud with a conversation of their own, bound to the place on this device. */
async function account(username: string): Promise<Account> {
  const { token, user } = await cloud.user({ username });
  const { session } = await cloud.conversation({ name: `${username}'s game`, owner: user.user_id });
  localStorage.setItem(`studio:${session.id}`, PLACE.id);
  return { token, user, conversation: session.id };
}

interface Window {
  ctx: ControllerContext;
  toasts: string[];
  stop: () => void;
}

/** A launch with the user's token saved; resolves once their conversation is open and a place chosen. */
async function launch(who: Account): Promise<Window> {
  shim.disk.token = who.token;
  localStorage.setItem('sid', who.conversation);
  const ctx = pageContext({ start: startValues(), reports: { crash: vi.fn(), event: vi.fn() } });
  const toasts: string[] = [];
  ctx.toast = (text) => void toasts.push(text);
  const stop = startController(ctx, { updater: noUpdates });
  await until(() => {
    const s = ctx.store.get();
    return s.conversations.openId === who.conversation && !s.conversations.loading && chosenListedPlace(s) !== null;
  }, 'the conversation open with its place');
  return { ctx, toasts, stop };
}

/** Another user signs in to the same window (as a completed Roblox sign-in does). */
async function signInAs(w: Window, who: Account): Promise<void> {
  core().session.set(who.token);
  setUser(w.ctx, who.user);
  await until(() => w.ctx.store.get().conversations.list !== null && !w.ctx.store.get().conversations.loading, 'the list of the next user');
}

const messagesPath = (who: Account) => `/v1/sessions/${who.conversation}/messages`;

describe('a send held across a sign-out', () => {
  test.each([
    ['with a job', { status: 200, body: { job: { id: 'job-anna' } } }],
    ['with 401 (the token was ended)', {}],
    ['with a refusal', { status: 402, body: { error: 'out_of_credits' } }],
  ])('ends %s after the next user signed in: nothing of it reaches them', async (_, answer) => {
    const anna = await account('anna');
    const ben = await account('ben');
    const w = await launch(anna);
    await cloud.inject({ method: 'POST', path: messagesPath(anna), gate: 'held', ...answer });
    w.ctx.store.patch('conversations', { draft: 'Anna’s secret plan' });
    const sent = sendMessage(w.ctx, 'Anna’s secret plan');
    await until(async () => (await cloud.held('held')) === 1, 'the send held');
    await signOut(w.ctx);
    await signInAs(w, ben);
    await cloud.release('held');
    expect(await sent).toBe(false);

    const c = w.ctx.store.get().conversations;
    expect(c.openId).toBe(null);
    expect(c.draft).toBe('');
    expect(c.items).toEqual([]);
    expect(c.runningJob).toBe(null);
    expect(c.sending).toBe(false);
    expect(w.ctx.store.get().dialogs.creditsOpen).toBe(false);
    expect(w.toasts).toEqual([]);
    expect(localStorage.getItem('draft:new')).toBeNull();

    // Ben's own message goes, and Stop cancels Ben's job with Ben's token.
    expect(await sendMessage(w.ctx, 'Ben’s castle')).toBe(true);
    const job = w.ctx.store.get().conversations.runningJob;
    expect(job).not.toBe('job-anna');
    await stopReply(w.ctx);
    const state = await cloud.state();
    expect(state.cancels).toEqual([job]);
    const cancel = state.requests.find((r: { path: string }) => r.path.endsWith('/cancel'));
    expect(cancel.headers.authorization).toBe(`Bearer ${ben.token}`);
    // The held request never reached the service's messages (it was answered for it, or refused).
    expect(state.messages.map((m: { message: string }) => m.message)).toEqual(['Ben’s castle']);
    w.stop();
  });
});

describe('a 401 on send', () => {
  test('keeps the text as the conversation’s draft: it is in the composer after signing in again', async () => {
    const anna = await account('anna');
    const w = await launch(anna);
    await cloud.inject({ method: 'POST', path: messagesPath(anna), status: 401, body: { error: 'unauthorized' } });
    w.ctx.store.patch('conversations', { draft: 'Add a lighthouse' });
    expect(await sendMessage(w.ctx, 'Add a lighthouse')).toBe(false);
    expect(w.ctx.store.get().account.user).toBe(null);
    expect(localStorage.getItem('draft:new')).toBeNull();
    expect(localStorage.getItem(`draft:${anna.conversation}`)).toBe('Add a lighthouse');
    await signInAs(w, anna);
    await until(() => w.ctx.store.get().conversations.openId === anna.conversation && !w.ctx.store.get().conversations.loading);
    expect(w.ctx.store.get().conversations.draft).toBe('Add a lighthouse');
    w.stop();
    // And a later launch keeps it too.
    const again = await launch(anna);
    expect(again.ctx.store.get().conversations.draft).toBe('Add a lighthouse');
    again.stop();
  });
});

describe('Stop before the service answered', () => {
  test('a send that is never answered stops at Stop: the text is back and nothing was left running', async () => {
    const anna = await account('anna');
    const w = await launch(anna);
    await cloud.inject({ method: 'POST', path: messagesPath(anna), hang: true });
    w.ctx.store.patch('conversations', { draft: 'Build a pier' });
    const sent = sendMessage(w.ctx, 'Build a pier');
    await until(
      async () => (await cloud.state()).messages.length === 0 && (await cloud.state()).requests.some((r: { path: string }) => r.path === messagesPath(anna)),
    );
    expect(w.ctx.store.get().conversations.sending).toBe(true);
    await stopReply(w.ctx);
    expect(await sent).toBe(false);
    const c = w.ctx.store.get().conversations;
    expect(c).toMatchObject({ draft: 'Build a pier', sending: false, runningJob: null, items: [] });
    expect((await cloud.state()).cancels).toEqual([]);
    w.stop();
  });
});

describe('feed events of the wrong types', () => {
  const bad = [
    { kind: 'project', project: { name: 'harbour', status: 7 } },
    { kind: 'user', text: 'with a file', attachments: [null, 'a.png', { name: 5, bytes: '9' }] },
    { kind: 'project', project: { name: 5, art_style: ['low'] } },
    { kind: 'image', label: 3, ref: 'not a reference' },
    { kind: 'question', request_id: 9, questions: [{ id: 1, question: null, options: 'Small' }, null] },
    { kind: 'text', text: { bold: true }, turn_id: 4 },
  ];

  test.each([
    ['when the conversation opens', 'opening'],
    ['when they come live', 'live'],
  ])('%s keep the window up, the pill ready and later events shown', async (_, when) => {
    const anna = await account('anna');
    if (when === 'opening') await cloud.feed(anna.conversation, bad);
    shim.disk.token = anna.token;
    localStorage.setItem('sid', anna.conversation);
    const ctx = pageContext({ start: startValues(), reports: { crash: vi.fn(), event: vi.fn() } });
    render(<Root context={ctx} updater={noUpdates} />);
    await until(() => ctx.store.get().conversations.openId === anna.conversation && !ctx.store.get().conversations.loading);
    await new Promise((r) => setTimeout(r, 50));
    if (when === 'live') await cloud.feed(anna.conversation, bad);
    await cloud.feed(anna.conversation, [{ kind: 'text', text: 'The pier is built.' }]);
    await waitFor(() => expect(screen.getByText('The pier is built.')).toBeTruthy(), { timeout: 5_000 });
    expect(document.querySelector('.crash-screen')).toBeNull();
    expect(screen.getByText('with a file')).toBeTruthy();
    expect(document.body.textContent).not.toContain('Connecting…');
    expect(localStorage.getItem('sid')).toBe(anna.conversation);
  });

  test('the error screen’s Reload does not reopen the conversation that was open', async () => {
    localStorage.setItem('sid', 'conv-that-fell');
    const reload = vi.fn();
    vi.spyOn(window, 'location', 'get').mockReturnValue({ ...window.location, reload } as Location);
    const Falls = () => {
      throw new Error('a view bug');
    };
    render(
      <ErrorBoundary>
        <Falls />
      </ErrorBoundary>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Reload' }));
    expect(localStorage.getItem('sid')).toBeNull();
    expect(reload).toHaveBeenCalledTimes(1);
  });
});

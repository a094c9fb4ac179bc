import { fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { beforeEach, describe, expect, test } from 'vitest';
import type { ControllerContext } from '../../src/app/context';
import { Root as AppRoot } from '../../src/app/Root';
import { signIn, startSessionRestore } from '../../src/app/steps/account';
import { DEEP_LINK_EVENT } from '../../src/desktop';
import { SignInScreen } from '../../src/signin/SignInScreen';
import { startRobloxSignIn } from '../../src/signin/session';
import { BrandMark } from '../../src/ui/BrandMark';
import type { DesktopShim } from '../shim';
import { cloud, freshPage, until, page, pageContext } from '../support/page';

const core = () => page().api.core;

let shim: DesktopShim;
let ctx: ControllerContext;
beforeEach(async () => {
  shim = await freshPage();
  ctx = pageContext();
});

function Root() {
  return <AppRoot context={ctx} />;
}

/** The signed-in user's name, once the window holds one. */
async function signedInAs(username: string): Promise<void> {
  await waitFor(() => expect(ctx.store.get().account.user?.username).toBe(username));
  await screen.findByRole('button', { name: /Settings/ });
}

const button = () => screen.getByRole('button', { name: /sign in with roblox|checking sign-in|waiting for roblox/i });

/** Clicks the button and plays the consent at Roblox; gives the callback link. */
async function signInToCallback(user: Record<string, unknown> = {}): Promise<string> {
  await waitFor(() => expect(button().textContent).toBe('Sign in with Roblox'));
  fireEvent.click(button());
  await waitFor(() => expect(shim.callsOf('plugin:opener|open_url')).toHaveLength(1));
  return (await cloud.authorize({ user })).callback;
}

describe('sign-in screen', () => {
  test('shows the steps and checks the saved session first', async () => {
    await cloud.inject({ path: '/v1/me', delayMs: 200 });
    shim.disk.token = 'e'.repeat(43);
    render(<Root />);
    expect(screen.getByRole('heading').textContent).toBe('Build Roblox games by describing them');
    expect(screen.getByText(/Open Roblox Studio/).closest('li')?.textContent).toBe(
      'Open Roblox Studio on this computer and Enable Studio as MCP server through Assistant Settings.',
    );
    expect(button().textContent).toBe('Checking sign-in…');
    expect((button() as HTMLButtonElement).disabled).toBe(true);
    await waitFor(() => expect(button().textContent).toBe('Sign in with Roblox'));
    expect((button() as HTMLButtonElement).disabled).toBe(false);
  });

  test('draws the shared brand mark, with a gradient of its own', () => {
    const { container } = render(
      <>
        <BrandMark size={44} />
        <SignInScreen checking={false} signingIn={false} error="" onSignIn={() => {}} />
      </>,
    );
    const [shared, signIn] = Array.from(container.querySelectorAll('svg.brand-mark'));
    const paths = (svg: Element | undefined) => Array.from(svg?.querySelectorAll('path') ?? []).map((p) => p.getAttribute('d'));
    expect(paths(signIn)).toEqual(paths(shared));
    expect(signIn?.getAttribute('width')).toBe('44');
    const gradientOf = (svg: Element | undefined) => svg?.querySelector('linearGradient')?.id;
    expect(gradientOf(signIn)).toBeTruthy();
    expect(gradientOf(signIn)).not.toBe(gradientOf(shared));
    expect(signIn?.querySelector('path[fill^="url("]')?.getAttribute('fill')).toBe(`url(#${gradientOf(signIn)})`);
  });

  test('the legal links open in the browser', async () => {
    render(<Root />);
    fireEvent.click(screen.getByText('Privacy Policy'));
    fireEvent.click(screen.getByText('Terms of Service'));
    expect(shim.callsOf('plugin:opener|open_url').map((c) => c.args.url)).toEqual(['https://corvane.app/privacy', 'https://corvane.app/terms']);
  });

  test("the button waits while any sign-in request of its window runs, and another window's do not count", async () => {
    await cloud.inject({ path: '/auth/desktop/start', gate: 'first' });
    await cloud.inject({ path: '/auth/desktop/start', gate: 'second' });
    const other = pageContext();
    const busy = (c: ControllerContext) => c.store.get().account.signingIn;
    signIn(ctx);
    signIn(ctx);
    await until(async () => (await cloud.held('first')) === 1 && (await cloud.held('second')) === 1, 'both starts to be held');
    expect([busy(ctx), busy(other)]).toEqual([true, false]);
    // The other window's sign-in runs and ends while this one's are held.
    signIn(other);
    expect(busy(other)).toBe(true);
    await waitFor(() => expect(busy(other)).toBe(false));
    expect(busy(ctx)).toBe(true);
    // One of two ending leaves the button waiting.
    await cloud.release('second');
    await until(() => shim.callsOf('plugin:opener|open_url').length === 2, 'the second start to open the browser');
    await new Promise((r) => setTimeout(r, 50));
    expect(busy(ctx)).toBe(true);
    await cloud.release('first');
    await waitFor(() => expect(busy(ctx)).toBe(false));
    expect(shim.callsOf('plugin:opener|open_url')).toHaveLength(3);
  });

  test('a refused start shows its text as an alert', async () => {
    await cloud.config({ signInEnabled: false });
    render(<Root />);
    await waitFor(() => expect(button().textContent).toBe('Sign in with Roblox'));
    fireEvent.click(button());
    expect((await screen.findByRole('alert')).textContent).toBe('Sign-in is not configured yet');
  });
});

describe('sign-in through the deep link', () => {
  test('button, browser, callback event: signed in', async () => {
    render(<Root />);
    const callback = await signInToCallback({ username: 'builder_ada' });
    expect(shim.listenerCount(DEEP_LINK_EVENT)).toBe(1);
    shim.emit(DEEP_LINK_EVENT, ['https://example.com/not-ours', callback]);
    await signedInAs('builder_ada');
    expect(shim.disk.token).toBe(core().session.get());
  });

  test('start-up links are asked for only after the listener is registered, and each URL is handled once', async () => {
    await startRobloxSignIn(page().desktop);
    const { callback } = await cloud.authorize();
    shim.handlers['plugin:deep-link|get_current'] = () => {
      expect(shim.listenerCount(DEEP_LINK_EVENT)).toBe(1);
      return [callback];
    };
    render(<Root />);
    await signedInAs('builder');
    shim.emit(DEEP_LINK_EVENT, [callback]);
    await new Promise((r) => setTimeout(r, 50));
    expect((await cloud.state()).completions).toHaveLength(1);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  test('a failed callback shows its text', async () => {
    render(<Root />);
    await signInToCallback();
    shim.emit(DEEP_LINK_EVENT, ['robloxdev://oauth/callback?state=forged&code=x']);
    expect((await screen.findByRole('alert')).textContent).toBe('Roblox sign-in was cancelled or expired');
  });

  test('a slow restore that ends without a session does not undo a completed sign-in', async () => {
    shim.disk.token = 'f'.repeat(43); // refused once checked
    await cloud.inject({ path: '/v1/me', gate: 'restore' });
    startSessionRestore(ctx);
    const account = () => ctx.store.get().account;
    await until(async () => (await cloud.held('restore')) === 1, 'the restore check to be held');
    await startRobloxSignIn(page().desktop);
    const { callback } = await cloud.authorize({ user: { username: 'later_wins' } });
    await until(() => shim.listenerCount(DEEP_LINK_EVENT) === 1, 'the deep-link listener');
    shim.emit(DEEP_LINK_EVENT, [callback]);
    await waitFor(() => expect(account().user?.username).toBe('later_wins'));
    expect(account().checking).toBe(true);
    await cloud.release('restore');
    await waitFor(() => expect(account().checking).toBe(false));
    expect(account().user?.username).toBe('later_wins');
    expect(account().signInError).toBe('');
    ctx.timers.dispose();
    expect(shim.disk.token).toBe(core().session.get());
  });
});

describe('signed in', () => {
  async function signedInScreen() {
    const { token, user } = await cloud.user({ username: 'signed_in_sam' });
    shim.disk.token = token;
    render(<Root />);
    await signedInAs('signed_in_sam');
    return { token, user };
  }

  const signOutFromSettings = async () => {
    fireEvent.click(screen.getByRole('button', { name: /Settings/ }));
    fireEvent.click(await screen.findByRole('tab', { name: 'Account' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Sign out' }));
  };

  test('sign-out returns to the sign-in screen and clears the saved session', async () => {
    await signedInScreen();
    await signOutFromSettings();
    await waitFor(() => expect(button().textContent).toBe('Sign in with Roblox'));
    expect(shim.disk.token).toBeNull();
    expect((await cloud.state()).logouts).toHaveLength(1);
  });

  test('a sign-out the service cannot take keeps the user signed in and says so', async () => {
    await signedInScreen();
    await cloud.inject({ path: '/v1/logout', status: 503, body: { error: 'down' } });
    await signOutFromSettings();
    const toast = (await screen.findByText(/^Could not sign out\./)).closest('.toast')!;
    expect(toast.classList.contains('toast-error')).toBe(true);
    expect(toast.querySelector('.toast-text')!.textContent).toBe('Could not sign out. down');
    const code = toast.querySelector<HTMLButtonElement>('.support-code')!;
    expect(code.textContent).toBe('Copy support code');
    expect(code.title).toMatch(/^req_/);
    expect(ctx.store.get().account.user?.username).toBe('signed_in_sam');
    expect(shim.disk.token).not.toBeNull();
  });

  test('a 401 drops the session and shows the sign-in screen', async () => {
    const { token } = await signedInScreen();
    await cloud.revoke(token);
    await expect(core().json('/v1/me')).rejects.toMatchObject({ status: 401 });
    await waitFor(() => expect(button().textContent).toBe('Sign in with Roblox'));
    expect(shim.disk.token).toBeNull();
    expect(ctx.signedIn()).toBeNull();
    expect(ctx.store.get().conversations.list).toBeNull();
  });
});

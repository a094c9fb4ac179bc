import { act, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { AccountPage, type AccountPageProps } from '../../../src/account/AccountPage';
import { SettingsDialog, type SettingsDialogProps } from '../../../src/account/SettingsDialog';
import { DialogsSlot } from '../../../src/app/slots/DialogsSlot';
import { openSettings } from '../../../src/app/steps/dialogs';
import { drawWithController } from '../../app/draw';
import type { DesktopShim } from '../../shim';
import { recordObjectUrls } from '../../support/object-urls';
import { cloud, freshPage, pageContext, signedIn } from '../../support/page';
import { OnPage } from '../../support/providers';

let shim: DesktopShim;
beforeEach(async () => {
  shim = await freshPage({ version: '0.1.26' });
  await signedIn({ username: 'sam_builds' });
});

const profileIs = (profile: Record<string, unknown>) => cloud.inject({ method: 'GET', path: '/v1/me/profile', status: 200, body: { profile } });
const avatarFails = () => cloud.inject({ method: 'GET', path: '/v1/me/avatar', status: 404, body: { error: 'not_found' } });

function page(props: Partial<AccountPageProps> = {}) {
  const all: AccountPageProps = {
    userName: 'sam_builds',
    signingIn: false,
    onRedoSignIn: vi.fn(),
    onSignOut: vi.fn(),
    balance: 1250,
    onOpenCredits: vi.fn(),
    ...props,
  };
  const view = render(
    <OnPage>
      <AccountPage {...all} />
    </OnPage>,
  );
  return { ...view, props: all };
}

describe('the account page', () => {
  it('a profile whose username equals its display name says "Signed in with Roblox"', async () => {
    await profileIs({ display_name: 'sam_builds', username: 'sam_builds', roblox_uploads: true });
    await avatarFails();
    page();
    await screen.findByText('Corvane may upload what it builds to your account (and any Groups you selected on Roblox)');
    expect(screen.getByText('Signed in with Roblox')).toBeTruthy();
    expect(screen.queryByText('@sam_builds')).toBeNull();
    expect(screen.getByText('S')).toBeTruthy();
  });

  it('shows the handle, the dates, the user id and the missing permission with its fix', async () => {
    const created = Date.UTC(2019, 2, 15) / 1000;
    const since = Date.UTC(2024, 2, 5, 12) / 1000;
    await profileIs({
      display_name: 'Sam',
      username: 'sam_builds',
      profile_url: 'https://www.roblox.com/users/77/profile',
      roblox_created_at: created,
      corvane_since: since,
      roblox_uploads: false,
      roblox_user_id: '77',
    });
    const { props } = page({ signingIn: true });
    await screen.findByText('@sam_builds');
    const fact = (term: string) => screen.getByText(term).nextElementSibling!.textContent;
    expect(fact('On Roblox since')).toBe(new Date(created * 1000).toLocaleDateString(undefined, { month: 'long', year: 'numeric' }));
    expect(fact('Using Corvane since')).toBe(new Date(since * 1000).toLocaleDateString(undefined, { month: 'long', day: 'numeric', year: 'numeric' }));
    expect(fact('Roblox user ID')).toBe('77');
    expect(fact('Uploads')).toContain('Not granted — click Redo sign-in, then select sam_builds (and any Group you build in) on Roblox’s permission page');
    const waiting = screen.getByRole('button', { name: 'Waiting for Roblox…' }) as HTMLButtonElement;
    expect(waiting.disabled).toBe(true);
    expect(fact('Credits')).toContain('1,250');
    fireEvent.click(screen.getByRole('button', { name: 'Buy credits' }));
    expect(props.onOpenCredits).toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'View on Roblox' }));
    expect(shim.callsOf('plugin:opener|open_url').map((c) => c.args)).toEqual([{ url: 'https://www.roblox.com/users/77/profile' }]);
    fireEvent.click(screen.getByRole('button', { name: 'Sign out' }));
    expect(props.onSignOut).toHaveBeenCalled();
  });

  // Granted only on the profile's word, whatever the window believes (it believes in the
  // permission until told otherwise): an unknown permission shows how to grant it.
  it.each([
    ['granted', { roblox_uploads: true }, true],
    ['refused', { roblox_uploads: false }, false],
    ['not said', {}, false],
    ['not a boolean', { roblox_uploads: 'yes' }, false],
  ])('uploads %s: the check, or the warning with its fix', async (_, fields, granted) => {
    await profileIs({ display_name: 'Sam', username: 'sam_builds', ...fields });
    await avatarFails();
    const ctx = pageContext({ reports: { crash: vi.fn(), event: vi.fn() } });
    expect(ctx.store.get().account.uploads).toBe(true);
    drawWithController(ctx, <DialogsSlot />);
    act(() => openSettings(ctx, 'account'));
    await screen.findByText('Uploads');
    const fact = screen.getByText('Uploads').nextElementSibling!.textContent ?? '';
    expect(fact.includes('Corvane may upload what it builds')).toBe(granted);
    expect(fact.includes('Not granted — click Redo sign-in')).toBe(!granted);
    expect(screen.queryByRole('button', { name: 'Redo sign-in' }) !== null).toBe(!granted);
  });

  it('without a profile leaves its facts out, keeps the credits, and uses the signed-in name', async () => {
    await cloud.inject({ method: 'GET', path: '/v1/me/profile', status: 500, body: { error: 'x' } });
    await avatarFails();
    page({ balance: undefined });
    await act(async () => {});
    expect(screen.getByText('Signed in with Roblox')).toBeTruthy();
    expect(screen.queryByText('Uploads')).toBeNull();
    expect(screen.queryByText('Using Corvane since')).toBeNull();
    expect(screen.getByText('Credits').nextElementSibling!.textContent).toContain('…');
  });

  it('releases the avatar address when it goes away, also when the avatar comes late', async () => {
    const { created, revoked } = recordObjectUrls();
    const shown = page();
    await waitFor(() => expect(document.querySelector('img.account-avatar')).toBeTruthy());
    await act(async () => shown.unmount());
    expect(revoked).toEqual(created);

    await cloud.inject({ method: 'GET', path: '/v1/me/avatar', delayMs: 100 });
    const late = page();
    await act(async () => late.unmount());
    await waitFor(() => expect(created).toHaveLength(2));
    expect(revoked).toEqual(created);
  });
});

function dialog(props: Partial<SettingsDialogProps> = {}) {
  const all: SettingsDialogProps = {
    onClose: vi.fn(),
    theme: 'system',
    onSetTheme: vi.fn(),
    userName: 'sam_builds',
    signingIn: false,
    onRedoSignIn: vi.fn(),
    onSignOut: vi.fn(),
    balance: 10,
    onOpenCredits: vi.fn(),
    onOpenFeedback: vi.fn(),
    onOpenReport: vi.fn(),
    ...props,
  };
  render(
    <OnPage>
      <SettingsDialog {...all} />
    </OnPage>,
  );
  return all;
}

describe('the settings dialog', () => {
  it('opens on General with the theme choice pressed; a press sets the theme', () => {
    const props = dialog({ theme: 'dark' });
    expect(screen.getByRole('tablist', { name: 'Settings sections' })).toBeTruthy();
    expect(screen.getByRole('tab', { name: 'General' }).getAttribute('aria-selected')).toBe('true');
    expect(screen.getByText('Match your system, or keep Corvane light or dark beside Roblox Studio.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Dark' }).getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(screen.getByRole('button', { name: 'Light' }));
    expect(props.onSetTheme).toHaveBeenCalledWith('light');
  });

  it('opens on the page asked for, and arrow keys move between pages', async () => {
    await avatarFails();
    dialog({ firstPage: 'account' });
    expect(await screen.findByRole('button', { name: 'Sign out' })).toBeTruthy();
    fireEvent.keyDown(screen.getByRole('tab', { name: 'Account' }), { key: 'ArrowDown' });
    expect(screen.getByRole('tab', { name: 'About' }).getAttribute('aria-selected')).toBe('true');
    expect(document.activeElement).toBe(screen.getByRole('tab', { name: 'About' }));
  });

  it('in the window, asking for General (Ctrl+,) while another page shows brings General back', async () => {
    await avatarFails();
    const ctx = pageContext({ reports: { crash: vi.fn(), event: vi.fn() } });
    drawWithController(ctx, <DialogsSlot />);
    const selected = () => screen.getAllByRole('tab').find((tab) => tab.getAttribute('aria-selected') === 'true')!.textContent;
    act(() => openSettings(ctx, 'general'));
    fireEvent.click(screen.getByRole('tab', { name: 'About' }));
    expect(selected()).toBe('About');
    act(() => openSettings(ctx, 'general'));
    expect(selected()).toBe('General');
    fireEvent.keyDown(screen.getByRole('tab', { name: 'General' }), { key: 'ArrowDown' });
    act(() => openSettings(ctx, 'general'));
    expect(selected()).toBe('General');
  });

  it('About shows the version and opens the community, feedback, report and legal pages', async () => {
    const props = dialog({ firstPage: 'about' });
    await waitFor(() => expect(screen.getByText('Version').nextElementSibling!.textContent).toBe('0.1.26'));
    expect(screen.getByText('Published by Corvane Labs. Review our policies or email support@corvane.app.')).toBeTruthy();
    for (const name of ['Join Discord', 'Privacy Policy', 'Terms of Service']) fireEvent.click(screen.getByRole('button', { name }));
    expect(shim.callsOf('plugin:opener|open_url').map((c) => (c.args as { url: string }).url)).toEqual([
      'https://discord.gg/corvane',
      'https://corvane.app/privacy',
      'https://corvane.app/terms',
    ]);
    fireEvent.click(screen.getByRole('button', { name: 'Send feedback' }));
    fireEvent.click(screen.getByRole('button', { name: 'Report AI content' }));
    expect(props.onOpenFeedback).toHaveBeenCalled();
    expect(props.onOpenReport).toHaveBeenCalled();
  });

  it('an app plugin that fails leaves the version empty', async () => {
    shim.fail['plugin:app|version'] = 'no plugin';
    dialog({ firstPage: 'about' });
    await act(async () => {});
    expect(screen.getByText('Version').nextElementSibling!.textContent).toBe('');
  });
});

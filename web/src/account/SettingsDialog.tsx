// The settings dialog: General (appearance), Account and About.
import { useEffect, useState } from 'preact/hooks';
import { useDesktop } from '../desktop';
import { useOpenExternal } from '../markdown/open-external';
import { communityInviteUrl, privacyPolicyUrl, publisherName, supportEmail, termsOfServiceUrl } from '../build-constants';
import { Dialog } from '../ui/Dialog';
import { Icon, type IconName } from '../ui/Icon';
import { AccountPage, type AccountPageProps } from './AccountPage';
import './account.css';

export type SettingsPage = 'general' | 'account' | 'about';
export type ThemeChoice = 'system' | 'light' | 'dark';

export interface SettingsDialogProps extends AccountPageProps {
  onClose: () => void;
  firstPage?: SettingsPage;
  /** A page chosen in the dialog; the window keeps it as the page asked for. */
  onPageChange?: (page: SettingsPage) => void;
  theme: ThemeChoice;
  onSetTheme: (theme: ThemeChoice) => void;
  /** Each of these closes the settings first. */
  onOpenFeedback: () => void;
  onOpenReport: () => void;
}

const PAGES: readonly { id: SettingsPage; label: string; icon: IconName }[] = [
  { id: 'general', label: 'General', icon: 'gear' },
  { id: 'account', label: 'Account', icon: 'user' },
  { id: 'about', label: 'About', icon: 'info' },
];

const THEMES: readonly { id: ThemeChoice; label: string; icon: IconName }[] = [
  { id: 'system', label: 'System', icon: 'monitor' },
  { id: 'light', label: 'Light', icon: 'sun' },
  { id: 'dark', label: 'Dark', icon: 'moon' },
];

export function SettingsDialog(props: SettingsDialogProps) {
  const [page, setPage] = useState<SettingsPage>(props.firstPage ?? 'general');
  const [version, setVersion] = useState('');
  const desktop = useDesktop();
  const openExternal = useOpenExternal();

  // Asked again for a page while open (Ctrl+, asks for General): that page shows. The window
  // hears of every page chosen here, so asking for General from another page changes it.
  useEffect(() => setPage(props.firstPage ?? 'general'), [props.firstPage]);
  const choose = (next: SettingsPage) => {
    setPage(next);
    props.onPageChange?.(next);
  };

  useEffect(() => {
    let shown = true;
    void desktop.appVersion().then(
      (v) => shown && setVersion(v),
      () => {},
    );
    return () => {
      shown = false;
    };
  }, []);

  const onTabKey = (event: KeyboardEvent) => {
    const at = PAGES.findIndex((p) => p.id === page);
    const step = event.key === 'ArrowDown' || event.key === 'ArrowRight' ? 1 : event.key === 'ArrowUp' || event.key === 'ArrowLeft' ? -1 : 0;
    if (!step) return;
    event.preventDefault();
    const next = PAGES[(at + step + PAGES.length) % PAGES.length]!;
    choose(next.id);
    (event.currentTarget as HTMLElement).querySelector<HTMLElement>(`[data-page="${next.id}"]`)?.focus();
  };

  return (
    <Dialog title="Settings" onClose={props.onClose} size="md" bodyClass="settings-body">
      <div class="settings-tabs" role="tablist" aria-label="Settings sections" aria-orientation="vertical" onKeyDown={onTabKey}>
        {PAGES.map((p) => (
          <button
            type="button"
            key={p.id}
            role="tab"
            id={`settings-tab-${p.id}`}
            data-page={p.id}
            aria-selected={page === p.id}
            aria-controls={`settings-page-${p.id}`}
            tabIndex={page === p.id ? 0 : -1}
            class="settings-tab"
            onClick={() => choose(p.id)}
          >
            <Icon name={p.icon} size={15} />
            <span>{p.label}</span>
          </button>
        ))}
      </div>
      <div class="settings-page" role="tabpanel" id={`settings-page-${page}`} aria-labelledby={`settings-tab-${page}`}>
        {page === 'general' && (
          <section class="settings-section">
            <h3>Appearance</h3>
            <p class="settings-text">Match your system, or keep Corvane light or dark beside Roblox Studio.</p>
            <div class="settings-themes">
              {THEMES.map((t) => (
                <button type="button" key={t.id} class="settings-theme" aria-pressed={props.theme === t.id} onClick={() => props.onSetTheme(t.id)}>
                  <Icon name={t.icon} size={16} />
                  <span>{t.label}</span>
                </button>
              ))}
            </div>
          </section>
        )}
        {page === 'account' && (
          <AccountPage
            userName={props.userName}
            signingIn={props.signingIn}
            onRedoSignIn={props.onRedoSignIn}
            onSignOut={props.onSignOut}
            balance={props.balance}
            onOpenCredits={props.onOpenCredits}
          />
        )}
        {page === 'about' && (
          <>
            <section class="settings-section">
              <h3>Corvane</h3>
              <p class="settings-text">A cloud agent that plans, builds and delivers Roblox games into your Studio from a conversation.</p>
              <dl class="settings-version">
                <dt>Version</dt>
                <dd>{version}</dd>
              </dl>
            </section>
            <section class="settings-section">
              <h3>Community &amp; Support</h3>
              <p class="settings-text">
                Have questions, need help, or want to share what you’re building? Join our Discord to get support from the Corvane team and other creators.
              </p>
              <div class="settings-actions">
                <button type="button" class="btn btn-sm" onClick={() => openExternal(communityInviteUrl)}>
                  <Icon name="message" size={14} />
                  <span>Join Discord</span>
                </button>
                <button type="button" class="btn btn-sm" onClick={props.onOpenFeedback}>
                  <Icon name="message-plus" size={14} />
                  <span>Send feedback</span>
                </button>
                <button type="button" class="btn btn-sm" onClick={props.onOpenReport}>
                  <Icon name="flag" size={14} />
                  <span>Report AI content</span>
                </button>
              </div>
            </section>
            <section class="settings-section">
              <h3>Legal &amp; Safety</h3>
              <p class="settings-text">{`Published by ${publisherName}. Review our policies or email ${supportEmail}.`}</p>
              <div class="settings-actions">
                <button type="button" class="btn btn-sm" onClick={() => openExternal(privacyPolicyUrl)}>
                  Privacy Policy
                </button>
                <button type="button" class="btn btn-sm" onClick={() => openExternal(termsOfServiceUrl)}>
                  Terms of Service
                </button>
              </div>
            </section>
          </>
        )}
      </div>
    </Dialog>
  );
}

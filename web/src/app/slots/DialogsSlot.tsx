// The window's dialogs: settings, credits, feedback, the AI report and the picture viewer. Each
// is drawn while its state in `dialogs` says it is open; the settings, credits and feedback
// views take their places here. Until then settings holds the theme and sign-out.
import { PictureViewer } from '../../conversation/ScreenshotsPanel';
import { Dialog } from '../../ui/Dialog';
import { useApp, useAppContext } from '../hooks';
import type { ThemeChoice } from '../state';
import { signOut } from '../steps/account';
import { setTheme } from '../steps/window';

const THEMES: readonly { value: ThemeChoice; label: string }[] = [
  { value: 'system', label: 'System' },
  { value: 'light', label: 'Light' },
  { value: 'dark', label: 'Dark' },
];

function SettingsDialog() {
  const ctx = useAppContext();
  const theme = useApp((s) => s.layout.theme);
  const close = () => ctx.store.patch('dialogs', { settingsOpen: false });
  return (
    <Dialog title="Settings" onClose={close}>
      <fieldset class="settings-theme">
        <legend>Theme</legend>
        {THEMES.map((t) => (
          <label key={t.value}>
            <input type="radio" name="theme" value={t.value} checked={theme === t.value} onChange={() => setTheme(ctx, t.value)} />
            {t.label}
          </label>
        ))}
      </fieldset>
      <button type="button" class="btn" onClick={() => void signOut(ctx)}>
        Sign out
      </button>
    </Dialog>
  );
}

export function DialogsSlot() {
  const ctx = useAppContext();
  const settingsOpen = useApp((s) => s.dialogs.settingsOpen);
  const viewer = useApp((s) => s.dialogs.viewer);
  return (
    <>
      {settingsOpen && <SettingsDialog />}
      {viewer && <PictureViewer picture={viewer} onClose={() => ctx.store.patch('dialogs', { viewer: null })} />}
    </>
  );
}

// The window's dialogs: settings, credits, feedback, the AI report and the picture viewer. Each
// is drawn while its state in `dialogs` says it is open.
import { SettingsDialog } from '../../account/SettingsDialog';
import { PictureViewer } from '../../conversation/ScreenshotsPanel';
import { CreditsDialog, unitsOf } from '../../credits/CreditsDialog';
import { FeedbackDialog } from '../../feedback/FeedbackDialog';
import { ReportDialog } from '../../feedback/ReportDialog';
import { usernameOf } from '../../studio-panel/controller';
import { useApp, useAppContext } from '../hooks';
import { shownBalance } from '../selectors';
import { signIn, signOut } from '../steps/account';
import { closeAiReport, closeCredits, closeFeedback, closeSettings, closeViewer, credited, fromSettings, openSettings } from '../steps/dialogs';
import { setTheme } from '../steps/window';

function SettingsSlot() {
  const ctx = useAppContext();
  const s = useApp((state) => ({
    page: state.dialogs.settingsPage,
    theme: state.layout.theme,
    userName: usernameOf(state) ?? '',
    signingIn: state.account.signingIn,
    balance: shownBalance(state),
  }));
  return (
    <SettingsDialog
      onClose={() => closeSettings(ctx)}
      firstPage={s.page}
      onPageChange={(page) => openSettings(ctx, page)}
      theme={s.theme}
      onSetTheme={(theme) => setTheme(ctx, theme)}
      userName={s.userName}
      signingIn={s.signingIn}
      onRedoSignIn={() => signIn(ctx)}
      onSignOut={() => void signOut(ctx)}
      balance={unitsOf(s.balance)}
      onOpenCredits={() => fromSettings(ctx, 'credits')}
      onOpenFeedback={() => fromSettings(ctx, 'feedback')}
      onOpenReport={() => fromSettings(ctx, 'report')}
    />
  );
}

export function DialogsSlot() {
  const ctx = useAppContext();
  const d = useApp((state) => ({
    settingsOpen: state.dialogs.settingsOpen,
    creditsOpen: state.dialogs.creditsOpen,
    feedbackOpen: state.dialogs.feedbackOpen,
    aiReport: state.dialogs.aiReport,
    viewer: state.dialogs.viewer,
    balance: shownBalance(state),
    sessionId: state.conversations.openId,
  }));
  const sessionId = d.sessionId ?? undefined;
  return (
    <>
      {d.settingsOpen && <SettingsSlot />}
      {d.creditsOpen && <CreditsDialog balance={d.balance} onClose={() => closeCredits(ctx)} onCredited={() => void credited(ctx)} />}
      {d.feedbackOpen && <FeedbackDialog sessionId={sessionId} onClose={() => closeFeedback(ctx)} />}
      {d.aiReport !== null && <ReportDialog sessionId={sessionId} excerpt={d.aiReport || undefined} onClose={() => closeAiReport(ctx)} />}
      {d.viewer && <PictureViewer picture={d.viewer} onClose={() => closeViewer(ctx)} />}
    </>
  );
}

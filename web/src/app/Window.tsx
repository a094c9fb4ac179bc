// The signed-in window: sidebar, top bar, main column and screenshots panel, with the scrim
// under an overlay drawer and the dialogs above.
import { Sidebar } from '../ui/Sidebar';
import { TopBar } from '../ui/TopBar';
import { SignInScreen } from '../signin/SignInScreen';
import { useApp, useAppContext } from './hooks';
import { resizeBounds, sidebarDocked } from './layout';
import { MainColumn } from './MainColumn';
import { conversationTitleOf, shownBalance, statusPill, anyReplyRunning } from './selectors';
import { signIn } from './steps/account';
import { newConversation, selectConversation } from '../conversation/conversations';
import { openCredits, openSettings } from './steps/dialogs';
import { installUpdate } from './steps/updates';
import {
  closeOverlay,
  isInspectorVisible,
  isSidebarVisible,
  resetPanelWidth,
  setSidebarShown,
  startResize,
  stepPanelWidth,
  toggleInspector,
} from './steps/window';
import { DialogsSlot } from './slots/DialogsSlot';
import { ScreenshotsSlot } from './slots/ScreenshotsSlot';
import { useTopBarStudioParts } from './slots/TopBarStudioSlot';

function SignedInWindow() {
  const ctx = useAppContext();
  const s = useApp((state) => ({
    list: state.conversations.list,
    offline: state.conversations.offline,
    openId: state.conversations.openId,
    sending: state.conversations.sending,
    sidebarWidth: state.layout.sidebarWidth,
    docked: sidebarDocked(state.layout.windowWidth),
    sidebarMin: resizeBounds('sidebar', state.layout.windowWidth).min,
    sidebarMax: resizeBounds('sidebar', state.layout.windowWidth).max,
    overlay: state.layout.overlay,
    sidebarShown: isSidebarVisible(state),
    inspectorShown: isInspectorVisible(state),
    title: conversationTitleOf(state),
    balance: shownBalance(state),
    update: state.update.available,
    updateProgress: state.update.progress,
    wait: anyReplyRunning(state),
    now: state.clock.now,
  }));
  const status = useApp(statusPill);
  const studio = useTopBarStudioParts();

  return (
    <div class={s.sidebarShown ? 'app' : 'app sidebar-closed'}>
      {s.sidebarShown && (
        <div class={s.docked ? 'sidebar-dock' : 'sidebar-drawer'}>
          <Sidebar
            conversations={s.offline ? [] : s.list}
            offline={s.offline}
            currentId={s.openId}
            currentStatus={status}
            onSelect={(id) => selectConversation(ctx, id)}
            onNew={() => newConversation(ctx)}
            locked={s.sending}
            balance={s.balance}
            onOpenCredits={() => openCredits(ctx)}
            update={s.update ? { version: s.update.version, progress: s.updateProgress, wait: s.wait } : null}
            onStartUpdate={() => void installUpdate(ctx, ctx.desktop.updater)}
            onOpenSettings={() => openSettings(ctx, 'general')}
            onCollapse={() => setSidebarShown(ctx, false)}
            width={s.docked ? s.sidebarWidth : 248}
            resizable={s.docked}
            resizeLimits={{ min: s.sidebarMin, max: s.sidebarMax }}
            onResizeStart={(e) => startResize(ctx, 'sidebar', e)}
            onResizeReset={() => resetPanelWidth(ctx, 'sidebar')}
            onResizeStep={(d) => stepPanelWidth(ctx, 'sidebar', d)}
            now={s.now}
          />
        </div>
      )}
      <div class="app-main">
        <TopBar
          title={s.title}
          status={status}
          uploadIssue={s.offline ? undefined : studio.uploadIssue}
          studioChip={s.offline ? undefined : studio.studioChip}
          sidebarShown={s.sidebarShown}
          onShowSidebar={() => setSidebarShown(ctx, true)}
          screenshotsShown={s.inspectorShown}
          onToggleScreenshots={() => toggleInspector(ctx)}
        />
        <MainColumn />
      </div>
      {s.inspectorShown && <ScreenshotsSlot />}
      {s.overlay && <div class="scrim" onClick={() => closeOverlay(ctx)} />}
      <DialogsSlot />
    </div>
  );
}

export function AppWindow() {
  const ctx = useAppContext();
  const account = useApp((s) => ({
    user: s.account.user,
    checking: s.account.checking,
    signingIn: s.account.signingIn,
    error: s.account.signInError,
  }));
  if (!account.user) {
    return <SignInScreen checking={account.checking} signingIn={account.signingIn} error={account.error} onSignIn={() => signIn(ctx)} />;
  }
  return <SignedInWindow />;
}

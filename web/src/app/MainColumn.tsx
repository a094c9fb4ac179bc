// The main column: the offline screen, the loading placeholder, the welcome screen or the
// thread, with the banners above and the composer below.
import { SupportCodeButton } from '../ui/SupportCodeButton';
import { Icon } from '../ui/Icon';
import { useApp, useAppContext } from './hooks';
import { mainColumnOf, threadBlocks } from './selectors';
import { tryAgain } from './steps/offline';
import { ComposerSlot } from './slots/ComposerSlot';
import { ThreadBannersSlot, ThreadFooterSlot } from './slots/BannersSlot';
import { ThreadSlot } from './slots/ThreadSlot';
import { WelcomeSlot } from './slots/WelcomeSlot';

export const CONNECTION_LOST = 'Connection lost. Your conversation is kept here while Corvane reconnects.';

export function OfflineScreen() {
  const ctx = useAppContext();
  const supportCode = useApp((s) => s.conversations.offlineSupportCode);
  return (
    <div class="offline-screen">
      <Icon name="cloud-off" size={40} class="offline-glyph" />
      <h2>Corvane can’t reach its service</h2>
      <p>Check your connection, then try again.</p>
      <button type="button" class="btn btn-primary" onClick={() => void tryAgain(ctx)}>
        <Icon name="refresh" />
        <span>Try again</span>
      </button>
      {supportCode && <SupportCodeButton code={supportCode} />}
    </div>
  );
}

export function LoadingPlaceholder() {
  return (
    <div class="loading-placeholder" role="status" aria-busy="true" aria-label="Loading conversation">
      <div class="shimmer-bar" style={{ height: '40px', width: '46%', alignSelf: 'flex-end', borderRadius: '16px' }} />
      <div class="shimmer-bar" style={{ height: '14px', width: '30%' }} />
      <div class="shimmer-bar" style={{ height: '14px', width: '92%' }} />
      <div class="shimmer-bar" style={{ height: '14px', width: '84%' }} />
    </div>
  );
}

function ConnectionLostBanner() {
  const supportCode = useApp((s) => s.conversations.offlineSupportCode);
  return (
    <div class="banner banner-warning" role="status">
      <Icon name="cloud-off" />
      <span>{CONNECTION_LOST}</span>
      {supportCode && <SupportCodeButton code={supportCode} />}
    </div>
  );
}

export function MainColumn() {
  const choice = useApp(mainColumnOf);
  const offline = useApp((s) => s.conversations.offline);
  const hasBlocks = useApp((s) => threadBlocks(s).length > 0);

  let content;
  if (choice === 'offline') content = <OfflineScreen />;
  else if (choice === 'loading') content = <LoadingPlaceholder />;
  else if (choice === 'welcome') content = <WelcomeSlot />;
  else content = <ThreadSlot />;

  return (
    <main class="main-column">
      {!offline && choice !== 'offline' && <ThreadBannersSlot />}
      {offline && hasBlocks && <ConnectionLostBanner />}
      <div class="main-content">{content}</div>
      {!offline && (
        <>
          <ThreadFooterSlot />
          <ComposerSlot />
        </>
      )}
    </main>
  );
}

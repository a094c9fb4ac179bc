// The thread slot: the open conversation's thread with its activity, questions, ratings and
// scrolling, with the question card in the thread's question slot.
import { useMemo } from 'preact/hooks';
import { rateMessage, threadScroll, uploadIssueFor, sendMessage } from '../../conversation/controller';
import { Thread } from '../../conversation/Thread';
import { QuestionCard } from '../../question/QuestionCard';
import { checkStudioLogin, rejectLowPoly } from '../../studio-panel/controller';
import { useApp, useAppContext } from '../hooks';
import { isWorking, liveLabel, threadBlocks } from '../selectors';
import { signIn } from '../steps/account';
import { openAiReport, openSettings, openViewer } from '../steps/dialogs';

export function ThreadSlot() {
  const ctx = useAppContext();
  const s = useApp((state) => ({
    blocks: threadBlocks(state),
    now: state.dialogs.now,
    working: isWorking(state),
    liveLabel: liveLabel(state),
    ratings: state.conversations.ratings,
    account: state.account,
    checkingLogin: state.studio.checkingLogin,
  }));
  const issue = useMemo(
    () =>
      uploadIssueFor(ctx.store.get(), {
        redoSignIn: () => signIn(ctx),
        checkLogin: () => checkStudioLogin(ctx),
        openAccountSettings: () => openSettings(ctx, 'account'),
      }),
    [ctx, s.account, s.checkingLogin],
  );
  return (
    <Thread
      blocks={s.blocks}
      now={s.now}
      working={s.working}
      liveLabel={s.liveLabel}
      uploadIssue={issue}
      ratings={s.ratings}
      scroll={threadScroll(ctx)}
      onZoom={(picture) => openViewer(ctx, picture)}
      onAnswer={(text) => sendMessage(ctx, text, { fromQuestion: true })}
      onReport={(excerpt) => openAiReport(ctx, excerpt)}
      onRate={(block, rating, tags, comment) => rateMessage(ctx, block, rating, tags, comment)}
      onRejectLowPoly={(kind) => rejectLowPoly(ctx, kind)}
      QuestionCard={QuestionCard}
    />
  );
}

// The thread slot: the open conversation's thread with its activity, questions, ratings and
// scrolling, with the question card in the thread's question slot.
import type { QuestionCardSlotProps } from '../../conversation/blocks';
import { rateMessage, sendMessage } from '../../conversation/controller';
import { Thread } from '../../conversation/Thread';
import { QuestionCard } from '../../question/QuestionCard';
import { rejectLowPoly } from '../../studio-panel/controller';
import { useApp, useAppContext } from '../hooks';
import { isWorking, liveLabel, threadBlocks } from '../selectors';
import { openAiReport, openViewer } from '../steps/dialogs';
import { useUploadIssue } from './useUploadIssue';

/** The question card, its timers under the window's. */
function WindowQuestionCard(props: QuestionCardSlotProps) {
  return <QuestionCard {...props} timers={useAppContext().timers} />;
}

export function ThreadSlot() {
  const ctx = useAppContext();
  const s = useApp((state) => ({
    blocks: threadBlocks(state),
    now: state.clock.now,
    working: isWorking(state),
    liveLabel: liveLabel(state),
    ratings: state.conversations.ratings,
  }));
  const issue = useUploadIssue();
  return (
    <Thread
      blocks={s.blocks}
      now={s.now}
      working={s.working}
      liveLabel={s.liveLabel}
      uploadIssue={issue}
      ratings={s.ratings}
      scroll={ctx.threadScroll}
      onZoom={(picture) => openViewer(ctx, picture)}
      onAnswer={(text) => sendMessage(ctx, text, { fromQuestion: true })}
      onReport={(excerpt) => openAiReport(ctx, excerpt)}
      onRate={(block, rating, tags, comment) => rateMessage(ctx, block, rating, tags, comment)}
      onRejectLowPoly={(kind) => rejectLowPoly(ctx, kind)}
      QuestionCard={WindowQuestionCard}
    />
  );
}

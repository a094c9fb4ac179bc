// Around the thread while online: above it the upload-issue banner, below it "Jump to latest"
// and the paused-project callout.
import { hasUploadIssue, isPaused, openQuestions } from '../../conversation/controller';
import { JumpToLatest } from '../../conversation/Thread';
import { IssueCallout, type CalloutForm } from '../../studio-panel/UploadIssue';
import { useApp, useAppContext } from '../hooks';
import { threadBlocks } from '../selectors';
import { useUploadIssue } from './useUploadIssue';

function UploadIssueCallout({ form }: { form: CalloutForm }) {
  const issue = useUploadIssue();
  if (!issue) return null;
  return (
    <div class={form === 'banner' ? 'thread-banner' : 'paused-callout'}>
      <IssueCallout issue={issue} form={form} />
    </div>
  );
}

/** The banner form: an issue, a thread with blocks, no unanswered card and no paused project. */
export function ThreadBannersSlot() {
  const show = useApp(
    (s) => !s.conversations.offline && hasUploadIssue(s) && threadBlocks(s).length > 0 && openQuestions(threadBlocks(s)).length === 0 && !isPaused(s),
  );
  return show ? <UploadIssueCallout form="banner" /> : null;
}

export function ThreadFooterSlot() {
  const ctx = useAppContext();
  const s = useApp((state) => ({
    sticking: state.conversations.stickToBottom,
    hasBlocks: threadBlocks(state).length > 0,
    thread: !state.conversations.loading,
    paused: isPaused(state),
  }));
  return (
    <>
      {s.thread && <JumpToLatest scroll={ctx.threadScroll} sticking={s.sticking} hasBlocks={s.hasBlocks} />}
      {s.paused && <UploadIssueCallout form="paused_project" />}
    </>
  );
}

// The composer slot: the draft of the open conversation. The conversation view's composer (send,
// stop, attachments, the scope menu) takes this slot's place.
import { useApp, useAppContext } from '../hooks';
import { changeDraft } from '../steps/conversations';

export function ComposerSlot() {
  const ctx = useAppContext();
  const draft = useApp((s) => s.conversations.draft);
  return (
    <div class="composer">
      <textarea
        class="composer-input"
        aria-label="Message"
        rows={2}
        value={draft}
        onInput={(e) => changeDraft(ctx, (e.currentTarget as HTMLTextAreaElement).value)}
      />
    </div>
  );
}

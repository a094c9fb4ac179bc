// The composer slot: the open conversation's draft, pending attachments, send and stop.
import { Composer } from '../../conversation/Composer';
import { addAttachments, isComposerDisabled, placeholderOf, removeAttachment, sendMessage, stopReply } from '../../conversation/controller';
import { useApp, useAppContext } from '../hooks';
import { isBusy, threadBlocks } from '../selectors';
import { changeDraft } from '../../conversation/conversations';

export function ComposerSlot() {
  const ctx = useAppContext();
  const s = useApp((state) => ({
    draft: state.conversations.draft,
    busy: isBusy(state),
    disabled: isComposerDisabled(state),
    placeholder: placeholderOf(state, threadBlocks(state)),
    pending: state.conversations.pendingAttachments,
  }));
  return (
    <Composer
      value={s.draft}
      onChange={(text) => changeDraft(ctx, text)}
      onSend={() => void sendMessage(ctx, ctx.store.get().conversations.draft)}
      onStop={() => void stopReply(ctx)}
      busy={s.busy}
      disabled={s.disabled}
      placeholder={s.placeholder}
      pending={s.pending}
      onAttach={(files) => addAttachments(ctx, files)}
      onRemove={(index) => removeAttachment(ctx, index)}
      handle={ctx.composer}
    />
  );
}

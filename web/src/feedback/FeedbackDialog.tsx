// General feedback: an optional rating and a text, sent as one feedback record.
import { useState } from 'preact/hooks';
import { useCloud } from '../cloud/holder';
import type { FeedbackRecord, Rating } from '../cloud/feedback';
import { isBlank, trimText } from '../format/text';
import { Dialog } from '../ui/Dialog';
import { Icon } from '../ui/Icon';
import { SendError, SendFooter, useDialogSend } from './DialogSend';
import './feedback.css';

export const FEEDBACK_LIMIT = 2000;
/** The counter shows once the text is longer than this. */
export const FEEDBACK_COUNTER_FROM = 1600;

/** What the dialog sends, or null when there is nothing to send: no rating and a blank text. */
export function generalFeedback(rating: Rating | null, sessionId: string | undefined, text: string): FeedbackRecord | null {
  if (rating === null && isBlank(text)) return null;
  const record: FeedbackRecord = { rating: rating ?? 'note' };
  if (sessionId) record.sessionId = sessionId;
  if (!isBlank(text)) record.comment = trimText(text);
  return record;
}

export interface FeedbackDialogProps {
  sessionId?: string | undefined;
  onClose: () => void;
}

export function FeedbackDialog({ sessionId, onClose }: FeedbackDialogProps) {
  const api = useCloud();
  const [rating, setRating] = useState<Rating | null>(null);
  const [text, setText] = useState('');
  const { sending, error, send } = useDialogSend(onClose, 'Please try again.');
  const record = generalFeedback(rating, sessionId, text);
  const canSend = !sending && record !== null;

  const submit = () => {
    if (!record) return;
    void send(async () => {
      await api.submitFeedback(record);
      return 'Feedback sent — thank you!';
    });
  };

  const toggle = (value: Rating) => setRating((r) => (r === value ? null : value));

  return (
    <Dialog
      title="Send feedback"
      description="Share ideas, issues, or what would make Corvane better for your Roblox projects."
      onClose={onClose}
      footer={<SendFooter sending={sending} canSend={canSend} label="Send feedback" onCancel={onClose} onSend={submit} />}
    >
      <div class="fb-dialog">
        <div class="fb-rating" role="group" aria-label="Optional rating">
          <span class="fb-rating-label">Optional rating</span>
          <button type="button" class="fb-choice" aria-pressed={rating === 'up'} onClick={() => toggle('up')}>
            <Icon name="thumbs-up" size={15} />
            Working well
          </button>
          <button type="button" class="fb-choice" aria-pressed={rating === 'down'} onClick={() => toggle('down')}>
            <Icon name="thumbs-down" size={15} />
            Needs work
          </button>
        </div>
        <textarea
          class="fb-text"
          rows={4}
          maxLength={FEEDBACK_LIMIT}
          placeholder="Tell us what’s working, what broke, or what you’d like to see next…"
          aria-label="Feedback details"
          data-autofocus
          value={text}
          onInput={(event) => setText(event.currentTarget.value)}
        />
        {text.length > FEEDBACK_COUNTER_FROM && (
          <p class="fb-counter">
            {text.length} / {FEEDBACK_LIMIT}
          </p>
        )}
        <SendError error={error} />
      </div>
    </Dialog>
  );
}

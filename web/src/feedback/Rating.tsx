// Thumbs up and down under an agent reply, and the tray that thanks, takes a note or the tags of
// what went wrong. The saved ratings belong to the controller; the tray is local to the message.
import { useEffect, useRef, useState } from 'preact/hooks';
import { feedbackTags, toggleTag, type FeedbackEntry, type Rating } from '../cloud/feedback';
import { Icon } from '../ui/Icon';
import { closedTray, pressThumb, traySend, trayTexts, type RatingChange, type Tray } from './tray';
import './feedback.css';
import { cutToCharacters } from '../format/text';

export interface RatingInputs {
  saved: FeedbackEntry | undefined;
  /** Records a rating of this message; rejects when it could not be sent (the change stays). */
  onRate: (rating: Rating, tags?: readonly string[], comment?: string) => Promise<void>;
}

export interface RatingControls {
  tray: Tray;
  saved: FeedbackEntry | undefined;
  press: (rating: Rating) => void;
  openNote: () => void;
  setNote: (note: string) => void;
  toggle: (tag: string) => void;
  dismiss: () => void;
  send: () => void;
}

const COMMENT_LIMIT = 2000;

export function useRating({ saved, onRate }: RatingInputs): RatingControls {
  const [tray, setTray] = useState<Tray>(closedTray);
  const alive = useRef(true);
  useEffect(
    () => () => {
      alive.current = false;
    },
    [],
  );

  const rate = (change: RatingChange) => onRate(change.rating, change.tags, change.comment);

  return {
    tray,
    saved,
    press(rating) {
      const step = pressThumb(saved, tray, rating);
      setTray(step.tray);
      if (!step.send) return;
      rate(step.send).catch(() => {
        if (alive.current) setTray((t) => ({ ...t, error: step.failure ?? '' }));
      });
    },
    openNote: () => setTray({ ...closedTray, state: 'up_note', note: saved?.comment ?? '' }),
    setNote: (note) => setTray((t) => ({ ...t, note: cutToCharacters(note, COMMENT_LIMIT) })),
    toggle: (tag) => setTray((t) => ({ ...t, tags: toggleTag(t.tags, tag) })),
    dismiss: () => setTray(closedTray),
    send() {
      const change = traySend(tray);
      if (!change || tray.sending) return;
      setTray((t) => ({ ...t, sending: true, error: '' }));
      rate(change).then(
        () => alive.current && setTray({ ...closedTray, state: 'sent' }),
        () => alive.current && setTray((t) => ({ ...t, sending: false, error: trayTexts.sendFailed })),
      );
    },
  };
}

/** "Good response" and "Poor response", pressed as the saved rating says. */
export function RatingButtons({ controls, buttonClass = 'icon-button' }: { controls: RatingControls; buttonClass?: string }) {
  const rating = controls.saved?.rating;
  return (
    <>
      <button
        type="button"
        class={`${buttonClass} rating-button`}
        aria-label="Good response"
        title="Good response"
        aria-pressed={rating === 'up'}
        onClick={() => controls.press('up')}
      >
        <Icon name="thumbs-up" size={14} />
      </button>
      <button
        type="button"
        class={`${buttonClass} rating-button`}
        aria-label="Poor response"
        title="Poor response"
        aria-pressed={rating === 'down'}
        onClick={() => controls.press('down')}
      >
        <Icon name="thumbs-down" size={14} />
      </button>
    </>
  );
}

export function RatingTray({ controls }: { controls: RatingControls }) {
  const { tray } = controls;
  if (tray.state === 'closed') return null;
  if (tray.state === 'up_thanks') {
    return (
      <div class="fb-tray fb-thanks">
        <div class="fb-line">
          <Icon name="check" size={14} class="fb-ok" />
          <span>Thanks for the feedback</span>
          <span aria-hidden="true">·</span>
          <button type="button" class="link-button" onClick={controls.openNote}>
            {controls.saved?.comment ? 'Edit note' : 'Add note'}
          </button>
          <button type="button" class="icon-button fb-close" aria-label="Dismiss feedback notice" title="Dismiss feedback notice" onClick={controls.dismiss}>
            <Icon name="x" size={13} />
          </button>
        </div>
        {tray.error && <p class="fb-error">{tray.error}</p>}
      </div>
    );
  }
  if (tray.state === 'sent') {
    return (
      <div class="fb-tray fb-sent">
        <div class="fb-line">
          <Icon name="check" size={14} class="fb-ok" />
          <span>Feedback sent — thank you</span>
          <button type="button" class="icon-button fb-close" aria-label="Dismiss confirmation" title="Dismiss confirmation" onClick={controls.dismiss}>
            <Icon name="x" size={13} />
          </button>
        </div>
      </div>
    );
  }
  const up = tray.state === 'up_note';
  return (
    <form
      class="fb-tray fb-form"
      onSubmit={(event) => {
        event.preventDefault();
        controls.send();
      }}
      onKeyDown={(event) => {
        if (event.key !== 'Escape') return;
        event.preventDefault();
        event.stopPropagation();
        controls.dismiss();
      }}
    >
      {!up && (
        <div class="fb-tags" role="group" aria-label="What went wrong?">
          {feedbackTags.map((tag) => (
            <button type="button" key={tag.id} class="fb-tag" aria-pressed={tray.tags.includes(tag.id)} onClick={() => controls.toggle(tag.id)}>
              {tag.label}
            </button>
          ))}
        </div>
      )}
      <div class="fb-line">
        <AutoFocusInput
          focus={up}
          class="fb-note"
          maxLength={COMMENT_LIMIT}
          placeholder={up ? 'What worked well? (optional)' : 'What could be better? (optional)'}
          label={up ? 'Add feedback note' : 'Additional feedback'}
          value={tray.note}
          onInput={controls.setNote}
        />
        <button type="button" class="btn fb-button" disabled={tray.sending} onClick={controls.dismiss}>
          Dismiss
        </button>
        <button type="submit" class="btn btn-primary fb-button" disabled={tray.sending}>
          {tray.sending ? 'Sending…' : 'Send'}
        </button>
      </div>
      {tray.error && <p class="fb-error">{tray.error}</p>}
    </form>
  );
}

function AutoFocusInput(props: {
  focus: boolean;
  class: string;
  maxLength: number;
  placeholder: string;
  label: string;
  value: string;
  onInput: (v: string) => void;
}) {
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (props.focus) input.current?.focus();
  }, [props.focus]);
  return (
    <input
      ref={input}
      type="text"
      class={props.class}
      maxLength={props.maxLength}
      placeholder={props.placeholder}
      aria-label={props.label}
      value={props.value}
      onInput={(event) => props.onInput(event.currentTarget.value)}
    />
  );
}

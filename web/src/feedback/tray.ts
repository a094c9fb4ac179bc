// The rating tray under an agent message: what a thumb press or a tray action does, as a pure
// step from the saved rating and the tray's state to the next state and the rating to send.
import type { FeedbackEntry, Rating } from '../cloud/feedback';

export type TrayState = 'closed' | 'up_thanks' | 'up_note' | 'down_tray' | 'sent';

export interface Tray {
  state: TrayState;
  tags: string[];
  note: string;
  sending: boolean;
  error: string;
}

/** A rating to record: tags and comment are left out (undefined) when not given. */
export interface RatingChange {
  rating: Rating;
  tags?: string[];
  comment?: string;
}

export interface TrayStep {
  tray: Tray;
  send?: RatingChange;
  /** The error shown when that send fails. */
  failure?: string;
}

export const trayTexts = {
  upFailed: 'Could not save feedback right now.',
  downFailed: 'Could not save rating yet — click Send to retry.',
  sendFailed: 'Could not send feedback. Check your connection and try again.',
} as const;

export const closedTray: Tray = { state: 'closed', tags: [], note: '', sending: false, error: '' };

/** A thumb pressed under a message whose saved rating is `saved`. */
export function pressThumb(saved: FeedbackEntry | undefined, tray: Tray, rating: Rating): TrayStep {
  if (saved?.rating === rating) {
    if (rating === 'up') {
      const shown = tray.state === 'up_thanks' || tray.state === 'up_note';
      return { tray: shown ? closedTray : { ...closedTray, state: 'up_thanks', note: saved.comment } };
    }
    if (tray.state === 'down_tray') return { tray: closedTray };
    return { tray: { ...closedTray, state: 'down_tray', tags: [...saved.tags], note: saved.comment } };
  }
  // A changed thumb sends empty tags and comment so the old ones are cleared.
  const changed = saved !== undefined;
  const send: RatingChange = changed ? { rating, tags: [], comment: '' } : { rating };
  return {
    tray: { ...closedTray, state: rating === 'up' ? 'up_thanks' : 'down_tray' },
    send,
    failure: rating === 'up' ? trayTexts.upFailed : trayTexts.downFailed,
  };
}

/** "Send" in a tray form: the tray's rating with its tags (none for "up") and the note trimmed. */
export function traySend(tray: Tray): RatingChange | null {
  if (tray.state === 'up_note') return { rating: 'up', comment: tray.note.trim() };
  if (tray.state === 'down_tray') return { rating: 'down', tags: [...tray.tags], comment: tray.note.trim() };
  return null;
}

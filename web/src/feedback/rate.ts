// The controller's rating step: the saved ratings change at once, then the rating is sent. The
// change stays when sending fails; the tray shows the failure and can send again.
import { cloudApi } from '../cloud/api';
import { mergeFeedback, type FeedbackMap } from '../cloud/feedback';
import type { RateMessage } from './Rating';

export interface RatingStore {
  /** Applies a change to the saved ratings of the open conversation. */
  update: (change: (ratings: FeedbackMap) => FeedbackMap) => void;
  /** The open conversation's id, read when the rating is made. */
  sessionId: () => string | undefined;
}

export function rateMessage(store: RatingStore, submit = cloudApi.submitFeedback): RateMessage {
  return async (messageKey, turnId, rating, tags, comment, excerpt) => {
    store.update((ratings) => mergeFeedback(ratings, messageKey, rating, tags, comment));
    const sessionId = store.sessionId();
    await submit({
      rating,
      messageKey,
      excerpt,
      ...(sessionId ? { sessionId } : {}),
      ...(turnId ? { turnId } : {}),
      ...(tags !== undefined ? { tags } : {}),
      ...(comment !== undefined ? { comment } : {}),
    });
  };
}

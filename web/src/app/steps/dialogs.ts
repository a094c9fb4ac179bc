// Opening and closing the window's dialogs and the picture viewer, and ratings.
import { mergeFeedback, type Rating } from '../../cloud/feedback';
import type { AppContext } from '../context';
import type { PictureView, SettingsPage } from '../state';
import { refreshBalance } from './account';

export function openSettings(ctx: AppContext, page: SettingsPage = 'general'): void {
  ctx.store.patch('dialogs', { settingsOpen: true, settingsPage: page });
}

export function closeSettings(ctx: AppContext): void {
  ctx.store.patch('dialogs', { settingsOpen: false });
}

export function openCredits(ctx: AppContext): void {
  ctx.store.patch('dialogs', { creditsOpen: true });
}

export function closeCredits(ctx: AppContext): void {
  ctx.store.patch('dialogs', { creditsOpen: false });
}

/** The credits dialog says the account was credited. */
export function credited(ctx: AppContext): Promise<void> {
  return refreshBalance(ctx);
}

export function openFeedback(ctx: AppContext): void {
  ctx.store.patch('dialogs', { feedbackOpen: true });
}

export function closeFeedback(ctx: AppContext): void {
  ctx.store.patch('dialogs', { feedbackOpen: false });
}

/** The AI report dialog about an excerpt ("" when opened from settings). */
export function openAiReport(ctx: AppContext, excerpt = ''): void {
  ctx.store.patch('dialogs', { aiReport: excerpt });
}

export function closeAiReport(ctx: AppContext): void {
  ctx.store.patch('dialogs', { aiReport: null });
}

/** Settings' credits, feedback and report entries close settings and open that dialog. */
export function fromSettings(ctx: AppContext, dialog: 'credits' | 'feedback' | 'report'): void {
  closeSettings(ctx);
  if (dialog === 'credits') openCredits(ctx);
  else if (dialog === 'feedback') openFeedback(ctx);
  else openAiReport(ctx, '');
}

export function openViewer(ctx: AppContext, picture: PictureView): void {
  ctx.store.patch('dialogs', { viewer: picture });
}

export function closeViewer(ctx: AppContext): void {
  ctx.store.patch('dialogs', { viewer: null });
}

export interface RatingInput {
  messageKey: string;
  turnId?: string;
  rating: Rating;
  tags?: readonly string[];
  comment?: string;
  excerpt?: string;
}

/**
 * Records a rating of an agent reply: the ratings show it at once, then it is sent. A failure
 * rejects for the rating tray to show; the shown rating stays.
 */
export async function rateMessage(ctx: AppContext, input: RatingInput): Promise<void> {
  const sessionId = ctx.book.currentId;
  const { ratings } = ctx.store.get().conversations;
  ctx.store.patch('conversations', { ratings: mergeFeedback(ratings, input.messageKey, input.rating, input.tags, input.comment) });
  await ctx.api.submitFeedback({
    rating: input.rating,
    ...(sessionId ? { sessionId } : {}),
    ...(input.turnId ? { turnId: input.turnId } : {}),
    messageKey: input.messageKey,
    ...(input.tags ? { tags: [...input.tags] } : {}),
    ...(input.comment !== undefined ? { comment: input.comment } : {}),
    ...(input.excerpt !== undefined ? { excerpt: input.excerpt } : {}),
  });
}

// Opening and closing the window's dialogs and the picture viewer.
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

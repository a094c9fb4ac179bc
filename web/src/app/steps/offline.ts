// The offline screen's "Try again": the list again and, when it loads, the open conversation.
import type { AppContext } from '../context';
import { openConversation, refreshConversations } from '../../conversation/conversations';

export async function tryAgain(ctx: AppContext): Promise<void> {
  const list = await refreshConversations(ctx, false);
  if (list && ctx.signedIn()) await openConversation(ctx, ctx.book.currentId);
}

// The controller's conversation steps on the step context: sending, attachments, stopping a
// reply, ratings, the composer's placeholder and focus, and the thread's scrolling.
import type { AppContext } from '../app/context';
import type { AppState } from '../app/state';
import type { Store } from '../app/store';
import { mergeFeedback, type Rating } from '../cloud/feedback';
import type { Block, BlockOf, Question } from '../feed/types';
import { readSetting, storageKeys, writeSetting } from '../settings-storage';
import { chosenListedPlace, hasLoginMismatch, rejectLowPoly, rememberBinding, runUploadGate, usernameOf } from '../studio-panel/controller';
import { isPausedLowPoly, uploadIssueOf, type UploadIssue } from '../studio-panel/model';
import { addAttachmentFiles, TOO_MANY_FILES, type PendingAttachment } from './attachments';
import { refreshConversations } from './conversations';
import { composerDisabled, composerPlaceholder } from './model';
import { sendMessage as runSend, stopReply as runStop, type SendRequest } from './send';
import { createThreadScroll, type ThreadScroll } from './Thread';

export function focusComposer(ctx: AppContext): void {
  ctx.composer.current?.focus();
}

/** The welcome screen's starter: it becomes the draft and the composer takes the focus. */
export function putStarter(ctx: AppContext, text: string): void {
  ctx.store.patch('conversations', { draft: text });
  focusComposer(ctx);
}

/** A window's thread scrolling, kept in the conversation's state, where "Jump to latest" reads it. */
export function storeThreadScroll(store: Store<AppState>): ThreadScroll {
  return createThreadScroll({
    get: () => store.get().conversations.stickToBottom,
    set: (value) => store.patch('conversations', { stickToBottom: value }),
  });
}

/** Questions of the thread's question cards not answered yet. */
export function openQuestions(blocks: readonly Block[]): Question[] {
  const questions: Question[] = [];
  for (const block of blocks) if (block.b === 'question' && !block.answered) questions.push(...block.questions);
  return questions;
}

/** The upload problem of the signed-in account, with its fixes bound to the window. */
export function uploadIssueFor(s: AppState, fixes: { redoSignIn: () => void; checkLogin: () => void; openAccountSettings?: () => void }): UploadIssue | null {
  return uploadIssueOf({
    uploads: s.account.uploads,
    unselected: s.account.unselectedAccount,
    signingIn: s.account.signingIn,
    signInError: s.account.signInError,
    username: usernameOf(s),
    robloxUserId: s.account.robloxUserId,
    studioAccount: s.account.studioAccount,
    checkingLogin: s.studio.checkingLogin,
    ...fixes,
  });
}

/** Whether there is an upload issue (for views that only need to know). */
export function hasUploadIssue(s: AppState): boolean {
  return !s.account.uploads || hasLoginMismatch(s);
}

export function isPaused(s: AppState): boolean {
  return isPausedLowPoly(hasUploadIssue(s), s.conversations.project);
}

/** The composer's placeholder, beside the thread's blocks as the window draws them. */
export function placeholderOf(s: AppState, blocks: readonly Block[]): string {
  return composerPlaceholder({
    placeChosen: chosenListedPlace(s) !== null,
    pausedLowPoly: isPaused(s),
    uploads: s.account.uploads,
    mismatch: hasLoginMismatch(s),
    username: usernameOf(s),
    hasBlocks: blocks.length > 0,
  });
}

export function isComposerDisabled(s: AppState): boolean {
  return composerDisabled({ loading: s.conversations.loading, placeChosen: chosenListedPlace(s) !== null, pausedLowPoly: isPaused(s) });
}

function newClientMessageId(): string {
  return crypto.randomUUID().replaceAll('-', '');
}

/** Keeps text the window did not deliver as its conversation's draft, beside what is there. */
function setAside(conversationId: string | null, text: string): void {
  const key = storageKeys.draft(conversationId);
  const there = readSetting(key, '');
  writeSetting(key, there && there !== text ? `${text}\n\n${there}` : text);
}

/**
 * Sends the request; resolves to whether it was delivered (the question card reads it). The send
 * belongs to the sign-in and the opening it began in: a result that comes after either changed
 * is dropped.
 */
export function sendMessage(ctx: AppContext, text: string, options: { fromQuestion?: boolean } = {}): Promise<boolean> {
  const read = () => ctx.store.get();
  const request: SendRequest = { text, ...(options.fromQuestion ? { fromQuestion: true } : {}) };
  const scope = ctx.signedIn();
  if (!scope) return Promise.resolve(false);
  const abort = scope.controller();
  let generation = ctx.book.openGeneration;
  const signedIn = () => !scope.disposed && ctx.signedIn() === scope;
  const current = () => signedIn() && ctx.book.openGeneration === generation;
  const mine = { abort: abort.abort };
  if (!read().conversations.sending) ctx.book.send = mine;
  return runSend(
    {
      signal: abort.signal,
      current,
      signedIn,
      setAside: (conversationId, words) => {
        // A conversation of none is the next account's as much as this one's: nothing is kept.
        if (conversationId !== null || signedIn()) setAside(conversationId, words);
      },
      snapshot: () => {
        const s = read();
        const openId = s.conversations.openId;
        return {
          sending: s.conversations.sending,
          replyRunning: s.conversations.runningJob !== null,
          offline: s.conversations.offline,
          openId,
          place: chosenListedPlace(s),
          pending: s.conversations.pendingAttachments,
          projectStyle: typeof s.conversations.project?.art_style === 'string' ? s.conversations.project.art_style : null,
          openQuestions: openQuestions(ctx.host.threadBlocks(s)),
          boundStudio: openId === null ? undefined : ctx.book.bindingCache.get(openId),
        };
      },
      now: () => ctx.api.core.clock.now(),
      toast: (message, tone, code) => ctx.toast(message, tone, code),
      uploadGate: () => runUploadGate(ctx),
      rejectLowPoly: (kind) => rejectLowPoly(ctx, kind),
      setSending: (sending) => ctx.store.patch('conversations', { sending }),
      setDraft: (draft) => ctx.store.patch('conversations', { draft }),
      stickToBottom: () => ctx.threadScroll.stick(),
      appendItem: (item) => ctx.store.patch('conversations', { items: [...read().conversations.items, item] }),
      removeItem: (item) => ctx.store.patch('conversations', { items: read().conversations.items.filter((i) => i !== item) }),
      createConversation: (name) => ctx.api.createConversation(name),
      adoptConversation: (id) => {
        // The new conversation becomes the open one, keeping what the send has shown so far.
        ctx.book.openGeneration += 1;
        generation = ctx.book.openGeneration;
        ctx.book.currentId = id;
        ctx.book.lastSeq = 0;
        writeSetting(storageKeys.draft(null), null);
        writeSetting(storageKeys.openConversation, id);
        ctx.store.patch('conversations', { openId: id, loading: false });
      },
      bindStudio: (id, place) => ctx.api.bindStudio(id, place),
      rememberBinding: (id, placeId) => rememberBinding(ctx, id, placeId),
      updatePending: (change) => ctx.store.patch('conversations', { pendingAttachments: change(read().conversations.pendingAttachments) }),
      upload: (id, file, type, signal) => ctx.api.upload(id, file, type, signal),
      send: (id, message, clientId, ids, signal) => ctx.api.send(id, message, clientId, ids, signal),
      newClientMessageId,
      startJob: (job) => {
        ctx.book.sentJobs.add(job);
        ctx.store.patch('conversations', { runningJob: job });
      },
      refreshConversations: () => void refreshConversations(ctx, true),
      markNoUploads: () => ctx.store.patch('account', { uploads: false }),
      openCredits: () => ctx.host.openCredits(),
    },
    request,
  ).finally(() => {
    abort.done();
    if (ctx.book.send === mine) ctx.book.send = null;
  });
}

/** Checks and appends files to the pending attachments, then focuses the composer. */
export function addAttachments(ctx: AppContext, files: Iterable<File>): void {
  const added = addAttachmentFiles(ctx.store.get().conversations.pendingAttachments, files);
  for (const refusal of added.refusals) ctx.toast(refusal, 'error');
  if (added.tooMany) ctx.toast(TOO_MANY_FILES, 'info');
  ctx.store.patch('conversations', { pendingAttachments: added.pending });
  focusComposer(ctx);
}

export function removeAttachment(ctx: AppContext, index: number): void {
  const pending = ctx.store.get().conversations.pendingAttachments;
  if (pending[index]?.busy) return;
  ctx.store.patch('conversations', { pendingAttachments: pending.filter((_p: PendingAttachment, i: number) => i !== index) });
}

export function stopReply(ctx: AppContext): Promise<void> {
  const scope = ctx.signedIn();
  return runStop({
    runningJob: () => ctx.store.get().conversations.runningJob,
    cancel: (job) => ctx.api.cancel(job),
    abortSend: () => ctx.book.send?.abort(new DOMException('The send was stopped.', 'AbortError')),
    current: () => scope !== null && !scope.disposed && ctx.signedIn() === scope,
    toast: (message, tone, code) => ctx.toast(message, tone, code),
  });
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
export async function rateReply(ctx: AppContext, input: RatingInput): Promise<void> {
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

/** Records a rating of an agent message (the rating tray hears of a failure). */
export function rateMessage(ctx: AppContext, block: BlockOf<'agent'>, rating: Rating, tags?: readonly string[], comment?: string): Promise<void> {
  return rateReply(ctx, {
    messageKey: block.messageKey,
    ...(block.turnId !== undefined ? { turnId: block.turnId } : {}),
    rating,
    ...(tags !== undefined ? { tags } : {}),
    ...(comment !== undefined ? { comment } : {}),
    excerpt: block.text,
  });
}

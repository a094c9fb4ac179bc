// The conversation steps on the step context: the list, opening a conversation, the live feed
// and drafts.
import type { AppContext } from '../app/context';
import type { TimerScope } from '../app/timers';
import type { Conversation } from '../cloud/api';
import { isTimeout, retryAfterOf, supportCodeOf } from '../cloud/errors';
import { feedbackByMessageKey } from '../cloud/feedback';
import { applyLiveEvent, openedFeedState, type FeedState } from '../feed/live';
import { artifactRefOf } from '../feed/read';
import type { FeedEvent, Screenshot } from '../feed/types';
import { storageKeys, readSetting, writeSetting } from '../settings-storage';
import { rememberBinding } from '../studio-panel/controller';
import { isReportableError } from '../telemetry/filters';
import { conversationTimings } from './timings';

/** Loads the list. Gives it, or nothing when it could not be loaded (then the window is offline). */
export async function refreshConversations(ctx: AppContext, quiet = false): Promise<readonly Conversation[] | undefined> {
  const scope = ctx.signedIn();
  if (!scope) return undefined;
  try {
    const list = await ctx.api.conversations();
    if (scope.disposed) return undefined;
    ctx.store.patch('conversations', { list, offline: false });
    return list;
  } catch (error) {
    if (scope.disposed) return undefined;
    if (quiet) {
      try {
        await scope.sleep(conversationTimings.listQuietRetryMs);
      } catch {
        return undefined;
      }
      return refreshConversations(ctx, false);
    }
    ctx.store.patch('conversations', { offline: true, offlineSupportCode: supportCodeOf(error) ?? null });
    return undefined;
  }
}

function screenshotsOf(images: unknown): Screenshot[] {
  if (!Array.isArray(images)) return [];
  const shots: Screenshot[] = [];
  for (const image of images) {
    if (!image || typeof image !== 'object') continue;
    const { label, ref: value } = image as { label?: unknown; ref?: unknown };
    const ref = artifactRefOf(value);
    if (!ref) continue;
    shots.push({ label: typeof label === 'string' ? label : '', ref });
  }
  return shots;
}

function runningJobOf(turns: unknown): string | null {
  if (!Array.isArray(turns)) return null;
  for (const turn of turns) {
    if (!turn || typeof turn !== 'object') continue;
    const { status, job_id } = turn as { status?: unknown; job_id?: unknown };
    if (status === 'queued' || status === 'running') return typeof job_id === 'string' && job_id ? job_id : null;
  }
  return null;
}

interface StudioTarget {
  studio_id?: unknown;
  this_device?: unknown;
}

/** Chooses the Studio place of a conversation being opened, from its binding. */
function choosePlace(ctx: AppContext, id: string, target: unknown): void {
  const t = target && typeof target === 'object' ? (target as StudioTarget) : null;
  const studioId = t && typeof t.studio_id === 'string' && t.studio_id ? t.studio_id : null;
  if (t && t.this_device === true && studioId) {
    rememberBinding(ctx, id, studioId);
    ctx.store.patch('studio', { chosenPlace: studioId });
    return;
  }
  ctx.book.bindingCache.delete(id);
  const stored = readSetting(storageKeys.studio(id));
  if (stored) ctx.store.patch('studio', { chosenPlace: stored });
  else if (studioId) ctx.store.patch('studio', { chosenPlace: studioId });
}

/** Opens a conversation (or none: a new one). Late answers of an older opening are dropped. */
export async function openConversation(ctx: AppContext, id: string | null): Promise<void> {
  const { book, store } = ctx;
  const generation = ++book.openGeneration;
  const same = book.currentId === id;
  book.currentId = id;
  book.lastOpenFailed = false;
  book.lastSeq = 0;
  book.sentJobs = new Set();
  if (!same) store.patch('layout', { inspectorOpenedWhileEmpty: false });
  // One change, so that nothing sees the new conversation open and not loading yet.
  store.patch('conversations', {
    openId: id,
    loading: id !== null,
    stickToBottom: true,
    draft: readSetting(storageKeys.draft(id), ''),
    ...(same ? {} : { items: [], project: null, screenshots: [], runningJob: null, ratings: {} }),
  });
  writeSetting(storageKeys.openConversation, id);
  if (id === null) return;

  const current = () => book.openGeneration === generation;
  try {
    const events: FeedEvent[] = [];
    try {
      await ctx.api.feed(id, 0, false, (event) => {
        if (event && typeof event === 'object') events.push(event as FeedEvent);
      });
    } catch (error) {
      // A feed that comes too slowly opens with what came; the live feed brings the rest.
      if (!isTimeout(error)) throw error;
    }
    const [turns, target, images, feedback] = await Promise.all([
      ctx.api.turns(id),
      ctx.api.studioTarget(id),
      ctx.api.images(id),
      ctx.api.sessionFeedback(id).catch(() => [] as unknown[]),
    ]);
    if (!current()) return;
    const opened = openedFeedState(events, ctx.api.core.clock.now());
    book.lastSeq = opened.lastSeq;
    store.patch('conversations', {
      items: opened.items,
      project: opened.project,
      screenshots: screenshotsOf(images),
      ratings: feedbackByMessageKey(feedback),
      runningJob: runningJobOf(turns),
    });
    choosePlace(ctx, id, target);
    store.patch('conversations', { offline: false });
  } catch (error) {
    if (!current()) return;
    book.lastOpenFailed = true;
    if (isReportableError(error)) ctx.reports.crash(error);
    store.patch('conversations', { offline: true, offlineSupportCode: supportCodeOf(error) ?? null });
  } finally {
    if (current()) store.patch('conversations', { loading: false });
  }
}

/** A new conversation: ignored while a send runs. */
export function newConversation(ctx: AppContext): void {
  if (ctx.store.get().conversations.sending) return;
  ctx.host.closeOverlay();
  void openConversation(ctx, null);
}

/** Selecting a conversation in the sidebar. */
export function selectConversation(ctx: AppContext, id: string): void {
  ctx.host.closeOverlay();
  void openConversation(ctx, id);
}

function feedStateOf(ctx: AppContext): FeedState {
  const c = ctx.store.get().conversations;
  return {
    items: c.items,
    lastSeq: ctx.book.lastSeq,
    project: c.project,
    screenshots: c.screenshots,
    runningJob: c.runningJob,
    sentJobs: ctx.book.sentJobs,
  };
}

/** A turn ended: the balance, the list and the account again. */
function turnEnded(ctx: AppContext): void {
  void ctx.host.refreshBalance();
  void refreshConversations(ctx, true);
  void ctx.host.refreshAccount();
}

/** Applies one live event of the open conversation. */
export function receiveLiveEvent(ctx: AppContext, conversationId: string, event: unknown): void {
  if (ctx.book.currentId !== conversationId || !event || typeof event !== 'object') return;
  const outcome = applyLiveEvent(feedStateOf(ctx), event as FeedEvent, ctx.api.core.clock.now());
  const next = outcome.state;
  ctx.book.lastSeq = next.lastSeq;
  ctx.book.sentJobs = next.sentJobs as Set<string>;
  ctx.store.patch('conversations', {
    items: next.items,
    project: next.project,
    screenshots: next.screenshots,
    runningJob: next.runningJob,
  });
  if (outcome.turnEnded) turnEnded(ctx);
  if (outcome.outOfCredits) ctx.host.openCredits();
}

/** Applies a live event; one that cannot be applied is reported and passed over. */
function receiveSafely(ctx: AppContext, conversationId: string, event: unknown): void {
  try {
    receiveLiveEvent(ctx, conversationId, event);
  } catch (error) {
    ctx.reports.crash(error);
  }
}

/**
 * The live feed of one open conversation, until its scope ends: one long poll at a time. A poll
 * the service held asks again at once; one that ended sooner than the floor waits out the rest
 * of it. A failure waits a growing, randomised pause, or as long as the service asked
 * (Retry-After), up to the longest pause.
 */
export async function runLiveFeed(ctx: AppContext, scope: TimerScope, conversationId: string): Promise<void> {
  let pause: number = conversationTimings.feedPauseMs;
  while (!scope.disposed && ctx.book.currentId === conversationId) {
    const request = scope.controller();
    const began = performance.now();
    let wait: number;
    try {
      await ctx.api.feed(conversationId, ctx.book.lastSeq, true, (event) => receiveSafely(ctx, conversationId, event), request.signal);
      pause = conversationTimings.feedPauseMs;
      wait = conversationTimings.feedFloorMs - (performance.now() - began);
    } catch (error) {
      if (scope.disposed) return;
      if (isReportableError(error)) ctx.reports.crash(error);
      const asked = Math.min(conversationTimings.feedMaxPauseMs, retryAfterOf(error) ?? 0);
      wait = Math.max(asked, pause * (0.5 + ctx.random() * 0.5), conversationTimings.feedFloorMs - (performance.now() - began));
      pause = Math.min(conversationTimings.feedMaxPauseMs, pause * 2);
    } finally {
      request.done();
    }
    if (wait > 0) {
      try {
        await scope.sleep(wait);
      } catch {
        return;
      }
    }
  }
}

/** Writes the draft of the open conversation (an empty draft removes its key). */
export function saveDraft(ctx: AppContext): void {
  const { openId, draft } = ctx.store.get().conversations;
  writeSetting(storageKeys.draft(openId), draft === '' ? null : draft);
}

export function changeDraft(ctx: AppContext, draft: string): void {
  ctx.store.patch('conversations', { draft });
}

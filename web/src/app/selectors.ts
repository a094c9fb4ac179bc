// What the views are given, derived from the state: the working flags, the live label, the
// title and status pill, the main column's choice and the balance shown.
import { buildThreadBlocks } from '../feed/blocks';
import { isThinking } from '../feed/items';
import { conversationStatus } from '../feed/status';
import type { Block, Item } from '../feed/types';
import { capitalizeFirst, shownUnits, titleCaseWords } from '../format/format';
import type { Status } from '../ui/status';
import { hasLoginMismatch } from '../studio-panel/controller';
import type { AppState, Balance } from './state';

export const WORKING_IN_STUDIO = 'Working in Studio…';
export const THINKING = 'Thinking…';
export const NEW_CONVERSATION = 'New conversation';

/** A send runs or the open conversation has a running job. */
export function isBusy(s: AppState): boolean {
  return s.conversations.sending || s.conversations.runningJob !== null;
}

export function isWorkingInStudio(s: AppState): boolean {
  const id = s.conversations.openId;
  return id !== null && s.studio.workingInStudio.has(id);
}

export function isWorking(s: AppState): boolean {
  return isBusy(s) || isWorkingInStudio(s);
}

export function liveLabel(s: AppState): string | null {
  if (isWorkingInStudio(s)) return WORKING_IN_STUDIO;
  if (isBusy(s) && isThinking(s.conversations.items)) return THINKING;
  return null;
}

/**
 * `fn` with its last answer kept: called again with the same arguments (each the same value or
 * object), it gives that answer back, so a view that compares what it selected sees no change.
 */
function keepLast<A extends readonly unknown[], R>(fn: (...args: A) => R): (...args: A) => R {
  let last: { args: A; result: R } | null = null;
  return (...args: A): R => {
    if (last && last.args.length === args.length && last.args.every((arg, i) => Object.is(arg, args[i]))) return last.result;
    const result = fn(...args);
    last = { args, result };
    return result;
  };
}

const blocksOf = keepLast((items: readonly Item[], working: boolean): Block[] => buildThreadBlocks(items, working));

/** The thread's blocks, computed again only when the items or the working flag change. */
export function threadBlocks(s: AppState): Block[] {
  return blocksOf(s.conversations.items, isWorking(s));
}

export function conversationTitleOf(s: AppState): string {
  const name = s.conversations.project?.name;
  if (s.conversations.project && typeof name === 'string' && name) return titleCaseWords(name);
  const id = s.conversations.openId;
  const listed = id ? s.conversations.list?.find((c) => c.id === id) : undefined;
  if (listed && listed.title && listed.title !== NEW_CONVERSATION) return capitalizeFirst(listed.title);
  return NEW_CONVERSATION;
}

export function statusPill(s: AppState): Status {
  const state: Parameters<typeof conversationStatus>[0] = {
    offline: s.conversations.offline,
    connecting: s.conversations.loading,
    working: isWorking(s),
    uploads: s.account.uploads,
    studioMismatch: hasLoginMismatch(s),
    projectStatus: s.conversations.project?.status ?? null,
  };
  return conversationStatus(state);
}

export type MainColumn = 'offline' | 'loading' | 'welcome' | 'thread';

export function mainColumnOf(s: AppState): MainColumn {
  const blocks = threadBlocks(s);
  if (s.conversations.offline && blocks.length === 0) return 'offline';
  if (s.conversations.loading) return 'loading';
  if (blocks.length === 0 && !isWorking(s)) return 'welcome';
  return 'thread';
}

/** Some reply runs: this window's send or job, or any conversation of the list working. */
export function anyReplyRunning(s: AppState): boolean {
  return isBusy(s) || !!s.conversations.list?.some((c) => c.working);
}

const balanceShown = keepLast((balance: Balance | null, running: boolean): Balance | null =>
  balance ? { ...balance, available_units: shownUnits(Number(balance.available_units ?? 0), running) } : null,
);

/** The balance record with its units as shown: at least 2 while a reply runs anywhere. */
export function shownBalance(s: AppState): Balance | null {
  return balanceShown(s.credits.balance, anyReplyRunning(s));
}

// Feed events to conversation items. Every function returns a new list (or the same list when
// nothing changes); items are never edited in place, only the new list is built up in place.
import { isBlank } from '../format/text';
import { questionsOf } from './options';
import { artifactRefOf, attachmentNotesOf, numberField, textField } from './read';
import type { FeedEvent, Item, ItemOf } from './types';

export const OUT_OF_CREDITS_NOTE = 'Paused: out of credits. Top up your credits and this build will continue from where it stopped.';
export const STOPPED_NOTE = 'Stopped. Work already finished in Studio stays there.';

export function turnErrorText(error?: string | null): string {
  if (error === 'model_service_busy') {
    return 'The AI service is too busy right now. Your work so far is saved; please try again in a few minutes.';
  }
  return 'This reply stopped because of a problem on our side. Your work so far is saved; send a message to try again.';
}

function isPassingNote(item: Item): boolean {
  return item.t === 'note' && item.transient === true;
}

/**
 * A list edited in place by a run of events. It counts its passing notes, so a run of events
 * filters the list only when there is a note to drop, and stays linear in the number of events.
 */
class ItemList {
  items: Item[];
  private passing: number;

  constructor(items: readonly Item[]) {
    this.items = items.slice();
    this.passing = items.reduce((n, item) => (isPassingNote(item) ? n + 1 : n), 0);
  }

  /** A passing note lasts until the next event that changes the list. */
  dropPassing(): void {
    if (this.passing === 0) return;
    this.items = this.items.filter((item) => !isPassingNote(item));
    this.passing = 0;
  }

  push(item: Item): void {
    this.items.push(item);
    if (isPassingNote(item)) this.passing += 1;
  }
}

/** Applies one event to the list; false when the event changes nothing. */
function edit(list: ItemList, event: FeedEvent, now: number): boolean {
  const at = numberField(event.at) ?? now;

  switch (event.kind) {
    case 'user': {
      const files = attachmentNotesOf(event.attachments);
      const item: ItemOf<'user'> = files ? { t: 'user', text: textField(event.text), at, files } : { t: 'user', text: textField(event.text), at };
      list.dropPassing();
      list.push(item);
      return true;
    }
    case 'text': {
      list.dropPassing();
      const last = list.items[list.items.length - 1];
      const text = textField(event.text);
      const turnId = textField(event.turn_id) || undefined;
      const seq = numberField(event.seq);
      if (last?.t === 'agent') {
        const merged: ItemOf<'agent'> = {
          ...last,
          text: last.text + text,
          ...(last.turnId === undefined && turnId !== undefined ? { turnId } : {}),
          ...(last.seq === undefined && seq !== undefined ? { seq } : {}),
        };
        list.items[list.items.length - 1] = merged;
        return true;
      }
      const item: ItemOf<'agent'> = { t: 'agent', text, at };
      list.push({ ...item, ...(turnId !== undefined ? { turnId } : {}), ...(seq !== undefined ? { seq } : {}) });
      return true;
    }
    case 'plan': {
      const text = textField(event.text);
      if (isBlank(text)) return false;
      list.dropPassing();
      list.push({ t: 'step', text, at });
      return true;
    }
    case 'thinking': {
      if (event.status === 'done') list.dropPassing();
      list.push({ t: 'thinking', active: event.status === 'active' });
      return true;
    }
    case 'question': {
      const questions = questionsOf(event.questions);
      if (questions.length === 0) return false;
      const requestId = textField(event.request_id);
      list.dropPassing();
      const asked = (item: Item) => item.t === 'question' && item.requestId === requestId;
      if (list.items.some(asked)) list.items = list.items.filter((item) => !asked(item));
      list.push({ t: 'question', requestId, questions, at });
      return true;
    }
    case 'done':
      list.dropPassing();
      list.push({ t: 'done', at });
      return true;
    case 'image': {
      const ref = artifactRefOf(event.ref);
      if (!ref) return false;
      list.dropPassing();
      list.push({ t: 'image', label: textField(event.label), ref, at });
      return true;
    }
    case 'notice': {
      const text = textField(event.text);
      if (!text) return false;
      list.dropPassing();
      list.push({ t: 'note', text, transient: true });
      return true;
    }
    case 'turn': {
      list.dropPassing();
      if (event.status === 'completed') return true;
      if (event.error === 'out_of_credits') list.push({ t: 'note', text: OUT_OF_CREDITS_NOTE, tone: 'warning' });
      else if (event.status === 'cancelled') list.push({ t: 'note', text: STOPPED_NOTE });
      else list.push({ t: 'note', text: turnErrorText(typeof event.error === 'string' ? event.error : undefined), tone: 'warning' });
      return true;
    }
    default:
      return false;
  }
}

/** The list after one feed event; `now` (service seconds) dates events that carry no `at`. */
export function applyFeedEvent(items: readonly Item[], event: FeedEvent, now: number): readonly Item[] {
  const list = new ItemList(items);
  return edit(list, event, now) ? list.items : items;
}

/** The list after a run of feed events, in their order: as one `applyFeedEvent` each, in linear time. */
export function applyFeedEvents(items: readonly Item[], events: readonly FeedEvent[], now: number): readonly Item[] {
  const list = new ItemList(items);
  for (const event of events) edit(list, event, now);
  return list.items;
}

/** Whether the agent is thinking, read back from the end of the list. */
export function isThinking(items: readonly Item[]): boolean {
  for (let i = items.length - 1; i >= 0; i--) {
    const item = items[i]!;
    if (item.t === 'thinking') return item.active;
    if (item.t === 'user' || item.t === 'done' || item.t === 'err' || item.t === 'agent') return false;
  }
  return false;
}

// Feed events to conversation items. Every function returns a new list (or the same list when
// nothing changes); items are never edited in place.
import { serverNow } from '../cloud/clock';
import { isBlank } from '../format/text';
import { questionsOf } from './options';
import { arrayField, numberField, textField } from './read';
import type { ArtifactRef, AttachmentNote, FeedEvent, Item, ItemOf } from './types';

export const OUT_OF_CREDITS_NOTE =
  'Paused: out of credits. Top up your credits and this build will continue from where it stopped.';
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

/** The list after one feed event; `now` (service seconds) dates events that carry no `at`. */
export function applyFeedEvent(items: readonly Item[], event: FeedEvent, now: number = serverNow()): readonly Item[] {
  const at = numberField(event.at) ?? now;
  // A passing note lasts until the next event that changes the list.
  const base = () => items.filter((item) => !isPassingNote(item));

  switch (event.kind) {
    case 'user': {
      const files = arrayField<AttachmentNote>(event.attachments);
      const item: ItemOf<'user'> = files ? { t: 'user', text: textField(event.text), at, files } : { t: 'user', text: textField(event.text), at };
      return [...base(), item];
    }
    case 'text': {
      const list = base();
      const last = list[list.length - 1];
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
        list[list.length - 1] = merged;
        return list;
      }
      const item: ItemOf<'agent'> = { t: 'agent', text, at };
      return [...list, { ...item, ...(turnId !== undefined ? { turnId } : {}), ...(seq !== undefined ? { seq } : {}) }];
    }
    case 'plan': {
      const text = textField(event.text);
      if (isBlank(text)) return items;
      return [...base(), { t: 'step', text, at }];
    }
    case 'thinking': {
      const item: Item = { t: 'thinking', active: event.status === 'active' };
      return event.status === 'done' ? [...base(), item] : [...items, item];
    }
    case 'question': {
      const questions = questionsOf(event.questions);
      if (questions.length === 0) return items;
      const requestId = textField(event.request_id);
      return [
        ...base().filter((item) => !(item.t === 'question' && item.requestId === requestId)),
        { t: 'question', requestId, questions, at },
      ];
    }
    case 'done':
      return [...base(), { t: 'done', at }];
    case 'image':
      return [...base(), { t: 'image', label: textField(event.label), ref: event.ref as ArtifactRef, at }];
    case 'notice': {
      const text = textField(event.text);
      if (!text) return items;
      return [...base(), { t: 'note', text, transient: true }];
    }
    case 'turn': {
      if (event.status === 'completed') return base();
      if (event.error === 'out_of_credits') return [...base(), { t: 'note', text: OUT_OF_CREDITS_NOTE, tone: 'warning' }];
      if (event.status === 'cancelled') return [...base(), { t: 'note', text: STOPPED_NOTE }];
      return [...base(), { t: 'note', text: turnErrorText(typeof event.error === 'string' ? event.error : undefined), tone: 'warning' }];
    }
    default:
      return items;
  }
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

// Ratings of the agent's messages: the request body and the per-message map the thread shows.
import { collapseWhiteSpace, cutToCharacters, isBlank, trimText } from '../format/text';

export const feedbackTags = [
  { id: 'wrong_result', label: 'Wrong result' },
  { id: 'incomplete', label: 'Incomplete' },
  { id: 'broke_studio', label: 'Broke Studio' },
  { id: 'too_slow', label: 'Too slow' },
] as const;

export type Rating = 'up' | 'down';
/** What a feedback request carries: a message's rating, or "note" for general feedback without one. */
export type FeedbackRating = Rating | 'note';

export interface FeedbackEntry {
  rating: Rating;
  tags: string[];
  comment: string;
}

export type FeedbackMap = Readonly<Record<string, FeedbackEntry>>;

const TAG_PATTERN = /^[a-z0-9][a-z0-9_-]{0,31}$/;
const MAX_TAGS = 6;
const COMMENT_LENGTH = 2000;
const MESSAGE_KEY_LENGTH = 128;
const EXCERPT_LENGTH = 400;
const KNOWN = new Set<string>(feedbackTags.map((t) => t.id));

export function normalizeTags(tags: unknown): string[] {
  if (!Array.isArray(tags)) return [];
  const taken: string[] = [];
  for (const tag of tags) {
    if (taken.length >= MAX_TAGS) break;
    if (typeof tag !== 'string') continue;
    const t = trimText(tag).toLowerCase();
    if (TAG_PATTERN.test(t) && !taken.includes(t)) taken.push(t);
  }
  return taken;
}

export function knownTags(tags: unknown): string[] {
  return normalizeTags(tags).filter((t) => KNOWN.has(t));
}

/** The known tags, in their fixed order, that are selected after toggling one. */
export function toggleTag(selection: readonly string[], tag: string): string[] {
  const next = new Set(selection);
  if (next.has(tag)) next.delete(tag);
  else next.add(tag);
  return feedbackTags.map((t) => t.id).filter((id) => next.has(id));
}

export interface FeedbackRecord {
  rating: FeedbackRating;
  sessionId?: string;
  turnId?: string;
  messageKey?: string;
  tags?: unknown;
  comment?: string;
  excerpt?: string;
}

export function feedbackBody(record: FeedbackRecord): Record<string, unknown> {
  const body: Record<string, unknown> = { rating: record.rating };
  const sessionId = trimText(record.sessionId ?? '');
  if (sessionId) body.session_id = sessionId;
  const turnId = trimText(record.turnId ?? '');
  if (turnId) body.turn_id = turnId;
  const key = cutToCharacters(trimText(record.messageKey ?? ''), MESSAGE_KEY_LENGTH);
  if (key) body.message_key = key;
  if (record.tags !== undefined) body.tags = normalizeTags(record.tags);
  if (record.comment !== undefined) body.comment = cutToCharacters(trimText(record.comment), COMMENT_LENGTH);
  const excerpt = cutToCharacters(collapseWhiteSpace(record.excerpt ?? ''), EXCERPT_LENGTH);
  if (excerpt) body.message_excerpt = excerpt;
  return body;
}

export function feedbackByMessageKey(list: unknown): Record<string, FeedbackEntry> {
  // Keys come from the service: a key such as "__proto__" must stay an ordinary entry.
  const map: Record<string, FeedbackEntry> = Object.create(null);
  if (!Array.isArray(list)) return map;
  for (const item of list) {
    if (!item || typeof item !== 'object') continue;
    const { message_key, rating, tags, comment } = item as Record<string, unknown>;
    if (typeof message_key !== 'string' || isBlank(message_key)) continue;
    if (rating !== 'up' && rating !== 'down') continue;
    map[trimText(message_key)] = {
      rating,
      tags: knownTags(tags),
      comment: typeof comment === 'string' ? cutToCharacters(comment, COMMENT_LENGTH) : '',
    };
  }
  return map;
}

export function mergeFeedback(map: FeedbackMap, messageKey: string, rating: Rating, tags?: unknown, comment?: string): Record<string, FeedbackEntry> {
  const entry = Object.prototype.hasOwnProperty.call(map, messageKey) ? map[messageKey] : undefined;
  const changed = entry !== undefined && entry.rating !== rating;
  const nextTags = tags !== undefined ? knownTags(tags) : changed ? [] : (entry?.tags ?? []);
  const nextComment = comment !== undefined ? cutToCharacters(trimText(comment), COMMENT_LENGTH) : changed ? '' : (entry?.comment ?? '');
  return { ...map, [messageKey]: { rating, tags: nextTags, comment: nextComment } };
}

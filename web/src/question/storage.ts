// What the question card keeps in local storage per request: the answers being edited under
// "answers:" and the answers sent under "answered:", and the send that moves them from the one
// to the other. These helpers never throw.
import type { AnswerRecord } from '../feed/types';

export const answersKey = (requestId: string) => `answers:${requestId}`;
export const answeredKey = (requestId: string) => `answered:${requestId}`;

function isRecord(value: unknown): value is AnswerRecord {
  if (!value || typeof value !== 'object') return false;
  const { question_id, selected, text } = value as Record<string, unknown>;
  return typeof question_id === 'string' && Array.isArray(selected) && typeof text === 'string';
}

/** The well-formed records stored under a key; anything unreadable counts as nothing stored. */
export function readRecords(key: string): AnswerRecord[] {
  let raw: string | null | undefined;
  try {
    raw = globalThis.localStorage?.getItem(key);
  } catch {
    return [];
  }
  if (!raw) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(raw);
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  return parsed.filter(isRecord).map((r) => ({
    question_id: r.question_id,
    selected: r.selected.filter((s): s is string => typeof s === 'string'),
    text: r.text,
  }));
}

export function writeRecords(key: string, records: readonly AnswerRecord[]): void {
  try {
    globalThis.localStorage?.setItem(key, JSON.stringify(records));
  } catch {
    // Storage full or unavailable: the card works on without it.
  }
}

export function removeRecords(key: string): void {
  try {
    globalThis.localStorage?.removeItem(key);
  } catch {
    // As above.
  }
}

/** The answers being edited for a request, kept across restarts. */
export function storedDraft(requestId: string): AnswerRecord[] {
  return readRecords(answersKey(requestId));
}

export function storeDraft(requestId: string, records: readonly AnswerRecord[]): void {
  writeRecords(answersKey(requestId), records);
}

/** The answers this window sent for a request, for the answered card's summary. */
export function sentAnswers(requestId: string): AnswerRecord[] {
  return readRecords(answeredKey(requestId));
}

/**
 * Sends the answers of a request: they are stored as sent before the send starts, so the card
 * that the reply answers can show them; delivered, the draft goes; not delivered (or failed),
 * the mark of sent goes and the draft stays, for the card that opens again. Resolves to
 * whether they were delivered; never rejects.
 */
export async function deliverAnswers(requestId: string, records: readonly AnswerRecord[], deliver: () => Promise<boolean>): Promise<boolean> {
  writeRecords(answeredKey(requestId), records);
  let delivered = false;
  try {
    delivered = await deliver();
  } catch {
    delivered = false;
  }
  removeRecords(delivered ? answersKey(requestId) : answeredKey(requestId));
  return delivered;
}

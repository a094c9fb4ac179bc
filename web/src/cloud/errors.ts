import { refusalFor } from './texts';

/** A request the service refused: a user-facing sentence plus what support needs. */
export class CloudApiError extends Error {
  readonly status: number;
  readonly code: string;
  readonly reason: string;
  readonly requestId: string | undefined;
  /** The service asked to be left alone this long (its Retry-After), if it said. */
  readonly retryAfterMs: number | undefined;

  constructor(message: string, status: number, code: string, reason = '', requestId?: string, retryAfterMs?: number) {
    super(message);
    this.name = 'CloudApiError';
    this.status = status;
    this.code = code;
    this.reason = reason;
    this.requestId = requestId;
    this.retryAfterMs = retryAfterMs;
  }
}

/** The code of an answer whose body could not be read as what was asked for. */
export const BAD_ANSWER = 'bad_answer';
export const BAD_ANSWER_TEXT = 'The Corvane service sent an answer the app could not read. Try again in a moment.';
export const TIMED_OUT_TEXT = 'The Corvane service did not answer in time.';

/**
 * A Retry-After header in milliseconds from `nowMs`: seconds, or an HTTP date; nothing when
 * absent or unreadable.
 */
export function retryAfterMsOf(header: string | null | undefined, nowMs: number = Date.now()): number | undefined {
  if (typeof header !== 'string') return undefined;
  const text = header.trim();
  if (!text) return undefined;
  if (/^[+-]?\d/.test(text)) return /^\d+$/.test(text) ? Number(text) * 1000 : undefined;
  const at = Date.parse(text);
  return Number.isFinite(at) ? Math.max(0, at - nowMs) : undefined;
}

/** How long a thrown value asks the caller to wait before asking again, if it does. */
export function retryAfterOf(error: unknown): number | undefined {
  if (!error || typeof error !== 'object') return undefined;
  const ms = (error as { retryAfterMs?: unknown }).retryAfterMs;
  return typeof ms === 'number' && Number.isFinite(ms) && ms > 0 ? ms : undefined;
}

/** A limit of ours ended the request. */
export function isTimeout(error: unknown): boolean {
  return typeof error === 'object' && error !== null && (error as { name?: unknown }).name === 'TimeoutError';
}

export function refusalOf(error: unknown): string | undefined {
  return error instanceof CloudApiError ? refusalFor(error.code, error.reason) : undefined;
}

/** The support code shown beside an error's message. */
export function supportCodeOf(error: unknown): string | undefined {
  return error instanceof CloudApiError ? error.requestId : undefined;
}

/** The text of any thrown value. */
export function errorText(error: unknown): string {
  if (isTimeout(error)) return TIMED_OUT_TEXT;
  if (error instanceof Error) return error.message;
  return String(error);
}

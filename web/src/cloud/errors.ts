import { refusalFor } from './texts';

/** A request the service refused: a user-facing sentence plus what support needs. */
export class CloudApiError extends Error {
  readonly status: number;
  readonly code: string;
  readonly reason: string;
  readonly requestId: string | undefined;

  constructor(message: string, status: number, code: string, reason = '', requestId?: string) {
    super(message);
    this.name = 'CloudApiError';
    this.status = status;
    this.code = code;
    this.reason = reason;
    this.requestId = requestId;
  }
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
  if (error instanceof Error) return error.message;
  return String(error);
}

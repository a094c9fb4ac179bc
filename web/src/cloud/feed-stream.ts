import { timings } from '../timings';
import type { CloudCore } from './core';
import { CloudApiError, retryAfterMsOf } from './errors';
import { withTimeout } from './timeout';

/**
 * Splits a byte stream of newline-delimited JSON into values. Lines may be split anywhere across
 * chunks, also inside a multi-byte character; text after the last line feed is not handed on.
 */
export async function readJsonLines(body: ReadableStream<Uint8Array>, onValue: (value: unknown) => void): Promise<void> {
  const reader = body.getReader();
  const decoder = new TextDecoder('utf-8');
  let carry = '';
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      carry += decoder.decode(value, { stream: true });
      let newline = carry.indexOf('\n');
      while (newline >= 0) {
        const line = carry.slice(0, newline);
        carry = carry.slice(newline + 1);
        if (line.trim()) onValue(JSON.parse(line));
        newline = carry.indexOf('\n');
      }
    }
  } finally {
    reader.releaseLock();
  }
}

/**
 * One read of the feed after `since`. A long poll (`wait`) ends at the client's feed limit; an
 * opening read at the opening limit, with a TimeoutError after the events that came in time.
 * 204 is an answer with no events.
 */
export async function feed(
  core: CloudCore,
  sessionId: string,
  since: number,
  wait: boolean,
  onEvent: (event: unknown) => void,
  signal?: AbortSignal,
): Promise<void> {
  const limit = withTimeout(signal, wait ? timings.feedWaitMs : timings.openingFeedLimitMs);
  try {
    const path = `/v1/sessions/${encodeURIComponent(sessionId)}/feed?since=${since}&wait=${wait ? 1 : 0}`;
    const response = await core.fetch(path, limit.signal ? { signal: limit.signal } : {});
    if (response.status === 204) return;
    if (response.status < 200 || response.status > 299 || !response.body) {
      throw new CloudApiError(
        `The conversation feed is unavailable (HTTP ${response.status})`,
        response.status,
        `HTTP ${response.status}`,
        '',
        response.headers.get('X-Request-ID') ?? undefined,
        retryAfterMsOf(response.headers.get('Retry-After')),
      );
    }
    await readJsonLines(response.body, onEvent);
  } catch (error) {
    // A read ended by a limit or the caller fails with the reason, whatever the stream said.
    if (limit.signal?.aborted) throw limit.signal.reason;
    throw error;
  } finally {
    limit.release();
  }
}

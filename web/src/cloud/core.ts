// The request core: every authenticated request goes through its fetch, which adds the headers,
// follows the service's clock, applies the 401 rule and tells telemetry of failures. The core
// owns what a run of the page keeps for the service: the session token, the clock and the
// identity; each core has its own.
import type { DesktopApi } from '../desktop';
import { cloudOrigin } from '../build-constants';
import { createServiceClock, type ServiceClock } from './clock';
import { timings } from '../timings';
import { BAD_ANSWER, BAD_ANSWER_TEXT, CloudApiError, retryAfterMsOf } from './errors';
import { createIdentity, type Identity } from './identity';
import { createSessionToken, type SessionToken } from './session';
import { refusalMessage } from './texts';
import { withStallLimit, withTimeout, type StallLimit } from './timeout';

export interface CloudInit {
  method?: string;
  body?: BodyInit | null;
  headers?: Record<string, string>;
  signal?: AbortSignal;
  keepalive?: boolean;
  /** A limit on the whole request; none: the client's usual one. Only for json and status. */
  limitMs?: number;
  /**
   * Instead of a total limit: the request ends once no bytes moved for this long, the first
   * answer bytes awaited `firstStallMs` (a large body has to leave first).
   */
  stallMs?: number;
  firstStallMs?: number;
}

export type RequestFailureReporter = (method: string, path: string, outcome: unknown) => void;

export const SIGN_IN_FIRST = 'Sign in with Roblox first';

export interface CloudCore {
  readonly session: SessionToken;
  readonly clock: ServiceClock;
  readonly identity: Identity;
  /** An authenticated request; a refusal comes back as its response, read once already. */
  fetch(path: string, init?: CloudInit): Promise<Response>;
  /**
   * A request whose answer `read` takes in, both under the client's usual limit (or `limitMs`),
   * released in every case.
   */
  fetchWithin<T>(path: string, init: CloudInit, read: (response: Response) => Promise<T>): Promise<T>;
  /** A JSON answer; one that does not parse is the service's fault (BAD_ANSWER). */
  json<T = unknown>(path: string, init?: CloudInit): Promise<T>;
  /**
   * For answers that carry only a status: success may come with an empty body or 204, and then
   * gives null; a JSON body, when there is one, is handed back.
   */
  status(path: string, init?: CloudInit): Promise<unknown>;
  /** Run when the service drops the session (a 401 for the token in use). */
  setSessionExpiredHandler(handler: () => void): void;
  setRequestFailureReporter(reporter: RequestFailureReporter): void;
}

function ok(status: number): boolean {
  return status >= 200 && status <= 299;
}

const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);

async function buffered(response: Response): Promise<Response> {
  if (NULL_BODY_STATUSES.has(response.status)) return response;
  let bytes: ArrayBuffer;
  try {
    bytes = await response.arrayBuffer();
  } catch {
    bytes = new ArrayBuffer(0);
  }
  return new Response(bytes, { status: response.status, statusText: response.statusText, headers: response.headers });
}

/** Turns a refused response into a CloudApiError. */
export async function refusalError(response: Response): Promise<CloudApiError> {
  let code = `HTTP ${response.status}`;
  let reason = '';
  try {
    const body: unknown = JSON.parse(await response.text());
    if (body && typeof body === 'object') {
      const { error, reason: why } = body as { error?: unknown; reason?: unknown };
      if (typeof error === 'string' && error) code = error;
      if (typeof why === 'string') reason = why;
    }
  } catch {
    // Not JSON: the status stands for the code.
  }
  const requestId = response.headers.get('X-Request-ID') ?? undefined;
  return new CloudApiError(refusalMessage(code, reason), response.status, code, reason, requestId, retryAfterMsOf(response.headers.get('Retry-After')));
}

/** An answer that came but could not be read: the service's fault, said in its own words. */
export function badAnswerError(response: Response): CloudApiError {
  return new CloudApiError(BAD_ANSWER_TEXT, response.status, BAD_ANSWER, '', response.headers.get('X-Request-ID') ?? undefined);
}

function limitOf(init: CloudInit): StallLimit {
  if (init.stallMs !== undefined) return withStallLimit(init.signal, init.stallMs, init.firstStallMs ?? init.stallMs);
  return { ...withTimeout(init.signal, init.limitMs ?? timings.requestLimitMs), moved: () => {} };
}

/** The body as text; each chunk that arrives counts as bytes moved. */
async function bodyText(response: Response, moved: () => void): Promise<string> {
  if (!response.body) return '';
  const reader = response.body.getReader();
  const decoder = new TextDecoder('utf-8');
  const parts: string[] = [];
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      moved();
      parts.push(decoder.decode(value, { stream: true }));
    }
    parts.push(decoder.decode());
  } finally {
    reader.releaseLock();
  }
  return parts.join('');
}

/** An id from the service, made safe to stand as one path segment. */
export function seg(id: unknown): string {
  return encodeURIComponent(String(id));
}

/** A request core of its own, with no session; the desktop side keeps the saved session and ids. */
export function createCloudCore(desktop: Pick<DesktopApi, 'savedSession' | 'appVersion' | 'deviceId' | 'hardwareId'>): CloudCore {
  const session = createSessionToken();
  const clock = createServiceClock();
  const identity = createIdentity(desktop);
  let sessionExpiredHandler: () => void = () => {};
  let requestFailureReporter: RequestFailureReporter = () => {};

  const report = (method: string, path: string, outcome: unknown): void => {
    try {
      requestFailureReporter(method, path, outcome);
    } catch {
      // Telemetry never breaks a request.
    }
  };

  const cloudFetch = async (path: string, init: CloudInit = {}): Promise<Response> => {
    const token = session.get();
    if (!token) throw new Error(SIGN_IN_FIRST);
    const client = await identity.builderClient();
    const method = init.method ?? 'GET';

    const headers: Record<string, string> = {
      Authorization: `Bearer ${token}`,
      'X-Builder-Client': `${client.platform} ${client.version}`,
    };
    if (init.body !== undefined && init.body !== null) headers['Content-Type'] = 'application/json';
    const merged = new Headers(headers);
    for (const [name, value] of Object.entries(init.headers ?? {})) merged.set(name, value);

    let response: Response;
    try {
      response = await fetch(cloudOrigin + path, {
        method,
        headers: merged,
        body: init.body ?? undefined,
        signal: init.signal,
        keepalive: init.keepalive,
      });
    } catch (error) {
      report(method, path, error);
      throw error;
    }

    clock.follow(response.headers.get('Date'));
    if (response.status === 401 && session.get() === token) {
      session.set(null);
      try {
        await desktop.savedSession.clear();
      } catch {
        // The token is gone from memory; the file goes at the next sign-out or restore.
      }
      try {
        sessionExpiredHandler();
      } catch {
        // The reset is the controller's; the request still fails with its own error.
      }
    }
    if (!ok(response.status)) {
      // A refusal's body is small; holding it lets the reporter read its copy while the caller
      // reads the answer, without depending on a streamed body being teed.
      response = await buffered(response);
      report(method, path, response);
    }
    return response;
  };

  /** Runs a request and the read of its answer under its limit, released in every case. */
  const bounded = async <T>(path: string, init: CloudInit, read: (response: Response, text: string) => T, bodyOptional = false): Promise<T> => {
    const limit = limitOf(init);
    try {
      const { limitMs: _limit, stallMs: _stall, firstStallMs: _first, ...rest } = init;
      const response = await cloudFetch(path, { ...rest, ...(limit.signal ? { signal: limit.signal } : {}) });
      limit.moved();
      if (!ok(response.status)) throw await refusalError(response);
      let text: string;
      try {
        text = init.stallMs !== undefined ? await bodyText(response, limit.moved) : await response.text();
      } catch (error) {
        // The status carries the answer when the body is optional; a body cut short is then no failure.
        if (!bodyOptional || limit.signal?.aborted) throw error;
        text = '';
      }
      return read(response, text);
    } catch (error) {
      // A request ended by its limit or its caller fails with the reason, whatever fetch said.
      if (limit.signal?.aborted && !(error instanceof CloudApiError)) throw limit.signal.reason;
      throw error;
    } finally {
      limit.release();
    }
  };

  return {
    session,
    clock,
    identity,
    fetch: cloudFetch,
    async fetchWithin(path, init, read) {
      const { limitMs, ...rest } = init;
      const limit = withTimeout(init.signal, limitMs ?? timings.requestLimitMs);
      try {
        return await read(await cloudFetch(path, { ...rest, ...(limit.signal ? { signal: limit.signal } : {}) }));
      } finally {
        limit.release();
      }
    },
    json: <T = unknown>(path: string, init: CloudInit = {}) =>
      bounded(path, init, (response, text) => {
        try {
          return JSON.parse(text) as T;
        } catch {
          throw badAnswerError(response);
        }
      }),
    status: (path, init = {}) =>
      bounded(
        path,
        init,
        (_response, text) => {
          if (!text.trim()) return null;
          try {
            return JSON.parse(text) as unknown;
          } catch {
            return null;
          }
        },
        true,
      ),
    setSessionExpiredHandler(handler) {
      sessionExpiredHandler = handler;
    },
    setRequestFailureReporter(reporter) {
      requestFailureReporter = reporter;
    },
  };
}

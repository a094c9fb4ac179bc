// The request core: every authenticated request goes through cloudFetch, which adds the headers,
// follows the service's clock, applies the 401 rule and tells telemetry of failures.
import { invoke } from '../desktop';
import { cloudOrigin } from '../settings';
import { updateClockOffset } from './clock';
import { CloudApiError } from './errors';
import { builderClientReady } from './identity';
import { getSessionToken, setSessionToken } from './session';
import { refusalMessage } from './texts';

export interface CloudInit {
  method?: string;
  body?: BodyInit | null;
  headers?: Record<string, string>;
  signal?: AbortSignal;
  keepalive?: boolean;
}

export type RequestFailureReporter = (method: string, path: string, outcome: unknown) => void;

export const SIGN_IN_FIRST = 'Sign in with Roblox first';

let sessionExpiredHandler: () => void = () => {};
let requestFailureReporter: RequestFailureReporter = () => {};

export function setSessionExpiredHandler(handler: () => void): void {
  sessionExpiredHandler = handler;
}

export function setRequestFailureReporter(reporter: RequestFailureReporter): void {
  requestFailureReporter = reporter;
}

function report(method: string, path: string, outcome: unknown): void {
  try {
    requestFailureReporter(method, path, outcome);
  } catch {
    // Telemetry never breaks a request.
  }
}

function ok(status: number): boolean {
  return status >= 200 && status <= 299;
}

export async function cloudFetch(path: string, init: CloudInit = {}): Promise<Response> {
  const token = getSessionToken();
  if (!token) throw new Error(SIGN_IN_FIRST);
  const client = await builderClientReady();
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

  updateClockOffset(response.headers.get('Date'));
  if (response.status === 401 && getSessionToken() === token) {
    setSessionToken(null);
    try {
      await invoke('cloud_session_clear');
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
  return new CloudApiError(refusalMessage(code, reason), response.status, code, reason, requestId);
}

export async function cloudJson<T = unknown>(path: string, init: CloudInit = {}): Promise<T> {
  const response = await cloudFetch(path, init);
  if (!ok(response.status)) throw await refusalError(response);
  return (await response.json()) as T;
}

/**
 * For answers that carry only a status: success may come with an empty body or 204, and then
 * gives null; a JSON body, when there is one, is handed back.
 */
export async function cloudStatus(path: string, init: CloudInit = {}): Promise<unknown> {
  const response = await cloudFetch(path, init);
  if (!ok(response.status)) throw await refusalError(response);
  const text = await response.text().catch(() => '');
  if (!text.trim()) return null;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return null;
  }
}

/** An id from the service, made safe to stand as one path segment. */
export function seg(id: unknown): string {
  return encodeURIComponent(String(id));
}

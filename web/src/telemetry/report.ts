// What the page reports: crashes, failed cloud requests, and the user's reports of AI output.
import type { CloudCore } from '../cloud/core';
import { collapseWhiteSpace, cutToCharacters, trimText, valueText } from '../format/text';
import { CloudApiError } from '../cloud/errors';
import { bindTelemetry, CLIENT_EVENTS_PATH, flushClientEvents, reportClientEvent } from './queue';
import { isReportableError } from './filters';

const SERVICE_CODE = /^[a-z0-9_.:-]{1,80}$/;
const UUID = /[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/g;
const SESSION_IN_PATH = /^\/v1\/sessions\/([^/]{36})\//;
const FRAME = /:\d+:\d+/;

export function crashMessage(error: unknown): string {
  if (error instanceof Error) {
    let message = `${error.name}: ${error.message}`;
    const frame = (error.stack ?? '').split('\n').find((line) => FRAME.test(line));
    if (frame) message += ` (${trimText(frame)})`;
    return message;
  }
  return valueText(error);
}

export function reportCrash(error: unknown): void {
  try {
    reportClientEvent({ code: 'client_crash', message: crashMessage(error) });
  } catch {
    // Never throws.
  }
}

function isResponse(value: unknown): value is Response {
  return typeof value === 'object' && value !== null && typeof (value as Response).status === 'number' && typeof (value as Response).clone === 'function';
}

export function reportRequestFailure(method: string, path: string, outcome: unknown): void {
  const bare = path.split('?')[0] ?? '';
  if (bare === CLIENT_EVENTS_PATH) return;
  const route = `${method} ${bare.replace(UUID, ':id')}`;
  const sessionId = SESSION_IN_PATH.exec(bare)?.[1];
  const where: { route: string; session_id?: string } = { route };
  if (sessionId) where.session_id = sessionId;

  if (!isResponse(outcome)) {
    const name = (outcome as { name?: unknown } | null)?.name;
    if (name === 'AbortError' || name === 'TimeoutError') return;
    reportClientEvent({ code: 'network_error', message: valueText(outcome), ...where });
    return;
  }
  const status = outcome.status;
  if (status === 401 || status === 404) return;
  const requestId = outcome.headers.get('X-Request-ID') ?? undefined;
  void outcome
    .clone()
    .json()
    .catch(() => undefined)
    .then((body: unknown) => {
      const error = (body as { error?: unknown } | undefined)?.error;
      reportClientEvent({
        level: status >= 500 ? 'error' : 'warning',
        code: typeof error === 'string' && SERVICE_CODE.test(error) ? error : `http_${status}`,
        ...where,
        ...(requestId !== undefined ? { request_id: requestId } : {}),
        status,
      });
    });
}

export function aiReportMessage(reason: string, details: string, excerpt: string): string {
  const parts = [`[${collapseWhiteSpace(reason) || 'other'}]`];
  const d = collapseWhiteSpace(details);
  if (d) parts.push(cutToCharacters(d, 140));
  const e = collapseWhiteSpace(excerpt);
  if (e) parts.push(`excerpt: ${cutToCharacters(e, 110)}`);
  return cutToCharacters(parts.join(' | '), 300);
}

export async function reportAiContent(
  core: CloudCore,
  reason: string,
  details: string,
  excerpt: string,
  sessionId?: string,
): Promise<{ requestId: string | undefined }> {
  const event: Record<string, unknown> = {
    level: 'warning',
    code: 'ai_content_report',
    message: aiReportMessage(reason, details, excerpt),
  };
  if (sessionId) event.session_id = sessionId;
  event.at = Math.floor(core.clock.now());
  const client = await core.identity.builderClient();
  const body = JSON.stringify({ client, events: [event] });
  return core.fetchWithin(CLIENT_EVENTS_PATH, { method: 'POST', body }, async (response) => {
    if (response.status < 200 || response.status > 299) {
      // The request's id goes with the failure, so the dialog can show it as the support code.
      const requestId = response.headers.get('X-Request-ID') ?? undefined;
      throw new CloudApiError(`Could not send report (HTTP ${response.status}).`, response.status, `http_${response.status}`, '', requestId);
    }
    let requestId: string | undefined;
    try {
      const answer = (await response.json()) as { request_id?: unknown };
      if (typeof answer?.request_id === 'string' && answer.request_id) requestId = answer.request_id;
    } catch {
      // No JSON body: the header still names the request.
    }
    return { requestId: requestId ?? response.headers.get('X-Request-ID') ?? undefined };
  });
}

let installed = false;

/** Run once when the page script loads, before the first render, with the page's cloud client. */
export function installTelemetry(core: CloudCore): void {
  if (installed) return;
  installed = true;
  bindTelemetry(core);
  core.setRequestFailureReporter(reportRequestFailure);
  window.addEventListener('error', (e: ErrorEvent) => reportCrash(e.error ?? e.message));
  window.addEventListener('unhandledrejection', (e: PromiseRejectionEvent) => {
    if (isReportableError(e.reason)) reportCrash(e.reason);
  });
  window.addEventListener('pagehide', () => void flushClientEvents(true));
}

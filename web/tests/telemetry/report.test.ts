import { beforeEach, describe, expect, test } from 'vitest';
import { CloudApiError } from '../../src/cloud/errors';
import { diagnosticIsWarning, diagnosticKey, isReportableError } from '../../src/telemetry/filters';
import { clientEventQueue, cutMessage } from '../../src/telemetry/queue';
import { supportCodeOf } from '../../src/cloud/errors';
import { aiReportMessage, crashMessage, installTelemetry, reportAiContent, reportRequestFailure } from '../../src/telemetry/report';
import { cloud, freshPage, signedIn, timedOutRequest, until, page } from '../support/page';

const core = () => page().api.core;

const SESSION = '0f8fad5b-d9cb-469f-a165-70867728950e';

beforeEach(async () => {
  await freshPage();
  await signedIn();
  installTelemetry(core()); // once per file: the window listeners
  core().setRequestFailureReporter(reportRequestFailure); // freshPage took it away
});

const queued = (n: number) => until(() => clientEventQueue().length >= n && clientEventQueue(), `${n} events`);

describe('failed requests', () => {
  test('a refused feed names its route with the id masked, and its conversation', async () => {
    const { session } = await cloud.conversation();
    await cloud.inject({ path: `/v1/sessions/${session.id}/feed`, status: 502, body: { error: 'upstream_down' } });
    await expect(page().api.feed(session.id, 4, false, () => {})).rejects.toBeInstanceOf(CloudApiError);
    const [event] = await queued(1);
    expect(event).toMatchObject({
      level: 'error',
      code: 'upstream_down',
      route: 'GET /v1/sessions/:id/feed',
      session_id: session.id,
      status: 502,
      request_id: expect.stringMatching(/^req_/),
    });
    expect(event).not.toHaveProperty('message');
  });

  test('a refusal below 500 is a warning; an unusable code becomes http_<status>', async () => {
    await cloud.inject({ path: '/v1/sessions', status: 409, body: { error: 'Has Capitals' } });
    await core().fetch('/v1/sessions');
    const [event] = await queued(1);
    expect(event).toMatchObject({ level: 'warning', code: 'http_409', route: 'GET /v1/sessions', status: 409 });
    expect(event).not.toHaveProperty('session_id');
  });

  test('401, 404 and the telemetry path itself are not reported', async () => {
    reportRequestFailure('GET', '/v1/me', new Response('', { status: 401 }));
    reportRequestFailure('GET', '/v1/me', new Response('', { status: 404 }));
    reportRequestFailure('POST', '/v1/client-events', new Response('', { status: 500 }));
    reportRequestFailure('POST', '/v1/client-events', new TypeError('Failed to fetch'));
    await new Promise((r) => setTimeout(r, 20));
    expect(clientEventQueue()).toEqual([]);
  });

  test('no answer: a network error is reported, time-outs and aborts are not', async () => {
    expect(await timedOutRequest((signal) => core().fetch('/v1/me', { signal }), '/v1/me')).toMatchObject({
      name: 'TimeoutError',
    });
    reportRequestFailure('GET', `/v1/sessions/${SESSION}/turns?x=1`, new TypeError('Failed to fetch'));
    expect(clientEventQueue()).toEqual([
      {
        level: 'error',
        code: 'network_error',
        message: 'TypeError: Failed to fetch',
        route: 'GET /v1/sessions/:id/turns',
        session_id: SESSION,
        at: expect.any(Number),
      },
    ]);
  });
});

describe('filters', () => {
  test.each([
    [new DOMException('x', 'AbortError'), false],
    [new DOMException('x', 'TimeoutError'), false],
    [new CloudApiError('x', 500, 'HTTP 500'), false],
    [new TypeError('Failed to fetch'), false],
    [new TypeError('Load failed'), false],
    [new TypeError('NetworkError when attempting to fetch resource.'), false],
    [new TypeError('network   error'), false],
    [new TypeError('The request was CANCELLED'), false],
    [new TypeError('x is not a function'), true],
    [new Error('failed to fetch'), true],
    ['failed to fetch', true],
    [undefined, true],
  ])('isReportableError(%s) is %s', (value, expected) => {
    expect(isReportableError(value)).toBe(expected);
  });

  test('diagnostic keys mask times and numbered ids', () => {
    expect(diagnosticKey('StudioMCP', 'auth_rejected', ' at 2026-01-02T03:04:05.123Z  id=42 refused\n id=7x ')).toBe(
      'StudioMCP|auth_rejected|at <ts> id=<n> refused id=7x',
    );
    expect(diagnosticKey(undefined, null, 'x')).toBe('||x');
  });

  test.each([
    ['auth_rejected', 'anything', true],
    [null, 'error: Failed to verify TLS certificate', true],
    [null, 'Client proxy is out of date', true],
    [null, 'rustls_platform_verifier: bad', true],
    ['no_studio', 'connection refused', false],
  ])('diagnosticIsWarning(%s, %s)', (issue, text, expected) => {
    expect(diagnosticIsWarning(issue, text)).toBe(expected);
  });
});

describe('crashes', () => {
  test('an error with a stack frame', () => {
    const error = new RangeError('too far');
    error.stack = 'RangeError: too far\n    at walk (app.js:12:34)\n    at main (app.js:1:2)';
    expect(crashMessage(error)).toBe('RangeError: too far (at walk (app.js:12:34))');
    expect(crashMessage('plain text')).toBe('plain text');
  });

  test('window errors and reportable rejections become client_crash', async () => {
    window.dispatchEvent(new ErrorEvent('error', { error: new Error('kaput'), message: 'kaput' }));
    const rejection = new Event('unhandledrejection') as Event & { reason?: unknown };
    rejection.reason = new TypeError('failed to FETCH');
    window.dispatchEvent(rejection);
    const [crash] = await queued(1);
    expect(crash).toMatchObject({ code: 'client_crash', message: expect.stringMatching(/^Error: kaput/) });
    expect(clientEventQueue()).toHaveLength(1);
  });
});

describe('AI content reports', () => {
  test('the message joins the reason, details and excerpt', () => {
    expect(aiReportMessage('', '', `  some\n text ${'x'.repeat(200)}`)).toBe(`[other] | excerpt: ${`some text ${'x'.repeat(200)}`.slice(0, 110)}`);
    expect(aiReportMessage('harmful', 'd'.repeat(200), '')).toBe(`[harmful] | ${'d'.repeat(140)}`);
  });

  test('sent at once, alone, past the quiet time', async () => {
    const first = await reportAiContent(core(), 'harmful', 'bad', 'text', SESSION);
    await reportAiContent(core(), 'harmful', 'again', 'text');
    expect(first.requestId).toMatch(/^req_/);
    const batches = (await cloud.state()).clientEventBatches;
    expect(batches).toHaveLength(2);
    expect(batches[0].events).toEqual([
      { level: 'warning', code: 'ai_content_report', message: '[harmful] | bad | excerpt: text', session_id: SESSION, at: expect.any(Number) },
    ]);
    expect(clientEventQueue()).toEqual([]);
  });

  test('cuts fall between characters, never inside one beyond the BMP', () => {
    const face = '\u{1F600}';
    const cases: [string, string, string, string][] = [
      // details cut at 140, with a two-unit character across the edge
      ['r', `${'d'.repeat(139)}${face}tail`, '', `[r] | ${'d'.repeat(139)}${face}`],
      // excerpt cut at 110
      ['r', '', `${'e'.repeat(109)}${face}${face}`, `[r] | excerpt: ${'e'.repeat(109)}${face}`],
      // the whole cut at 300 characters, inside a long reason of characters beyond the BMP
      [face.repeat(400), 'd', '', `[${face.repeat(299)}`],
    ];
    for (const [reason, details, excerpt, expected] of cases) {
      const message = aiReportMessage(reason, details, excerpt);
      expect(message).toBe(expected);
      expect(message).not.toMatch(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/);
    }
    expect(cutMessage(`${'m'.repeat(299)}${face}${face}`)).toBe(`${'m'.repeat(299)}${face}`);
  });

  test('a refused report says so, with its request as the support code', async () => {
    await cloud.inject({ path: '/v1/client-events', status: 503, body: { error: 'down' } });
    const failure = await reportAiContent(core(), 'x', '', '').catch((error: unknown) => error);
    expect(String((failure as Error).message)).toBe('Could not send report (HTTP 503).');
    expect(supportCodeOf(failure)).toMatch(/^req_/);
  });
});

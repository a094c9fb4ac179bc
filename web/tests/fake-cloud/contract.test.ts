// @vitest-environment node
// The fake cloud keeps the service's contract that the page relies on; other tests build on it.
import { createHash } from 'node:crypto';
import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { fakeCloudControl } from '../../../tests/fake-cloud/client.mjs';
import { startFakeCloud, type FakeCloud } from '../../../tests/fake-cloud/server.mjs';

const PAGE = 'http://page.test';
let server: FakeCloud;
let cloud: ReturnType<typeof fakeCloudControl>;
let token: string;

beforeAll(async () => {
  server = await startFakeCloud({ allowedOrigins: [PAGE] });
  cloud = fakeCloudControl(server.origin);
});
afterAll(() => server.close());
beforeEach(async () => {
  await cloud.reset();
  token = (await cloud.user()).token;
});

const get = (path: string, headers: Record<string, string> = {}) => fetch(server.origin + path, { headers: { Authorization: `Bearer ${token}`, ...headers } });

describe('every answer', () => {
  test('carries Date and a fresh X-Request-ID, refusals too', async () => {
    const a = await get('/v1/me');
    const b = await fetch(`${server.origin}/v1/me`);
    expect(Number.isFinite(Date.parse(a.headers.get('Date')!))).toBe(true);
    expect(a.headers.get('X-Request-ID')).not.toBe(b.headers.get('X-Request-ID'));
    expect(b.status).toBe(401);
    expect(await b.json()).toEqual({ error: 'unauthorized', reason: '' });
  });

  test('CORS admits the page’s origin only, with the headers the page sends and reads', async () => {
    const preflight = await fetch(`${server.origin}/v1/sessions/x/attachments`, {
      method: 'OPTIONS',
      headers: { Origin: PAGE, 'Access-Control-Request-Method': 'POST' },
    });
    expect(preflight.headers.get('Access-Control-Allow-Origin')).toBe(PAGE);
    expect(preflight.headers.get('Access-Control-Allow-Headers')).toBe('Authorization, Content-Type, X-Builder-Client, X-File-Name, X-Content-Sha256');
    expect((await get('/v1/me', { Origin: PAGE })).headers.get('Access-Control-Expose-Headers')).toBe('Date, X-Request-ID, Retry-After');
    const stranger = await get('/v1/me', { Origin: 'http://elsewhere.test' });
    expect(stranger.headers.get('Access-Control-Allow-Origin')).toBeNull();
  });
});

describe('sign-in', () => {
  const challengeOf = (verifier: string) => createHash('sha256').update(verifier).digest('base64url');
  const post = (path: string, body: unknown) =>
    fetch(server.origin + path, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });

  test('PKCE S256 is checked, and a code completes once', async () => {
    const verifier = 'v'.repeat(64);
    const { state } = await (await post('/auth/desktop/start', { challenge: challengeOf(verifier) })).json();
    const { code } = await cloud.authorize({ state });
    expect((await post('/auth/desktop/complete', { state, code, verifier: 'w'.repeat(64) })).status).toBe(400);
    const done = await post('/auth/desktop/complete', { state, code, verifier });
    const { session_token } = await done.json();
    expect(session_token).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect((await post('/auth/desktop/complete', { state, code, verifier })).status).toBe(400);
  });

  test('sign-in can be switched off (503)', async () => {
    await cloud.config({ signInEnabled: false });
    expect((await post('/auth/desktop/start', { challenge: challengeOf('x') })).status).toBe(503);
  });
});

describe('Studio connector', () => {
  test('the poll is held until a command is queued, and answers without one when the wait ends', async () => {
    const held = get('/v1/connectors/studio/next?wait=5000');
    await new Promise((r) => setTimeout(r, 50));
    await cloud.commands([{ id: 'c1', request: { method: 'tools/list' }, timeout_secs: 30 }], true);
    expect(await (await held).json()).toEqual({ command: { id: 'c1', request: { method: 'tools/list' }, timeout_secs: 30 }, concurrent: true });
    expect(await (await get('/v1/connectors/studio/next?wait=20')).json()).toEqual({ concurrent: false });
  });

  test('the polls held open are counted until they are answered or their client goes away', async () => {
    const client = new AbortController();
    const held = get('/v1/connectors/studio/next?wait=5000');
    const leaving = fetch(`${server.origin}/v1/connectors/studio/next?wait=5000`, {
      headers: { Authorization: `Bearer ${token}` },
      signal: client.signal,
    }).catch(() => null);
    while ((await cloud.state()).openPolls < 2) await new Promise((r) => setTimeout(r, 5));
    client.abort();
    await leaving;
    while ((await cloud.state()).openPolls > 1) await new Promise((r) => setTimeout(r, 5));
    await cloud.commands([{ id: 'c1', request: {}, timeout_secs: 5 }], true);
    await held;
    expect((await cloud.state()).openPolls).toBe(0);
  });

  test('results and heartbeats are status only and read back', async () => {
    const post = (path: string, body: unknown) =>
      fetch(server.origin + path, { method: 'POST', headers: { Authorization: `Bearer ${token}` }, body: JSON.stringify(body) });
    expect((await post('/v1/connectors/studio/results/c%2F1', { response: { id: 1 } })).status).toBe(204);
    expect((await post('/v1/connectors/studio/heartbeat', { pickup: { polling: true } })).status).toBe(204);
    const state = await cloud.state();
    expect(state.results).toEqual([{ id: 'c/1', answer: { response: { id: 1 } } }]);
    expect(state.heartbeats).toEqual([{ pickup: { polling: true } }]);
  });
});

describe('answers the page reads', () => {
  const post = (path: string, body: unknown) =>
    fetch(server.origin + path, {
      method: 'POST',
      headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    });

  test('a rating is answered with its feedback record, and the latest per message is read back', async () => {
    const first = await post('/v1/feedback', { rating: 'down', session_id: 's1', message_key: 'turn-1', tags: ['too_slow'], comment: 'slow' });
    expect(await first.json()).toEqual({ feedback: { message_key: 'turn-1', rating: 'down', tags: ['too_slow'], comment: 'slow' } });
    await post('/v1/feedback', { rating: 'up', session_id: 's1', message_key: 'turn-1' });
    await post('/v1/feedback', { rating: 'note', comment: 'general' });
    expect(await (await get('/v1/feedback?session_id=s1')).json()).toEqual({ feedback: [{ message_key: 'turn-1', rating: 'up', tags: [], comment: '' }] });
    expect((await post('/v1/feedback', { comment: 'no rating' })).status).toBe(400);
  });

  // A checkout settles at once ("paid") or through its order, which adds its credits once.
  test.each([
    ['settled at once', { checkoutStatus: 'paid' }, 'paid', undefined, 700],
    ['paid through its order', { orderStatus: 'paid' }, 'pending', 'paid', 700],
    ['cancelled through its order', { orderStatus: 'cancelled' }, 'pending', 'cancelled', 200],
  ])('a checkout %s', async (_, config, checkoutStatus, orderStatus, balance) => {
    await cloud.config(config);
    const checkout = await (await post('/v1/billing/checkout', { pack_id: 'pack_small' })).json();
    expect(checkout.status).toBe(checkoutStatus);
    expect(typeof checkout.order_id).toBe('string');
    expect('url' in checkout).toBe(checkoutStatus !== 'paid');
    if (orderStatus) {
      for (let i = 0; i < 2; i++) {
        expect(await (await get(`/v1/billing/orders/${checkout.order_id}`)).json()).toEqual({
          order: { id: checkout.order_id, status: orderStatus, credit_units: 500 },
        });
      }
    }
    expect(await (await get('/v1/billing/balance')).json()).toEqual({ available_units: balance });
    expect(await (await post('/v1/billing/checkout', { pack_id: 'no_such_pack' })).json()).toEqual({ error: 'pack_not_found', reason: '' });
  });

  test('a conversation’s pipeline lists the images it was given', async () => {
    const { session } = await cloud.conversation();
    expect(await (await get(`/v1/sessions/${session.id}/pipeline`)).json()).toEqual({ images: [] });
    const { ref } = await cloud.artifact({ parts: [Buffer.from('x').toString('base64')] });
    await cloud.pipeline(session.id, [{ label: 'North pier', ref }]);
    expect(await (await get(`/v1/sessions/${session.id}/pipeline`)).json()).toEqual({ images: [{ label: 'North pier', ref }] });
  });
});

describe('scripting', () => {
  test('an injected status is answered once, then the service answers again', async () => {
    await cloud.inject({ path: '/v1/billing/balance', status: 429, body: { error: 'slow_down' } });
    expect((await get('/v1/billing/balance')).status).toBe(429);
    expect(await (await get('/v1/billing/balance')).json()).toEqual({ available_units: 200 });
  });

  test('a scripted refusal carries the contract’s body, once', async () => {
    await cloud.refusal({ method: 'POST', path: '/v1/sessions/s/messages', error: 'request_rejected', reason: 'roblox_content' });
    const refused = await fetch(`${server.origin}/v1/sessions/s/messages`, { method: 'POST', headers: { Authorization: `Bearer ${token}` }, body: '{}' });
    expect(refused.status).toBe(400);
    expect(await refused.json()).toEqual({ error: 'request_rejected', reason: 'roblox_content' });
    expect((await fetch(`${server.origin}/v1/sessions/s/messages`, { method: 'POST', headers: { Authorization: `Bearer ${token}` }, body: '{}' })).status).toBe(
      404,
    );
  });

  test('a gate holds a request until released while others go through', async () => {
    await cloud.inject({ path: '/v1/me', gate: 'g' });
    const order: string[] = [];
    const held = get('/v1/me').then(async (r) => order.push(`held ${r.status}`));
    while ((await cloud.held('g')) === 0) await new Promise((r) => setTimeout(r, 5));
    await get('/v1/billing/balance').then(() => order.push('other'));
    await cloud.release('g');
    await held;
    expect(order).toEqual(['other', 'held 200']);
  });

  test('artifact digests match their parts and manifest', async () => {
    const part = Buffer.from('picture bytes');
    const { ref } = await cloud.artifact({ parts: [part.toString('base64')] });
    const { artifact } = await (await get(`/v1/artifacts/${ref.artifact_id}`)).json();
    expect(createHash('sha256').update(JSON.stringify(artifact.manifest)).digest('hex')).toBe(ref.manifest_sha256);
    expect(artifact.manifest.parts[0]).toEqual({ size: part.length, sha256: createHash('sha256').update(part).digest('hex') });
    expect(Buffer.from(await (await get(`/v1/artifacts/${ref.artifact_id}/parts/0`)).arrayBuffer())).toEqual(part);
  });
});

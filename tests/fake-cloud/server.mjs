// A stand-in for the Corvane cloud service, for the page's tests: plain Node HTTP on a free
// loopback port. It keeps the service's contract (Date and X-Request-ID on every answer, CORS for
// the page's origin, refusals as {error, reason}, 401 for a bad token, PKCE S256, the feedback
// record for a rating, checkouts that settle at once or through an order) and is scripted by
// tests over /__control/ (queue Studio commands and feed events, fill a conversation's pipeline
// images, inject statuses, refusals, bodies of any shape, delays, holds, hangs, cut and trickled
// answers, read back what it received).
//
//   node tests/fake-cloud/server.mjs [--port N] [--allow-origin ORIGIN]...
// prints one line {"origin": "http://127.0.0.1:PORT"} once it listens.
import { createHash, randomBytes, randomUUID } from 'node:crypto';
import { createServer } from 'node:http';
import { pathToFileURL } from 'node:url';

const ROBLOX_OAUTH_ORIGIN = 'https://apis.roblox.com';
const REDIRECT_URI = 'robloxdev://oauth/callback';
const EXPOSED = 'Date, X-Request-ID, Retry-After';
const ALLOWED_HEADERS = 'Authorization, Content-Type, X-Builder-Client, X-File-Name, X-Content-Sha256';

const sha256Hex = (bytes) => createHash('sha256').update(bytes).digest('hex');
const base64Url = (bytes) => Buffer.from(bytes).toString('base64').replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
const newToken = () => base64Url(randomBytes(32)); // 43 characters
const newId = () => randomUUID();

function freshState() {
  return {
    requestCounter: 0,
    signInEnabled: true,
    clockOffsetSeconds: 0,
    feedHoldMs: 20_000,
    nextHoldCapMs: 25_000,
    feedChunkBytes: 0,
    feedTrickleMs: 0, // with feedChunkBytes: the pause between the feed's chunks
    pendingAuth: new Map(), // state -> { challenge, code }
    users: new Map(), // user_id -> user
    tokens: new Map(), // token -> user_id
    projects: [],
    sessions: [],
    turns: new Map(), // session id -> turns
    targets: new Map(), // session id -> { studio_id, studio_name, device }
    images: new Map(), // session id -> images
    feeds: new Map(), // session id -> events
    feedWatchers: new Set(), // { sessionId, write }
    artifacts: new Map(), // id -> { record, parts: Buffer[] }
    commands: [], // queued Studio commands { command, concurrent }
    nextWaiters: new Set(),
    injections: [],
    gates: new Map(), // name -> { open: boolean, waiters: Array<() => void> }
    balance: 200,
    packs: { test_mode: true, packs: [{ id: 'pack_small', amount_minor: 500, credit_units: 500 }] },
    // "pending": a checkout answers with a checkout page and an order; "paid": it settles at once.
    checkoutStatus: 'pending',
    // What an order that is asked for turns into: "paid", "cancelled" or "pending".
    orderStatus: 'paid',
    orders: new Map(), // order id -> { id, status, credit_units }
    payments: [], // the payment history: { id, credit_units, paid_at, currency, amount_minor, reversed_units }
    feedback: new Map(), // session id -> Map(message key -> feedback record)
    refusingUntil: 0, // the service refuses every request with 503 until then (ms since the epoch)
    received: {
      requests: [],
      completions: [],
      messages: [],
      uploads: [],
      results: [],
      heartbeats: [],
      clientEvents: [],
      clientEventBatches: [],
      logouts: [],
      cancels: [],
      bindings: [],
      feedback: [],
      refused: [], // "METHOD path" of each request refused while refusing
    },
  };
}

function send(res, status, body, headers = {}) {
  if (res.writableEnded || res.destroyed) return;
  if (body === undefined || body === null || status === 204) {
    res.writeHead(status, headers);
    res.end();
    return;
  }
  if (Buffer.isBuffer(body)) {
    res.writeHead(status, { 'Content-Type': 'application/octet-stream', ...headers });
    res.end(body);
    return;
  }
  const text = typeof body === 'string' ? body : JSON.stringify(body);
  res.writeHead(status, { 'Content-Type': typeof body === 'string' ? 'text/plain' : 'application/json', ...headers });
  res.end(text);
}

/** A refusal, as the service gives it: {error, reason}; the reason is empty when there is none. */
const refusalBody = (error, reason) => ({ error, reason: reason ?? '' });
const refuse = (res, status, error, reason) => send(res, status, refusalBody(error, reason));

async function readBody(req) {
  const chunks = [];
  for await (const chunk of req) chunks.push(chunk);
  return Buffer.concat(chunks);
}

function parseJson(buffer) {
  if (!buffer.length) return undefined;
  try {
    return JSON.parse(buffer.toString('utf8'));
  } catch {
    return undefined;
  }
}

export async function startFakeCloud(options = {}) {
  let state = freshState();
  // Conversation id -> the only user who lists it (kept beside the state, so the state's shape stays).
  let owners = new Map();
  const allowedOrigins = new Set(options.allowedOrigins ?? []);

  const userOf = (req) => {
    const auth = req.headers.authorization ?? '';
    const match = /^Bearer (.+)$/.exec(auth);
    if (!match) return undefined;
    const id = state.tokens.get(match[1]);
    return id === undefined ? undefined : state.users.get(id);
  };

  function makeUser(fields = {}) {
    const user = {
      user_id: fields.user_id ?? String(1000 + state.users.size),
      username: fields.username ?? 'builder',
      roblox_uploads: fields.roblox_uploads ?? true,
      roblox_user_id: fields.roblox_user_id ?? String(9000000 + state.users.size),
    };
    state.users.set(user.user_id, user);
    const token = newToken();
    state.tokens.set(token, user.user_id);
    return { user, token };
  }

  function pushFeed(sessionId, events) {
    const list = state.feeds.get(sessionId) ?? [];
    state.feeds.set(sessionId, list);
    let seq = list.length;
    const added = events.map((event) => ({ ...event, seq: (seq += 1) }));
    list.push(...added);
    // A finished turn in the feed finishes the turn the service lists for that job.
    for (const event of added) {
      if (event.kind !== 'turn' || !event.job_id) continue;
      for (const turn of state.turns.get(sessionId) ?? []) if (turn.job_id === event.job_id) turn.status = event.status ?? 'completed';
    }
    for (const watcher of state.feedWatchers) if (watcher.sessionId === sessionId) watcher.write(added);
    return added;
  }

  /** An order ends as `status`; a paid one adds its credits to the balance once. */
  function settleOrder(order, status) {
    if (order.status !== 'pending' || status === 'pending') return;
    order.status = status;
    if (status === 'paid') state.balance += order.credit_units;
  }

  function takeCommand(running) {
    const index = state.commands.findIndex((c) => !running.includes(c.command.id));
    if (index < 0) return undefined;
    return state.commands.splice(index, 1)[0];
  }

  function wakeNextWaiters() {
    for (const waiter of [...state.nextWaiters]) waiter();
  }

  // ---- control endpoint --------------------------------------------------------------------
  async function control(req, res, url, body) {
    const json = parseJson(body) ?? {};
    const route = url.pathname.slice('/__control'.length);
    switch (`${req.method} ${route}`) {
      case 'GET /state':
        return send(res, 200, {
          ...state.received,
          commandsQueued: state.commands.length,
          openPolls: state.nextWaiters.size, // Studio polls held open now
          tokens: [...state.tokens.keys()],
          pendingStates: [...state.pendingAuth.keys()],
          turns: Object.fromEntries(state.turns), // session id -> turns
        });
      case 'POST /reset': {
        for (const w of state.feedWatchers) w.end();
        for (const waiter of state.nextWaiters) waiter(true);
        for (const gate of state.gates.values()) for (const go of gate.waiters.splice(0)) go();
        state = freshState();
        owners = new Map();
        return send(res, 204);
      }
      case 'POST /config':
        for (const key of ['signInEnabled', 'clockOffsetSeconds', 'feedHoldMs', 'nextHoldCapMs', 'feedChunkBytes', 'feedTrickleMs', 'balance', 'packs', 'checkoutStatus', 'orderStatus', 'payments']) {
          if (key in json) state[key] = json[key];
        }
        return send(res, 204);
      case 'POST /authorize': {
        // Plays the user's consent at Roblox: gives the code and the callback link.
        const pendingState = json.state ?? [...state.pendingAuth.keys()].at(-1);
        const pending = state.pendingAuth.get(pendingState);
        if (!pending) return refuse(res, 404, 'no_pending_sign_in');
        pending.code = base64Url(randomBytes(16));
        pending.user = json.user ?? {};
        const callback = `${REDIRECT_URI}?code=${encodeURIComponent(pending.code)}&state=${encodeURIComponent(pendingState)}`;
        return send(res, 200, { code: pending.code, state: pendingState, callback });
      }
      case 'POST /user': {
        const { user, token } = makeUser(json);
        return send(res, 200, { user, token });
      }
      case 'POST /revoke':
        state.tokens.delete(json.token);
        return send(res, 204);
      case 'POST /conversation': {
        const project = { id: newId(), name: json.name ?? 'A game' };
        const session = {
          id: newId(),
          project_id: project.id,
          status: json.status ?? 'active',
          updated_at: json.updated_at ?? Math.floor(Date.now() / 1000),
          working: json.working ?? false,
          studio_id: json.studio_id ?? null,
        };
        // {owner: user_id}: only that user lists it; without one every user does.
        if (json.owner !== undefined) owners.set(session.id, String(json.owner));
        state.projects.push(project);
        state.sessions.push(session);
        return send(res, 200, { project, session });
      }
      case 'POST /commands':
        for (const command of json.commands ?? [json.command]) {
          state.commands.push({ command, concurrent: json.concurrent ?? false });
        }
        wakeNextWaiters();
        return send(res, 204);
      case 'POST /feed':
        return send(res, 200, { events: pushFeed(json.session_id, json.events ?? []) });
      case 'POST /feed/end':
        for (const w of state.feedWatchers) if (!json.session_id || w.sessionId === json.session_id) w.end();
        return send(res, 204);
      case 'POST /inject':
        // {method?, path, prefix?, status?, body?, headers?, gate?, delayMs?, hang?, times?,
        //  cutAfterBytes?, trickleMs?}
        // A gate holds the request until /__control/release names it. With a status: `body` is
        // sent as it is (an object as JSON, a text as text; `headers` may name its type), cut
        // off with the connection after `cutAfterBytes`, or sent a byte every `trickleMs`.
        state.injections.push({ times: 1, ...json });
        return send(res, 204);
      case 'POST /inject/clear':
        // Drops the injected answers not used yet.
        state.injections = [];
        return send(res, 204);
      case 'POST /refusal':
        // {method?, path, prefix?, status?, error, reason?, times?}: the service refuses the
        // request with the contract's body.
        state.injections.push({ times: 1, ...json, status: json.status ?? 400, body: refusalBody(json.error, json.reason) });
        return send(res, 204);
      case 'POST /pipeline':
        // {session_id, images: [{label, ref}]}: the Studio screenshots of a conversation's pipeline.
        state.images.set(json.session_id, Array.isArray(json.images) ? json.images : []);
        return send(res, 204);
      case 'POST /release': {
        // Opens a gate: requests held by it (and later ones) go on.
        const gate = gateOf(json.gate);
        gate.open = true;
        for (const go of gate.waiters.splice(0)) go();
        return send(res, 204);
      }
      case 'GET /held': {
        const gate = state.gates.get(url.searchParams.get('gate'));
        return send(res, 200, { held: gate ? gate.waiters.length : 0 });
      }
      case 'POST /artifact': {
        const parts = (json.parts ?? []).map((p) => Buffer.from(p, 'base64'));
        const id = json.id ?? newId();
        const manifest = { parts: parts.map((p) => ({ size: p.length, sha256: sha256Hex(p) })) };
        const manifestSha = sha256Hex(Buffer.from(JSON.stringify(manifest)));
        const record = { id, status: json.status ?? 'ready', kind: json.kind ?? 'image', manifest_sha256: manifestSha, manifest };
        state.artifacts.set(id, { record, parts });
        return send(res, 200, { ref: { artifact_id: id, kind: record.kind, manifest_sha256: manifestSha } });
      }
      case 'POST /refuse':
        // {ms}: the service goes down for that long: the connections it holds (long polls, feed
        // streams) drop, and every request meanwhile gets 503.
        state.refusingUntil = Date.now() + (Number(json.ms) || 0);
        send(res, 204);
        res.once('finish', () => server.closeAllConnections?.());
        return undefined;
      case 'POST /target':
        state.targets.set(json.session_id, json.target);
        return send(res, 204);
      default:
        return refuse(res, 404, 'unknown_control');
    }
  }

  // ---- the service ---------------------------------------------------------------------------
  async function service(req, res, url, body) {
    const path = url.pathname;
    const json = parseJson(body);
    const method = req.method;
    let m;

    if (method === 'POST' && path === '/auth/desktop/start') {
      if (!state.signInEnabled) return refuse(res, 503, 'signin_disabled');
      const challenge = json?.challenge;
      if (typeof challenge !== 'string' || !/^[A-Za-z0-9_-]{43}$/.test(challenge)) return refuse(res, 400, 'invalid_challenge');
      const authState = base64Url(randomBytes(18));
      state.pendingAuth.set(authState, { challenge, code: undefined });
      const authorize = new URL('/oauth/v1/authorize', ROBLOX_OAUTH_ORIGIN);
      authorize.searchParams.set('client_id', 'corvane-desktop');
      authorize.searchParams.set('response_type', 'code');
      authorize.searchParams.set('redirect_uri', REDIRECT_URI);
      authorize.searchParams.set('scope', 'openid profile asset:write');
      authorize.searchParams.set('state', authState);
      return send(res, 200, { authorize_url: authorize.href, state: authState });
    }
    if (method === 'POST' && path === '/auth/desktop/complete') {
      state.received.completions.push(json ?? null);
      const pending = json && state.pendingAuth.get(json.state);
      if (!pending || !pending.code || pending.code !== json.code) return refuse(res, 400, 'invalid_grant');
      if (typeof json.verifier !== 'string' || base64Url(createHash('sha256').update(json.verifier, 'utf8').digest()) !== pending.challenge) {
        return refuse(res, 400, 'invalid_grant', 'pkce_mismatch');
      }
      state.pendingAuth.delete(json.state);
      const { user, token } = makeUser(pending.user);
      return send(res, 200, { user_id: user.user_id, session_token: token });
    }
    if (method === 'GET' && path === '/desktop/latest.json') {
      return send(res, 200, { version: '0.0.0', notes: '', pub_date: new Date().toISOString(), platforms: {} });
    }

    const user = userOf(req);
    if (!user) return refuse(res, 401, 'unauthorized');

    if (method === 'GET' && path === '/v1/me') return send(res, 200, user);
    if (method === 'POST' && path === '/v1/logout') {
      state.received.logouts.push(user.user_id);
      state.tokens.delete(/^Bearer (.+)$/.exec(req.headers.authorization)[1]);
      return send(res, 204);
    }
    if (method === 'GET' && path === '/v1/me/profile') {
      return send(res, 200, {
        profile: {
          display_name: user.username,
          username: user.username,
          profile_url: `https://www.roblox.com/users/${user.roblox_user_id}/profile`,
          roblox_created_at: 1552608000,
          corvane_since: 1735732800,
          roblox_uploads: user.roblox_uploads,
          roblox_user_id: user.roblox_user_id,
        },
      });
    }
    if (method === 'GET' && path === '/v1/me/avatar') return send(res, 200, Buffer.from('89504e470d0a1a0a', 'hex'), { 'Content-Type': 'image/png' });

    if (method === 'GET' && path === '/v1/sessions') {
      return send(res, 200, { sessions: state.sessions.filter((s) => !owners.has(s.id) || owners.get(s.id) === user.user_id) });
    }
    if (method === 'GET' && path === '/v1/projects') return send(res, 200, { projects: state.projects });
    if (method === 'POST' && path === '/v1/projects') {
      const project = { id: newId(), name: typeof json?.name === 'string' ? json.name : 'New conversation' };
      state.projects.push(project);
      return send(res, 200, { project });
    }
    if (method === 'POST' && (m = /^\/v1\/projects\/([^/]+)\/sessions$/.exec(path))) {
      const projectId = decodeURIComponent(m[1]);
      if (!state.projects.some((p) => p.id === projectId)) return refuse(res, 404, 'not_found');
      const session = { id: newId(), project_id: projectId, status: 'active', updated_at: Math.floor(Date.now() / 1000), working: false, studio_id: null };
      state.sessions.push(session);
      return send(res, 200, { session });
    }
    if ((m = /^\/v1\/sessions\/([^/]+)\/(messages|attachments|turns|studio-target|pipeline|feed)$/.exec(path))) {
      const sessionId = decodeURIComponent(m[1]);
      if (!state.sessions.some((s) => s.id === sessionId)) return refuse(res, 404, 'not_found');
      const what = m[2];
      if (method === 'POST' && what === 'messages') {
        state.received.messages.push({ session_id: sessionId, ...json });
        const job = { id: newId() };
        const turns = state.turns.get(sessionId) ?? [];
        turns.push({ status: 'queued', job_id: job.id });
        state.turns.set(sessionId, turns);
        return send(res, 200, { job });
      }
      if (method === 'POST' && what === 'attachments') {
        if (sha256Hex(body) !== req.headers['x-content-sha256']) return refuse(res, 400, 'attachment_digest_mismatch');
        const attachment = { id: newId() };
        state.received.uploads.push({
          session_id: sessionId,
          id: attachment.id,
          type: req.headers['content-type'],
          name: decodeURIComponent(String(req.headers['x-file-name'] ?? '')),
          size: body.length,
        });
        return send(res, 200, { attachment });
      }
      if (method === 'GET' && what === 'turns') return send(res, 200, { turns: state.turns.get(sessionId) ?? [] });
      if (what === 'studio-target') {
        const device = method === 'GET' ? url.searchParams.get('device') : json?.device;
        if (method === 'POST') {
          state.received.bindings.push({ session_id: sessionId, ...json });
          state.targets.set(sessionId, { studio_id: json?.studio_id ?? '', studio_name: json?.studio_name ?? '', device: json?.device ?? null });
        }
        const t = state.targets.get(sessionId);
        const target = t ? { studio_id: t.studio_id, studio_name: t.studio_name, this_device: t.device !== null && t.device === device } : null;
        return send(res, 200, { target });
      }
      if (method === 'GET' && what === 'pipeline') return send(res, 200, { images: state.images.get(sessionId) ?? [] });
      if (method === 'GET' && what === 'feed') return serveFeed(req, res, url, sessionId);
    }
    if (method === 'POST' && (m = /^\/v1\/jobs\/([^/]+)\/cancel$/.exec(path))) {
      state.received.cancels.push(decodeURIComponent(m[1]));
      return send(res, 204);
    }
    if (method === 'GET' && (m = /^\/v1\/artifacts\/([^/]+)(?:\/parts\/(\d+))?$/.exec(path))) {
      const artifact = state.artifacts.get(decodeURIComponent(m[1]));
      if (!artifact) return refuse(res, 404, 'not_found');
      if (m[2] === undefined) return send(res, 200, { artifact: artifact.record });
      const part = artifact.parts[Number(m[2])];
      return part ? send(res, 200, part) : refuse(res, 404, 'not_found');
    }
    if (method === 'GET' && path === '/v1/connectors/studio/next') return serveNext(req, res, url);
    if (method === 'POST' && (m = /^\/v1\/connectors\/studio\/results\/([^/]+)$/.exec(path))) {
      state.received.results.push({ id: decodeURIComponent(m[1]), answer: json ?? null });
      return send(res, 204);
    }
    if (method === 'POST' && path === '/v1/connectors/studio/heartbeat') {
      state.received.heartbeats.push(json ?? null);
      return send(res, 204);
    }
    if (method === 'POST' && path === '/v1/client-events') {
      state.received.clientEventBatches.push(json ?? null);
      for (const event of json?.events ?? []) state.received.clientEvents.push(event);
      return send(res, 200, { request_id: res.getHeader('X-Request-ID') });
    }
    if (method === 'GET' && path === '/v1/billing/balance') return send(res, 200, { available_units: state.balance });
    if (method === 'GET' && path === '/v1/billing/packs') return send(res, 200, state.packs);
    if (method === 'POST' && path === '/v1/billing/checkout') {
      const pack = (state.packs.packs ?? []).find((p) => p.id === json?.pack_id);
      if (!pack) return refuse(res, 404, 'pack_not_found');
      const order = { id: newId(), status: 'pending', credit_units: pack.credit_units };
      state.orders.set(order.id, order);
      if (state.checkoutStatus === 'paid') {
        settleOrder(order, 'paid');
        return send(res, 200, { status: 'paid', order_id: order.id });
      }
      return send(res, 200, { status: 'pending', url: 'https://checkout.example.invalid/pay', order_id: order.id });
    }
    if (method === 'GET' && (m = /^\/v1\/billing\/orders\/([^/]+)$/.exec(path))) {
      const order = state.orders.get(decodeURIComponent(m[1]));
      if (!order) return refuse(res, 404, 'not_found');
      if (order.status === 'pending') settleOrder(order, state.orderStatus);
      return send(res, 200, { order });
    }
    if (method === 'POST' && path === '/v1/billing/promo') {
      if (json?.code !== 'WELCOME') return refuse(res, 404, 'promo_not_found');
      return send(res, 200, { units: 100 });
    }
    if (method === 'GET' && path === '/v1/billing/payments') return send(res, 200, { payments: state.payments });
    if (method === 'POST' && path === '/v1/feedback') {
      state.received.feedback.push(json ?? null);
      if (!json || typeof json.rating !== 'string') return refuse(res, 400, 'invalid_feedback');
      const feedback = {
        message_key: typeof json.message_key === 'string' ? json.message_key : null,
        rating: json.rating,
        tags: Array.isArray(json.tags) ? json.tags : [],
        comment: typeof json.comment === 'string' ? json.comment : '',
      };
      // A message's rating is kept per conversation and message key; the latest one stands.
      if (feedback.message_key && typeof json.session_id === 'string') {
        const ratings = state.feedback.get(json.session_id) ?? new Map();
        ratings.set(feedback.message_key, feedback);
        state.feedback.set(json.session_id, ratings);
      }
      return send(res, 200, { feedback });
    }
    if (method === 'GET' && path === '/v1/feedback') {
      const ratings = state.feedback.get(url.searchParams.get('session_id') ?? '');
      return send(res, 200, { feedback: ratings ? [...ratings.values()] : [] });
    }
    return refuse(res, 404, 'not_found');
  }

  /** An injected answer cut short (the connection drops after some bytes) or sent a byte at a time. */
  async function sendShaped(res, rule) {
    const text = typeof rule.body === 'string' ? rule.body : JSON.stringify(rule.body ?? null);
    const bytes = Buffer.from(text, 'utf8');
    res.writeHead(rule.status, {
      'Content-Type': typeof rule.body === 'string' ? 'text/plain' : 'application/json',
      'Content-Length': String(bytes.length),
      ...(rule.headers ?? {}),
    });
    res.flushHeaders();
    const cut = rule.cutAfterBytes ?? bytes.length;
    for (let i = 0; i < Math.min(cut, bytes.length); i += 1) {
      if (res.destroyed) return;
      if (rule.trickleMs) {
        res.write(bytes.subarray(i, i + 1));
        await new Promise((r) => setTimeout(r, rule.trickleMs));
      } else {
        res.write(bytes.subarray(i, cut));
        break;
      }
    }
    if (cut < bytes.length) res.destroy();
    else res.end();
  }

  /**
   * Writes feed lines in chunks of feedChunkBytes; with feedTrickleMs, one chunk per pause, each
   * write queued after the last. Gives a promise settled once all is written.
   */
  function writeLines(res, events, queue = { done: Promise.resolve() }) {
    const bytes = Buffer.from(events.map((e) => `${JSON.stringify(e)}\n`).join(''), 'utf8');
    const size = state.feedChunkBytes > 0 ? state.feedChunkBytes : bytes.length;
    const trickle = state.feedTrickleMs;
    if (!trickle) {
      for (let i = 0; i < bytes.length; i += size) res.write(bytes.subarray(i, i + size));
      return queue.done;
    }
    queue.done = queue.done.then(async () => {
      for (let i = 0; i < bytes.length && !res.destroyed; i += size) {
        res.write(bytes.subarray(i, i + size));
        await new Promise((r) => setTimeout(r, trickle));
      }
    });
    return queue.done;
  }

  function serveFeed(req, res, url, sessionId) {
    const since = Number(url.searchParams.get('since') ?? 0);
    const wait = url.searchParams.get('wait') === '1';
    const events = (state.feeds.get(sessionId) ?? []).filter((e) => e.seq > since);
    res.writeHead(200, { 'Content-Type': 'application/x-ndjson', 'Cache-Control': 'no-store' });
    res.flushHeaders();
    const queue = { done: Promise.resolve() };
    const written = writeLines(res, events, queue);
    if (!wait) {
      if (!state.feedTrickleMs) return res.end();
      return void written.then(() => res.end());
    }
    // Stays open and streams what arrives until the hold time ends.
    const watcher = {
      sessionId,
      write: (added) => writeLines(res, added, queue),
      end: () => {
        clearTimeout(timer);
        state.feedWatchers.delete(watcher);
        if (state.feedTrickleMs) void queue.done.then(() => res.end());
        else res.end();
      },
    };
    const timer = setTimeout(watcher.end, state.feedHoldMs);
    state.feedWatchers.add(watcher);
    res.on('close', () => {
      clearTimeout(timer);
      state.feedWatchers.delete(watcher);
    });
  }

  function serveNext(req, res, url) {
    const wait = Math.min(Number(url.searchParams.get('wait') ?? 0) || 0, state.nextHoldCapMs);
    const running = (url.searchParams.get('running') ?? '').split(',').filter(Boolean);
    const answer = () => {
      const taken = takeCommand(running);
      if (!taken) return false;
      send(res, 200, { command: taken.command, concurrent: taken.concurrent });
      return true;
    };
    if (answer()) return;
    let timer;
    const finish = () => {
      clearTimeout(timer);
      state.nextWaiters.delete(waiter);
    };
    // Woken when commands are queued; `closing` answers at once with no command.
    const waiter = (closing) => {
      if (closing) {
        finish();
        send(res, 200, { concurrent: false });
      } else if (answer()) {
        finish();
      }
    };
    timer = setTimeout(() => {
      finish();
      send(res, 200, { concurrent: false });
    }, wait);
    state.nextWaiters.add(waiter);
    res.on('close', () => {
      clearTimeout(timer);
      state.nextWaiters.delete(waiter);
    });
  }

  function gateOf(name) {
    let gate = state.gates.get(name);
    if (!gate) {
      gate = { open: false, waiters: [] };
      state.gates.set(name, gate);
    }
    return gate;
  }

  function injectionFor(method, path) {
    const index = state.injections.findIndex(
      (rule) => (!rule.method || rule.method === method) && (rule.prefix ? path.startsWith(rule.path) : rule.path === path),
    );
    if (index < 0) return undefined;
    const rule = state.injections[index];
    rule.times -= 1;
    if (rule.times <= 0) state.injections.splice(index, 1);
    return rule;
  }

  function cors(req, res) {
    const origin = req.headers.origin;
    if (origin && (allowedOrigins.has(origin) || allowedOrigins.has('*'))) {
      res.setHeader('Access-Control-Allow-Origin', origin);
      res.setHeader('Vary', 'Origin');
      res.setHeader('Access-Control-Expose-Headers', EXPOSED);
    }
  }

  const server = createServer(async (req, res) => {
    const url = new URL(req.url ?? '/', 'http://fake-cloud.invalid');
    state.requestCounter += 1;
    res.setHeader('X-Request-ID', `req_${state.requestCounter.toString(36)}`);
    res.setHeader('Date', new Date(Date.now() + state.clockOffsetSeconds * 1000).toUTCString());
    cors(req, res);
    try {
      if (req.method === 'OPTIONS') {
        const origin = req.headers.origin;
        if (origin && (allowedOrigins.has(origin) || allowedOrigins.has('*'))) {
          res.setHeader('Access-Control-Allow-Methods', 'GET, POST, OPTIONS');
          res.setHeader('Access-Control-Allow-Headers', ALLOWED_HEADERS);
          res.setHeader('Access-Control-Max-Age', '600');
        }
        return send(res, 204);
      }
      const body = await readBody(req);
      if (url.pathname.startsWith('/__control/')) return await control(req, res, url, body);

      state.received.requests.push({
        method: req.method,
        path: url.pathname + url.search,
        headers: {
          authorization: req.headers.authorization ?? null,
          'content-type': req.headers['content-type'] ?? null,
          'x-builder-client': req.headers['x-builder-client'] ?? null,
        },
        body: body.length <= 65536 ? body.toString('utf8') : `<${body.length} bytes>`,
      });
      if (Date.now() < state.refusingUntil) {
        state.received.refused.push(`${req.method} ${url.pathname}`);
        return refuse(res, 503, 'service_unavailable');
      }
      const rule = injectionFor(req.method, url.pathname);
      if (rule) {
        if (rule.hang) return; // never answers; the client's limit or signal ends it
        if (rule.gate) {
          const gate = gateOf(rule.gate);
          if (!gate.open) await new Promise((go) => gate.waiters.push(go));
        }
        if (rule.delayMs) await new Promise((r) => setTimeout(r, rule.delayMs));
        if (rule.status !== undefined) {
          if (rule.cutAfterBytes !== undefined || rule.trickleMs !== undefined) return sendShaped(res, rule);
          return send(res, rule.status, rule.body === undefined ? null : rule.body, rule.headers ?? {});
        }
      }
      await service(req, res, url, body);
    } catch (error) {
      send(res, 500, { error: 'fake_cloud_failure', reason: String(error && error.message) });
    }
  });

  const host = options.host ?? '127.0.0.1';
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(options.port ?? 0, host, resolve);
  });
  const { port } = server.address();
  const origin = `http://${host}:${port}`;

  return {
    origin,
    allowOrigin: (o) => allowedOrigins.add(o),
    async close() {
      for (const w of state.feedWatchers) w.end();
      for (const waiter of state.nextWaiters) waiter(true);
      server.closeAllConnections?.();
      await new Promise((resolve) => server.close(() => resolve()));
    },
  };
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? '').href) {
  const args = process.argv.slice(2);
  const allowedOrigins = [];
  let port = 0;
  for (let i = 0; i < args.length; i += 1) {
    if (args[i] === '--port') port = Number(args[++i]);
    else if (args[i] === '--allow-origin') allowedOrigins.push(args[++i]);
  }
  const cloud = await startFakeCloud({ port, allowedOrigins });
  process.stdout.write(`${JSON.stringify({ origin: cloud.origin })}\n`);
  const stop = () => cloud.close().then(() => process.exit(0));
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
}

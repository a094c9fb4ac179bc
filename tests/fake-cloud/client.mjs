// Drives the fake cloud's control endpoint from a test. It uses node:http rather than fetch, so
// it keeps working while a test fakes the page's timers.
import { request } from 'node:http';

function call(origin, method, route, body) {
  const payload = body === undefined ? undefined : Buffer.from(JSON.stringify(body));
  return new Promise((resolve, reject) => {
    const req = request(
      `${origin}/__control${route}`,
      { method, headers: payload ? { 'Content-Type': 'application/json', 'Content-Length': payload.length } : {} },
      (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => {
          const text = Buffer.concat(chunks).toString('utf8');
          if ((res.statusCode ?? 500) >= 300) {
            reject(new Error(`fake cloud control ${route}: HTTP ${res.statusCode} ${text}`));
            return;
          }
          resolve(text ? JSON.parse(text) : null);
        });
        res.on('error', reject);
      },
    );
    req.on('error', reject);
    req.end(payload);
  });
}

export function fakeCloudControl(origin) {
  return {
    state: () => call(origin, 'GET', '/state'),
    reset: () => call(origin, 'POST', '/reset', {}),
    config: (values) => call(origin, 'POST', '/config', values),
    authorize: (fields = {}) => call(origin, 'POST', '/authorize', fields),
    user: (fields = {}) => call(origin, 'POST', '/user', fields),
    revoke: (token) => call(origin, 'POST', '/revoke', { token }),
    conversation: (fields = {}) => call(origin, 'POST', '/conversation', fields),
    commands: (commands, concurrent = false) => call(origin, 'POST', '/commands', { commands, concurrent }),
    feed: (sessionId, events) => call(origin, 'POST', '/feed', { session_id: sessionId, events }),
    endFeed: (sessionId) => call(origin, 'POST', '/feed/end', { session_id: sessionId }),
    inject: (rule) => call(origin, 'POST', '/inject', rule),
    clearInjections: () => call(origin, 'POST', '/inject/clear', {}),
    release: (gate) => call(origin, 'POST', '/release', { gate }),
    held: async (gate) => (await call(origin, 'GET', `/held?gate=${encodeURIComponent(gate)}`)).held,
    artifact: (fields) => call(origin, 'POST', '/artifact', fields),
    target: (sessionId, target) => call(origin, 'POST', '/target', { session_id: sessionId, target }),
    refuse: (ms) => call(origin, 'POST', '/refuse', { ms }),
    refusal: (rule) => call(origin, 'POST', '/refusal', rule),
    pipeline: (sessionId, images) => call(origin, 'POST', '/pipeline', { session_id: sessionId, images }),
  };
}

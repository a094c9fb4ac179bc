// The window's two loops against a service that answers at once: the live feed of the open
// conversation and the Studio connector, each run for a few seconds over HTTP against the fake
// cloud, with the requests it received counted. Goal: at most 2 requests/s per loop, whatever
// the answer (empty, 204, a command this device will not run, a refusal with Retry-After).
import { afterAll, bench, describe } from 'vitest';
import type { ControllerContext } from '../src/app/context';
import { startStudioConnectorService } from '../src/app/steps/connector';
import { runLiveFeed } from '../src/conversation/conversations';
import { cloud, freshPage, pageContext, signedIn } from '../tests/support/page';

const RUN_MS = 8_000;
const GOAL_PER_SECOND = 2;
const FOREVER = 1_000_000;
const NEXT = '/v1/connectors/studio/next';

const start = { theme: 'dark', windowWidth: 1280, sidebarOpen: true, inspectorOpen: true, sidebarWidth: 260, inspectorWidth: 336, now: 1_700_100_000 } as const;

function windowContext(): ControllerContext {
  const ctx = pageContext({ start, reports: { crash() {}, event() {} } });
  ctx.setSignedInScope(ctx.timers.child());
  return ctx;
}

const figures: string[] = [];

/** Runs one loop for RUN_MS and gives the requests per second the service received from it. */
async function measure(name: string, prepare: (conversation: string) => Promise<void>, run: (ctx: ControllerContext, conversation: string) => void) {
  await freshPage();
  await signedIn();
  await cloud.config({ feedHoldMs: 0, nextHoldCapMs: 0 });
  const { session } = await cloud.conversation({ name: 'bench' });
  await prepare(session.id);
  const ctx = windowContext();
  ctx.book.currentId = session.id;
  const began = performance.now();
  run(ctx, session.id);
  await new Promise((resolve) => setTimeout(resolve, RUN_MS));
  ctx.timers.dispose();
  const seconds = (performance.now() - began) / 1000;
  // Every request of the run is the loop's: its asks, and for the connector its binding checks,
  // answers and heartbeat.
  const requests: { path: string }[] = (await cloud.state()).requests;
  const count = requests.length;
  const asks = requests.filter((r) => r.path.startsWith(feedPath(session.id)) || r.path.startsWith(NEXT)).length;
  const rate = count / seconds;
  figures.push(`${name.padEnd(56)} ${count.toString().padStart(4)} requests (${asks} asks) in ${seconds.toFixed(1)} s = ${rate.toFixed(2)} requests/s`);
  if (rate > GOAL_PER_SECOND) throw new Error(`${name}: ${rate.toFixed(2)} requests/s, more than ${GOAL_PER_SECOND}`);
}

const once = { iterations: 1, time: 0, warmupIterations: 0, warmupTime: 0 };
const feedPath = (id: string) => `/v1/sessions/${id}/feed`;
const liveFeed = (ctx: ControllerContext, id: string) => void runLiveFeed(ctx, ctx.signedIn()!, id);
const connector = (ctx: ControllerContext) => startStudioConnectorService(ctx, ctx.signedIn()!);
const offer = (concurrent: boolean) => async (id: string) =>
  cloud.inject({
    method: 'GET',
    path: NEXT,
    times: FOREVER,
    status: 200,
    body: {
      command: { id: 'cmd-1', request: { jsonrpc: '2.0', id: 1, method: 'tools/list' }, timeout_secs: 30, session_id: id, studio_id: 'elsewhere' },
      concurrent,
    },
  });

describe('loops against an instant service', () => {
  bench('live feed: empty answers', () => measure('live feed: empty 200 answers', async () => {}, liveFeed), once);
  bench('live feed: 204', () => measure('live feed: 204 answers', (id) => cloud.inject({ path: feedPath(id), status: 204, times: FOREVER }), liveFeed), once);
  bench(
    'live feed: 429 with Retry-After',
    () =>
      measure(
        'live feed: 429 with Retry-After: 120',
        (id) => cloud.inject({ path: feedPath(id), status: 429, body: { error: 'slow_down' }, headers: { 'Retry-After': '120' }, times: FOREVER }),
        liveFeed,
      ),
    once,
  );
  bench('connector: idle', () => measure('connector: idle, no command', async () => {}, connector), once);
  bench('connector: a command it will not run', () => measure('connector: offered a command it will not run', offer(false), connector), once);
  bench(
    'connector: concurrent commands it will not run',
    () => measure('connector: offered concurrent commands it will not run', offer(true), connector),
    once,
  );
  bench(
    'connector: 503 with Retry-After',
    () =>
      measure(
        'connector: 503 with Retry-After: 120',
        async () => cloud.inject({ path: NEXT, status: 503, body: { error: 'down' }, headers: { 'Retry-After': '120' }, times: FOREVER }),
        connector,
      ),
    once,
  );
});

afterAll(() => {
  console.log(`\nRequests per loop against an instant service (goal: at most ${GOAL_PER_SECOND}/s):\n${figures.join('\n')}\n`);
});

// Shared fixture of the page tests: the file's fake cloud, the desktop shim, and a fresh page
// before each test: a cloud client and desktop port of its own, with telemetry sending through it.
import { fakeCloudControl } from '../../../tests/fake-cloud/client.mjs';
import type { ControllerContext } from '../../src/app/context';
import { createAppContext, type ContextOptions } from '../../src/app/create-context';
import { startingValues } from '../../src/app/controller';
import { createCloudApi, type CloudApi } from '../../src/cloud/api';
import { shellDesktop, type DesktopApi } from '../../src/desktop';
import { resetTelemetryForTests } from '../../src/telemetry/queue';
import { installDesktopShim, type DesktopShim, type ShimOptions } from '../shim';

export const cloudOrigin: string = (globalThis as { __CLOUD_ORIGIN__?: string }).__CLOUD_ORIGIN__!;
export const cloud = fakeCloudControl(cloudOrigin);

export interface Page {
  /** The desktop port over the shim. */
  desktop: DesktopApi;
  /** The page's cloud client: no session, a clock on the local one, no identity asked yet. */
  api: CloudApi;
}

let current: Page | null = null;

/** The page of the running test, made by freshPage(). */
export function page(): Page {
  if (!current) throw new Error('freshPage() has not run');
  return current;
}

export async function freshPage(shimOptions?: ShimOptions): Promise<DesktopShim> {
  await cloud.reset();
  const desktop = shellDesktop();
  current = { desktop, api: createCloudApi(desktop) };
  resetTelemetryForTests(current.api.core);
  localStorage.clear();
  return installDesktopShim(shimOptions);
}

/** A window's context on the test's page: its cloud client and the desktop port over the shim. */
export function pageContext(options: Partial<ContextOptions> = {}): ControllerContext {
  return createAppContext({ start: startingValues(), api: page().api, desktop: page().desktop, ...options });
}

/** A user the fake cloud knows, with the page holding its token. */
export async function signedIn(fields: Record<string, unknown> = {}): Promise<{ token: string; user: any }> {
  const made = await cloud.user(fields);
  page().api.core.session.set(made.token);
  return made;
}

/** Waits, without the page's (possibly fake) timers, until the check holds. */
export async function until<T>(check: () => Promise<T | undefined | false> | T | undefined | false, what = 'condition'): Promise<T> {
  const deadline = performance.now() + 10_000;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (performance.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setImmediate(r));
  }
}

/**
 * Sends a request the fake cloud never answers and ends it, once the service has it, the way the
 * page's time limit does. Gives the rejection.
 */
export async function timedOutRequest(send: (signal: AbortSignal) => Promise<unknown>, path: string): Promise<unknown> {
  await cloud.inject({ path, hang: true });
  const seen = async () => (await cloud.state()).requests.filter((r: { path: string }) => r.path === path).length;
  const before = await seen();
  const controller = new AbortController();
  const sent = send(controller.signal).then(
    () => {
      throw new Error('the hung request was answered');
    },
    (error: unknown) => error,
  );
  await until(async () => (await seen()) > before, `${path} to arrive`);
  controller.abort(new DOMException('The operation timed out.', 'TimeoutError'));
  return sent;
}

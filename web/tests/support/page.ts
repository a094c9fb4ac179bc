// Shared fixture of the page tests: the file's fake cloud, the desktop shim, and a clean slate of
// the page's module state before each test.
import { fakeCloudControl } from '../../../tests/fake-cloud/client.mjs';
import { resetClockOffset } from '../../src/cloud/clock';
import { setRequestFailureReporter, setSessionExpiredHandler } from '../../src/cloud/core';
import { resetIdentityForTests } from '../../src/cloud/identity';
import { setSessionToken } from '../../src/cloud/session';
import { resetTelemetryForTests } from '../../src/telemetry/queue';
import { installDesktopShim, type DesktopShim, type ShimOptions } from '../shim';

export const cloudOrigin: string = (globalThis as { __CLOUD_ORIGIN__?: string }).__CLOUD_ORIGIN__!;
export const cloud = fakeCloudControl(cloudOrigin);

export async function freshPage(shimOptions?: ShimOptions): Promise<DesktopShim> {
  await cloud.reset();
  setSessionToken(null);
  resetIdentityForTests();
  resetClockOffset();
  resetTelemetryForTests();
  setSessionExpiredHandler(() => {});
  setRequestFailureReporter(() => {});
  localStorage.clear();
  return installDesktopShim(shimOptions);
}

/** A user the fake cloud knows, with the page holding its token. */
export async function signedIn(fields: Record<string, unknown> = {}): Promise<{ token: string; user: any }> {
  const made = await cloud.user(fields);
  setSessionToken(made.token);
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

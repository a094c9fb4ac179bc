// Roblox sign-in through the service, and the saved cloud session. The flow's own requests are
// plain requests outside the request core: they never touch the clock, the 401 rule or telemetry.
import type { CloudCore } from '../cloud/core';
import { CloudApiError } from '../cloud/errors';
import { withTimeout } from '../cloud/timeout';
import { timings } from '../timings';
import type { DesktopApi } from '../desktop';
import { cloudOrigin, robloxOAuthOrigin, signInRedirectUri } from '../build-constants';
import { readPendingSignIn, removePendingSignIn, writePendingSignIn } from './pending';
import { newVerifier, pkceChallenge } from './pkce';

export interface SignedInUser {
  username?: string;
  roblox_uploads?: boolean;
  roblox_user_id?: string | number;
  [key: string]: unknown;
}

export const signInTexts = {
  notConfigured: 'Sign-in is not configured yet',
  cannotStart: 'Cannot start Roblox sign-in',
  badAuthorizeUrl: 'Unexpected Roblox authorization URL',
  badCallback: 'Unexpected Roblox callback',
  cancelled: 'Roblox sign-in was cancelled or expired',
  notCompleted: 'Roblox sign-in could not be completed',
  missingSession: 'Missing cloud session',
  unreachable: 'Cannot reach the Corvane service',
} as const;

const TOKEN_FORM = /^[A-Za-z0-9_-]{43}$/;

/**
 * One plain request and the read of its JSON answer, under the client's usual limit. A failure
 * to reach the service, to hear from it in time or to read its answer throws `failure`; `status`
 * decides first on a status it knows (it may give a value, or throw its own error).
 */
async function plainJson<T>(
  path: string,
  init: RequestInit,
  failure: string,
  status: (response: Response) => T | undefined = () => undefined,
): Promise<T | unknown> {
  const limit = withTimeout(undefined, timings.requestLimitMs);
  try {
    let response: Response;
    try {
      response = await fetch(cloudOrigin + path, { ...init, ...(limit.signal ? { signal: limit.signal } : {}) });
    } catch {
      throw new Error(failure);
    }
    const decided = status(response);
    if (decided !== undefined) return decided;
    if (!ok(response)) throw new Error(failure);
    try {
      return (await response.json()) as unknown;
    } catch {
      throw new Error(failure);
    }
  } finally {
    limit.release();
  }
}

function postJson(path: string, body: unknown, failure: string, status?: (response: Response) => undefined): Promise<unknown> {
  return plainJson(path, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) }, failure, status);
}

function ok(response: Response): boolean {
  return response.status >= 200 && response.status <= 299;
}

/** GET /v1/me with this token alone: the user, null on 401. */
export async function verifySessionToken(token: string): Promise<SignedInUser | null> {
  const user = await plainJson('/v1/me', { headers: { Authorization: `Bearer ${token}` } }, signInTexts.unreachable, (response) =>
    response.status === 401 ? null : undefined,
  );
  if (user === null) return null;
  if (!user || typeof user !== 'object' || Array.isArray(user)) throw new Error(signInTexts.unreachable);
  return user as SignedInUser;
}

/** What sign-in works with: the cloud client's core and the desktop side. */
export interface SignInPorts {
  core: CloudCore;
  desktop: Pick<DesktopApi, 'openUrl' | 'savedSession'>;
}

export async function startRobloxSignIn(desktop: Pick<DesktopApi, 'openUrl'>): Promise<void> {
  const verifier = newVerifier();
  const challenge = await pkceChallenge(verifier);
  const answer = await postJson('/auth/desktop/start', { challenge }, signInTexts.cannotStart, (response) => {
    if (response.status === 503) throw new Error(signInTexts.notConfigured);
    return undefined;
  });
  const { authorize_url, state } = (answer && typeof answer === 'object' ? answer : {}) as { authorize_url?: unknown; state?: unknown };
  let url: URL;
  try {
    url = new URL(String(authorize_url));
  } catch {
    throw new Error(signInTexts.badAuthorizeUrl);
  }
  if (
    typeof state !== 'string' ||
    url.origin !== robloxOAuthOrigin ||
    url.pathname !== '/oauth/v1/authorize' ||
    url.searchParams.get('state') !== state ||
    url.searchParams.get('redirect_uri') !== signInRedirectUri
  ) {
    throw new Error(signInTexts.badAuthorizeUrl);
  }
  writePendingSignIn(state, verifier);
  await desktop.openUrl(url.href);
}

export async function completeRobloxSignIn({ core, desktop }: SignInPorts, link: string): Promise<SignedInUser> {
  let url: URL;
  try {
    url = new URL(link);
  } catch {
    throw new Error(signInTexts.badCallback);
  }
  if (url.protocol !== 'robloxdev:' || url.host !== 'oauth' || url.pathname !== '/callback') {
    throw new Error(signInTexts.badCallback);
  }
  const pending = readPendingSignIn();
  const state = url.searchParams.get('state');
  const code = url.searchParams.get('code');
  if (!pending || state === null || state !== pending.state || !code || url.searchParams.has('error')) {
    throw new Error(signInTexts.cancelled);
  }

  const [device, hwId] = await Promise.all([core.identity.deviceId(), core.identity.hardwareId()]);
  const body: Record<string, unknown> = { state, code, verifier: pending.verifier };
  if (device) body.device = device;
  if (hwId) body.hw_id = hwId;
  const answered = await postJson('/auth/desktop/complete', body, signInTexts.notCompleted);
  const answer = (answered && typeof answered === 'object' ? answered : {}) as { user_id?: unknown; session_token?: unknown };

  let user: SignedInUser | null = null;
  if (answer.user_id !== undefined && answer.user_id !== null && typeof answer.session_token === 'string' && answer.session_token) {
    user = await verifySessionToken(answer.session_token);
  }
  if (!user) throw new Error(signInTexts.missingSession);
  const token = answer.session_token as string;

  core.session.set(token);
  removePendingSignIn();
  try {
    await desktop.savedSession.save(token);
  } catch {
    // The session then lasts for this run only.
  }
  return user;
}

/**
 * The user of the saved session, or null. When a sign-in completes while the check is under way,
 * the newer session wins: the restore then neither sets the token nor clears the saved one.
 */
export async function restoreCloudSession({ core, desktop }: SignInPorts): Promise<SignedInUser | null> {
  const startedAt = core.session.epoch();
  const saved = await desktop.savedSession.load();
  if (saved === null || saved === undefined || saved === '') return null;
  const token = String(saved);
  const user = TOKEN_FORM.test(token) ? await verifySessionToken(token) : null;
  if (core.session.epoch() !== startedAt) return null;
  if (user) {
    core.session.set(token);
    return user;
  }
  await desktop.savedSession.clear();
  return null;
}

/** Ends the session at the service, in memory and on disk. A 401 means it had ended already. */
export async function signOut({ core, desktop }: SignInPorts): Promise<void> {
  if (core.session.get()) {
    try {
      await core.status('/v1/logout', { method: 'POST' });
    } catch (error) {
      if (!(error instanceof CloudApiError && error.status === 401)) throw error;
    }
  }
  core.session.set(null);
  await desktop.savedSession.clear();
}

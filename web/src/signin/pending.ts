// The sign-in in progress, kept in local storage so that a callback arriving in a later launch
// still completes. It holds the PKCE verifier, never the session token.
import { timings } from '../timings';

export const PENDING_KEY = 'cloud-roblox-oauth-pending';

export interface PendingSignIn {
  state: string;
  verifier: string;
  expiresAt: number;
}

export function writePendingSignIn(state: string, verifier: string): void {
  const pending: PendingSignIn = { state, verifier, expiresAt: Date.now() + timings.signInPendingMs };
  localStorage.setItem(PENDING_KEY, JSON.stringify(pending));
}

/** The pending sign-in, or null when it is missing, unreadable or expired. */
export function readPendingSignIn(): PendingSignIn | null {
  try {
    const raw = localStorage.getItem(PENDING_KEY);
    if (raw === null) return null;
    const value = JSON.parse(raw) as Partial<PendingSignIn> | null;
    if (
      !value ||
      typeof value.state !== 'string' ||
      typeof value.verifier !== 'string' ||
      typeof value.expiresAt !== 'number' ||
      value.expiresAt < Date.now()
    ) {
      return null;
    }
    return { state: value.state, verifier: value.verifier, expiresAt: value.expiresAt };
  } catch {
    return null;
  }
}

export function removePendingSignIn(): void {
  try {
    localStorage.removeItem(PENDING_KEY);
  } catch {
    // Left to expire.
  }
}

// The account state around sign-in: the restore at start, deep-link callbacks, the sign-in
// button and sign-out. The application controller holds the result.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { errorText } from '../cloud/errors';
import { invoke, listen, type Unlisten } from '../desktop';
import { completeRobloxSignIn, restoreCloudSession, signOut, startRobloxSignIn, type SignedInUser } from './session';

export const DEEP_LINK_EVENT = 'deep-link://new-url';

export interface SignInState {
  user: SignedInUser | null;
  checking: boolean;
  signingIn: boolean;
  error: string;
  /** The last sign-in finished without an account selected on Roblox's permission screen. */
  unselectedAccount: boolean;
}

export interface SignInControls extends SignInState {
  signIn: () => void;
  /** Ends the session; rejects (and changes nothing) when the service could not be told. */
  signOut: () => Promise<void>;
  /** Drops the user record (sign-out, or a 401 that dropped the session). */
  resetSignedOut: () => void;
}

function urlsOf(payload: unknown): string[] {
  if (Array.isArray(payload)) return payload.filter((u): u is string => typeof u === 'string');
  return typeof payload === 'string' ? [payload] : [];
}

export function useSignIn(): SignInControls {
  const [user, setUser] = useState<SignedInUser | null>(null);
  const [checking, setChecking] = useState(true);
  const [busy, setBusy] = useState(0);
  const [error, setError] = useState('');
  const [unselectedAccount, setUnselectedAccount] = useState(false);
  const alive = useRef(true);
  const seen = useRef(new Set<string>());
  const completions = useRef(0);

  const track = useCallback(<T,>(work: Promise<T>): Promise<T> => {
    setBusy((n) => n + 1);
    return work.finally(() => {
      if (alive.current) setBusy((n) => n - 1);
    });
  }, []);

  const handleLinks = useCallback(
    (payload: unknown) => {
      for (const url of urlsOf(payload)) {
        if (!url.startsWith('robloxdev://') || seen.current.has(url)) continue;
        seen.current.add(url);
        void track(completeRobloxSignIn(url)).then(
          (signedIn) => {
            if (!alive.current) return;
            completions.current += 1;
            setUser(signedIn);
            setError('');
            setUnselectedAccount(signedIn.roblox_uploads !== true);
          },
          (failure: unknown) => {
            if (alive.current) setError(errorText(failure));
          },
        );
      }
    },
    [track],
  );

  useEffect(() => {
    alive.current = true;
    const completionsAtStart = completions.current;
    // A sign-in completed by a deep link while the restore ran is newer than the restore.
    const superseded = () => !alive.current || completions.current !== completionsAtStart;
    restoreCloudSession().then(
      (restored) => {
        if (!superseded()) setUser(restored);
      },
      (failure: unknown) => {
        if (!superseded()) setError(errorText(failure));
      },
    ).finally(() => {
      if (alive.current) setChecking(false);
    });

    let unlisten: Unlisten | undefined;
    listen(DEEP_LINK_EVENT, (e) => handleLinks(e.payload)).then(
      async (stop) => {
        if (!alive.current) {
          await stop();
          return;
        }
        unlisten = stop;
        try {
          handleLinks(await invoke<unknown>('plugin:deep-link|get_current'));
        } catch {
          // No start-up links.
        }
      },
      () => {
        // Outside the desktop shell there are no deep links.
      },
    );
    return () => {
      alive.current = false;
      void unlisten?.();
    };
  }, [handleLinks]);

  const signIn = useCallback(() => {
    setError('');
    void track(startRobloxSignIn()).catch((failure: unknown) => {
      if (alive.current) setError(errorText(failure));
    });
  }, [track]);

  const resetSignedOut = useCallback(() => setUser(null), []);

  const signOutNow = useCallback(async () => {
    await signOut();
    if (alive.current) resetSignedOut();
  }, [resetSignedOut]);

  return {
    user,
    checking,
    signingIn: busy > 0,
    error,
    unselectedAccount,
    signIn,
    signOut: signOutNow,
    resetSignedOut,
  };
}

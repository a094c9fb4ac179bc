// Signing in and out: the restore at start, the deep-link callbacks, the sign-in button,
// sign-out and the signed-out reset; and the account's own refreshes.
import { errorText, supportCodeOf } from '../../cloud/errors';
import type { Unlisten } from '../../desktop';
import { robloxUserIdOf } from '../../studio-panel/steps';
import { completeRobloxSignIn, restoreCloudSession, signOut as endSession, startRobloxSignIn, type SignedInUser, type SignInPorts } from '../../signin/session';
import type { AppContext } from '../context';
import { readSetting, storageKeys } from '../../settings-storage';

function signInPorts(ctx: AppContext): SignInPorts {
  return { core: ctx.api.core, desktop: ctx.desktop };
}

function urlsOf(payload: unknown): string[] {
  if (Array.isArray(payload)) return payload.filter((u): u is string => typeof u === 'string');
  return typeof payload === 'string' ? [payload] : [];
}

/** Sets (or replaces) the signed-in user; the controller starts the signed-in work from it. */
export function setUser(ctx: AppContext, user: SignedInUser): void {
  ctx.store.patch('account', {
    user,
    uploads: user.roblox_uploads !== false,
    robloxUserId: robloxUserIdOf(user),
    signInError: '',
  });
}

/** Counts the sign-in request while it runs, for the sign-in button's busy state. */
function track<T>(ctx: AppContext, work: Promise<T>): Promise<T> {
  const busy = (delta: number) => {
    ctx.book.signInRequests += delta;
    ctx.store.patch('account', { signingIn: ctx.book.signInRequests > 0 });
  };
  busy(1);
  return work.finally(() => busy(-1));
}

/**
 * The session restore and the deep-link callbacks, from the first drawing for the page's
 * lifetime. A sign-in completed by a link while the restore runs is newer than the restore.
 */
export function startSessionRestore(ctx: AppContext): void {
  const scope = ctx.timers;
  const seen = new Set<string>();
  let completions = 0;

  const handleLinks = (payload: unknown) => {
    for (const url of urlsOf(payload)) {
      if (!url.startsWith('robloxdev://') || seen.has(url)) continue;
      seen.add(url);
      void track(ctx, completeRobloxSignIn(signInPorts(ctx), url)).then(
        (user) => {
          if (scope.disposed) return;
          completions += 1;
          setUser(ctx, user);
          ctx.store.patch('account', { unselectedAccount: user.roblox_uploads !== true });
        },
        (failure: unknown) => {
          if (!scope.disposed) ctx.store.patch('account', { signInError: errorText(failure) });
        },
      );
    }
  };

  const completionsAtStart = completions;
  const superseded = () => scope.disposed || completions !== completionsAtStart;
  restoreCloudSession(signInPorts(ctx))
    .then(
      (restored) => {
        if (!superseded() && restored) setUser(ctx, restored);
      },
      (failure: unknown) => {
        if (!superseded()) ctx.store.patch('account', { signInError: errorText(failure) });
      },
    )
    .finally(() => {
      if (!scope.disposed) ctx.store.patch('account', { checking: false });
    });

  let unlisten: Unlisten | undefined;
  scope.onDispose(() => void unlisten?.());
  ctx.desktop.onDeepLinks(handleLinks).then(
    async (stop) => {
      if (scope.disposed) {
        await stop();
        return;
      }
      unlisten = stop;
      try {
        handleLinks(await ctx.desktop.startLinks());
      } catch {
        // No start-up links.
      }
    },
    () => {
      // Outside the desktop shell there are no deep links.
    },
  );
}

export function signIn(ctx: AppContext): void {
  ctx.store.patch('account', { signInError: '' });
  void track(ctx, startRobloxSignIn(ctx.desktop)).catch((failure: unknown) => {
    if (!ctx.timers.disposed) ctx.store.patch('account', { signInError: errorText(failure) });
  });
}

/**
 * After sign-out, and when the service dropped the session (401). The open conversation is
 * forgotten whole: its record, pictures, running job and draft go with it, so that nothing of
 * one account reaches the next (the next sign-in may open "none", which empties nothing), and
 * an opening cut short leaves no loading state behind. The draft becomes that of "none", as an
 * opening of none reads it: the open conversation's own stays stored under its id and is not
 * written under "draft:new".
 */
export function resetSignedOut(ctx: AppContext): void {
  ctx.book.currentId = null;
  ctx.book.openGeneration += 1;
  ctx.book.bindingCache.clear();
  const state = ctx.store.get();
  ctx.store.set({
    ...state,
    account: { ...state.account, user: null, studioAccount: null },
    // Files and the picture on show belong to the account that goes: none reaches the next one.
    conversations: {
      ...state.conversations,
      list: null,
      openId: null,
      loading: false,
      // A send of the account that goes is its own: it ends unseen (its late result is dropped).
      sending: false,
      items: [],
      project: null,
      screenshots: [],
      runningJob: null,
      ratings: {},
      draft: state.conversations.openId === null ? state.conversations.draft : readSetting(storageKeys.draft(null), ''),
      pendingAttachments: [],
    },
    dialogs: { ...state.dialogs, settingsOpen: false, creditsOpen: false, feedbackOpen: false, aiReport: null, viewer: null },
    credits: { balance: null },
  });
}

/** Sign-out from settings; a failure keeps the user signed in and says why in a toast. */
export async function signOut(ctx: AppContext): Promise<void> {
  try {
    await endSession(signInPorts(ctx));
  } catch (failure) {
    ctx.toast(`Could not sign out. ${errorText(failure)}`, 'error', supportCodeOf(failure));
    return;
  }
  resetSignedOut(ctx);
}

/** GET /v1/me: the uploads flag and the Roblox user id; failures change nothing. */
export async function refreshAccount(ctx: AppContext): Promise<void> {
  const scope = ctx.signedIn();
  if (!scope) return;
  try {
    const me = await ctx.api.me();
    // An answer for a user who has gone (or been replaced) meanwhile is dropped.
    if (scope.disposed || !me || typeof me !== 'object') return;
    ctx.store.patch('account', { uploads: me.roblox_uploads !== false, robloxUserId: robloxUserIdOf(me) });
  } catch {
    // The next focus tries again.
  }
}

export async function refreshBalance(ctx: AppContext): Promise<void> {
  const scope = ctx.signedIn();
  if (!scope) return;
  try {
    const balance = await ctx.api.balance();
    if (!scope.disposed && balance && typeof balance === 'object') ctx.store.patch('credits', { balance });
  } catch {
    // The balance stays as it was.
  }
}

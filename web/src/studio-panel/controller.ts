// The controller's Studio steps on the step context: the place list (at sign-in, then quietly
// every 10 s), saving pasted MCP setup, picking a place and remembering a conversation's place,
// the automatic choice for a new conversation, the Studio login checks, the upload gate and the
// Low-poly refusals.
import type { AppContext, SignedInService } from '../app/context';
import type { AppState } from '../app/state';
import type { TimerScope } from '../app/timers';
import { errorText, supportCodeOf } from '../cloud/errors';
import type { StudioAccount } from '../desktop';
import { storageKeys, writeSetting } from '../settings-storage';
import { diagnosticIsWarning, diagnosticKey } from '../telemetry/filters';
import {
  listedPlace,
  loginCheckToast,
  loginMismatch,
  lowPolyRefusal,
  placeForNewConversation,
  placeLabel,
  placesInUse,
  type StudioPlace,
  type UploadIssueKind,
} from './model';
import { studioPanelTimings } from './timings';
import { forgetListingReports, probeStudioAccount as probeAccount, refreshPlaces, uploadGate, type RefreshOptions } from './steps';

/** The place list is refreshed quietly this often while signed in. */
export const STUDIO_LIST_PERIOD_MS = studioPanelTimings.listPeriodMs;

export const COULD_NOT_CONNECT_PLACE = 'Could not connect to that place. ';

export function usernameOf(s: AppState): string | null {
  const name = s.account.user?.username;
  return typeof name === 'string' && name ? name : null;
}

export function studioPlaces(s: AppState): readonly StudioPlace[] {
  return s.studio.places as readonly StudioPlace[];
}

/** The listing's error as the views show it: its sentence, or null when the desktop side gave none. */
export function studioErrorText(s: AppState): string | null {
  return typeof s.studio.error === 'string' ? s.studio.error : null;
}

/** The listing's diagnosis as the views show it. */
export function studioIssueText(s: AppState): string | null {
  return typeof s.studio.issue === 'string' ? s.studio.issue : null;
}

/** The chosen place when it is listed. */
export function chosenListedPlace(s: AppState): StudioPlace | null {
  return listedPlace(studioPlaces(s), s.studio.chosenPlace);
}

/**
 * The signed-in Roblox account and the one logged into the chosen Studio place differ. The
 * Studio account reader fills `studioAccount`; a mismatch needs both known.
 */
export function hasLoginMismatch(s: AppState): boolean {
  // A Studio that is signed out ("0") differs from the account too.
  return loginMismatch(s.account.robloxUserId, s.account.studioAccount);
}

/** The conversation is bound to the Studio place on this device: remembered for the connector and stored. */
export function rememberBinding(ctx: AppContext, conversationId: string, placeId: string): void {
  ctx.book.bindingCache.set(conversationId, placeId);
  writeSetting(storageKeys.studio(conversationId), placeId);
}

export async function refreshStudios(ctx: AppContext, options: RefreshOptions = {}): Promise<void> {
  const scope = ctx.signedIn();
  if (!scope) return;
  await refreshPlaces(
    ctx.book.studio,
    {
      studios: (reset) => ctx.desktop.studios(reset),
      chosenPlace: () => ctx.store.get().studio.chosenPlace,
      update: (patch) => ctx.store.patch('studio', patch),
      report: (event) => ctx.reports.event(event),
      diagnosticKey,
      diagnosticIsWarning,
      alive: () => !scope.disposed,
    },
    options,
  );
}

/** Saves pasted MCP setup; rejects with the desktop side's sentence for the paste box. */
export async function configureStudioMcp(ctx: AppContext, text: string): Promise<void> {
  await ctx.desktop.configureStudioMcp(text);
  forgetListingReports(ctx.book.studio);
  void refreshStudios(ctx, { reset: true });
}

/**
 * Asks Studio which Roblox user the place is signed into (the chosen place unless given). A
 * manual check says what it found in a toast.
 */
export async function probeStudioAccount(ctx: AppContext, placeId?: string | null, manual = false): Promise<StudioAccount | null> {
  const scope = ctx.signedIn();
  if (!scope) return null;
  const place = placeId === undefined ? ctx.store.get().studio.chosenPlace : placeId;
  const userId = ctx.store.get().account.robloxUserId;
  const account = await probeAccount(
    {
      studioAccount: (id, known) => ctx.desktop.studioAccount(id, known),
      // A late answer for a place no longer chosen is dropped.
      setAccount: (value) => {
        if (!scope.disposed && ctx.store.get().studio.chosenPlace === place) ctx.store.patch('account', { studioAccount: value });
      },
      setChecking: (checking) => {
        if (!scope.disposed) ctx.store.patch('studio', { checkingLogin: checking });
      },
    },
    place,
    userId,
    manual,
  );
  if (manual && !scope.disposed) {
    const s = ctx.store.get();
    const toast = loginCheckToast(account, s.account.robloxUserId, usernameOf(s));
    if (toast) ctx.toast(toast.text, toast.tone);
  }
  return account;
}

/** "Look again": the list with a restart of StudioMCP, and a manual login check at the same time. */
export function lookAgain(ctx: AppContext): void {
  void refreshStudios(ctx, { reset: true });
  void probeStudioAccount(ctx, undefined, true);
}

export function checkStudioLogin(ctx: AppContext): void {
  void probeStudioAccount(ctx, undefined, true);
}

/** Binds the open conversation (if any) to the place, then builds there. */
export async function pickPlace(ctx: AppContext, place: StudioPlace): Promise<void> {
  const openId = ctx.store.get().conversations.openId;
  if (openId !== null) {
    const scope = ctx.signedIn();
    // A binding answered after the user went belongs to nobody here.
    const gone = () => scope === null || scope.disposed || ctx.signedIn() !== scope;
    try {
      await ctx.api.bindStudio(openId, place);
    } catch (error) {
      if (!gone()) ctx.toast(COULD_NOT_CONNECT_PLACE + errorText(error), 'error', supportCodeOf(error));
      return;
    }
    if (gone()) return;
    rememberBinding(ctx, openId, place.id);
    // Another conversation opened meanwhile: it keeps its own place.
    if (ctx.book.currentId !== openId) return;
  }
  ctx.store.patch('studio', { chosenPlace: place.id });
  if (openId !== null) {
    ctx.store.patch('conversations', {
      items: [...ctx.store.get().conversations.items, { t: 'note', text: `Connected to ${placeLabel(place).name} in Roblox Studio.`, tone: 'success' }],
    });
  }
}

/** The error toast of a refused Low-poly request (also for a blocked option of a question card). */
export function rejectLowPoly(ctx: AppContext, kind: UploadIssueKind): void {
  const s = ctx.store.get();
  ctx.toast(lowPolyRefusal(kind, usernameOf(s), s.account.studioAccount), 'error');
}

/** Whether a request that needs asset uploads may go now (null), else the refusal's kind. */
export function runUploadGate(ctx: AppContext): Promise<UploadIssueKind | null> {
  const read = () => ctx.store.get();
  return uploadGate({
    uploads: () => read().account.uploads,
    mismatch: () => hasLoginMismatch(read()),
    me: () => ctx.api.me(),
    studioAccount: async (userId) => {
      const place = read().studio.chosenPlace;
      return place === null ? null : ctx.desktop.studioAccount(place, userId ?? undefined);
    },
    lastStudioAccount: () => read().account.studioAccount,
    robloxUserId: () => read().account.robloxUserId,
    learn: (facts) => {
      if (!ctx.signedIn()) return;
      const patch: Partial<AppState['account']> = {};
      if (facts.uploads !== undefined) patch.uploads = facts.uploads;
      if (facts.robloxUserId !== undefined) patch.robloxUserId = facts.robloxUserId;
      if (facts.studioAccount !== undefined) patch.studioAccount = facts.studioAccount;
      ctx.store.patch('account', patch);
    },
    setChecking: (checking) => {
      if (checking) ctx.store.patch('conversations', { sending: true });
    },
  });
}

/** While no conversation is open, after the first listing: a chosen place that cannot be used gives way. */
function chooseForNewConversation(ctx: AppContext): void {
  const s = ctx.store.get();
  if (s.conversations.openId !== null || !s.studio.probed || s.studio.chosenPlace === null) return;
  const inUse = placesInUse(s.conversations.list, null);
  const next = placeForNewConversation(studioPlaces(s), s.studio.chosenPlace, inUse);
  if (next !== s.studio.chosenPlace) ctx.store.patch('studio', { chosenPlace: next });
}

/** The Studio work of a signed-in user: listing, automatic choice, silent login checks. */
export const studioService: SignedInService = (ctx: AppContext, scope: TimerScope) => {
  void refreshStudios(ctx);
  scope.interval(() => void refreshStudios(ctx, { quiet: true }), STUDIO_LIST_PERIOD_MS);

  const { whenever, isBusy } = ctx.host;
  whenever(
    scope,
    (s) => [s.conversations.openId, s.studio.probed, s.studio.places, s.studio.chosenPlace, s.conversations.list],
    () => chooseForNewConversation(ctx),
  );

  // Silent checks when the place or the account's Roblox id changes, or a reply ends.
  whenever(
    scope,
    (s) => [s.studio.chosenPlace, s.account.robloxUserId, isBusy(s)],
    (_check, s) => {
      if (s.studio.chosenPlace === null) {
        ctx.store.patch('account', { studioAccount: null });
        return;
      }
      if (!isBusy(s) && s.account.robloxUserId) void probeStudioAccount(ctx);
    },
  );
};

/** On every return of the window's focus: a silent login check when it can run. */
export function studioFocusStep(ctx: AppContext): void {
  const s = ctx.store.get();
  if (s.studio.chosenPlace === null || !s.account.robloxUserId || ctx.host.isBusy(s)) return;
  void probeStudioAccount(ctx);
}

// The rules behind the Studio chip, its popover and the upload-permission notices: pure
// functions of the controller's state, so the views only draw what these decide.
import type { Conversation } from '../cloud/api';
import type { StudioAccount } from '../desktop';
import type { ProjectRecord } from '../feed/types';
import { trimText } from '../format/text';

/** One open Studio place as `studio_list` lists it: only a text `id` makes it a place. */
export type StudioPlace = {
  id: string;
  name: string;
};

/** The Studio steps a window lends its Studio views. */
export interface StudioActions {
  /** Builds in the place (binding the open conversation to it). */
  pick(place: StudioPlace): void;
  /** The listing again with a restart of StudioMCP, and a login check. */
  lookAgain(): void;
  checkLogin(): void;
  /** Saves pasted MCP setup; rejects with the desktop side's sentence. */
  configure(text: string): Promise<void>;
}

export interface PlaceLabel {
  name: string;
  detail: string;
}

const UNTITLED = 'Untitled place';
// The name matches /^(.*?)\s*\(placeId:\s*(\d+)\)\s*$/; that pattern takes time quadratic in
// the length of a run of blanks, and the name is Studio's, so the suffix is found on its own
// and the rest trimmed at its end. Only a single line counts, as "." matches no line break.
const PLACE_ID_SUFFIX = /\(placeId:\s*(\d+)\)\s*$/;
const LINE_BREAK = /[\n\r\u2028\u2029]/;

/** "Harbour Obby (placeId: 12345)" shows as "Harbour Obby" with the detail "Place 12345". */
export function placeLabel(place: StudioPlace): PlaceLabel {
  const match = PLACE_ID_SUFFIX.exec(place.name);
  const before = match ? place.name.slice(0, match.index).trimEnd() : '';
  if (match && !LINE_BREAK.test(before)) return { name: before || UNTITLED, detail: `Place ${match[1]}` };
  return { name: place.name || UNTITLED, detail: place.id };
}

/** The places of a `studio_list` result; entries without a text id are no place. */
export function placesOf(result: unknown): StudioPlace[] {
  const studios = (result as { studios?: unknown } | null)?.studios;
  if (!Array.isArray(studios)) return [];
  const places: StudioPlace[] = [];
  for (const entry of studios) {
    const id = (entry as { id?: unknown } | null)?.id;
    if (typeof id !== 'string') continue;
    const name = (entry as { name?: unknown }).name;
    places.push({ id, name: typeof name === 'string' ? name : '' });
  }
  return places;
}

/** Studio id to the title of the working conversation (not the open one) that builds in it. */
export function placesInUse(conversations: readonly Conversation[] | null, openId: string | null): Map<string, string> {
  const inUse = new Map<string, string>();
  for (const c of conversations ?? []) {
    if (c.working && c.studio && c.id !== openId) inUse.set(c.studio, c.title);
  }
  return inUse;
}

/** The chosen place when it is listed, else none. */
export function listedPlace(places: readonly StudioPlace[], chosenId: string | null): StudioPlace | null {
  if (chosenId === null) return null;
  return places.find((p) => p.id === chosenId) ?? null;
}

/**
 * The place a new conversation builds in, after the first listing: a chosen place that is
 * listed and free stays; otherwise the only listed free place, else none.
 */
export function placeForNewConversation(places: readonly StudioPlace[], chosenId: string | null, inUse: ReadonlyMap<string, string>): string | null {
  if (chosenId === null) return null;
  if (listedPlace(places, chosenId) && !inUse.has(chosenId)) return chosenId;
  const free = places.filter((p) => !inUse.has(p.id));
  return free.length === 1 ? free[0]!.id : null;
}

/** Studio answered that no one is signed into it. */
export function isSignedOut(account: StudioAccount | null): boolean {
  return account?.userId === '0';
}

/** "signed out", "@name", "account #id", else "another Roblox account". */
export function studioLoginLabel(account: StudioAccount | null): string {
  if (!account) return 'another Roblox account';
  if (isSignedOut(account)) return 'signed out';
  if (account.username) return `@${account.username}`;
  if (account.userId) return `account #${account.userId}`;
  return 'another Roblox account';
}

/** The signed-in account and Studio are both known and are different Roblox users. */
export function loginMismatch(robloxUserId: string | null, account: StudioAccount | null): boolean {
  return robloxUserId !== null && robloxUserId !== '' && account !== null && account.userId !== robloxUserId;
}

export type UploadIssueKind = 'missing_uploads' | 'studio_mismatch';

export type UploadIssue =
  | {
      kind: 'missing_uploads';
      username: string | null;
      /** The last sign-in of this run ended without upload permission. */
      unselected: boolean;
      signingIn: boolean;
      error: string;
      fix: () => void;
    }
  | {
      kind: 'studio_mismatch';
      username: string | null;
      studioLogin: string;
      /** A manual login check runs. */
      checking: boolean;
      fix: () => void;
      accountSettings?: () => void;
    };

export interface UploadIssueInputs {
  /** The account's upload permission; true until known. */
  uploads: boolean;
  unselected: boolean;
  signingIn: boolean;
  signInError: string;
  username: string | null;
  robloxUserId: string | null;
  studioAccount: StudioAccount | null;
  checkingLogin: boolean;
  redoSignIn: () => void;
  checkLogin: () => void;
  openAccountSettings?: () => void;
}

export function uploadIssueOf(input: UploadIssueInputs): UploadIssue | null {
  if (!input.uploads) {
    return {
      kind: 'missing_uploads',
      username: input.username,
      unselected: input.unselected,
      signingIn: input.signingIn,
      error: input.signInError,
      fix: input.redoSignIn,
    };
  }
  if (loginMismatch(input.robloxUserId, input.studioAccount)) {
    const issue: UploadIssue = {
      kind: 'studio_mismatch',
      username: input.username,
      studioLogin: studioLoginLabel(input.studioAccount),
      checking: input.checkingLogin,
      fix: input.checkLogin,
    };
    if (input.openAccountSettings) issue.accountSettings = input.openAccountSettings;
    return issue;
  }
  return null;
}

/** A Low-poly project cannot go on while there is an upload issue. */
export function isPausedLowPoly(hasIssue: boolean, project: ProjectRecord | null): boolean {
  if (!hasIssue) return false;
  // A style of blanks only is still a style, and not "blocky" (as for the upload rules).
  const style = project?.art_style;
  return typeof style === 'string' && style !== '' && trimText(style).toLowerCase() !== 'blocky';
}

/** The texts of the refusals of a Low-poly request (error toasts). */
export function lowPolyRefusal(kind: UploadIssueKind, username: string | null, account: StudioAccount | null): string {
  if (kind === 'missing_uploads') {
    return `Rejected: Low poly (asset upload) needs Roblox upload permission — click Redo sign-in and select ${username || 'your account'} (and/or your Group for group games), or choose Blocky.`;
  }
  const state = isSignedOut(account) ? 'signed out' : account?.username ? `signed into @${account.username}` : 'signed into a different Roblox account';
  return `Rejected: Low poly (asset upload) requires Studio to be signed into ${username || 'the same Roblox account'} (currently ${state}). Switch accounts in Studio or choose Blocky.`;
}

export interface ToastText {
  text: string;
  tone: 'success' | 'error';
}

/** What a manual login check tells, when Studio answered and the account's Roblox id is known. */
export function loginCheckToast(account: StudioAccount | null, robloxUserId: string | null, username: string | null): ToastText | null {
  if (!account || !robloxUserId) return null;
  if (account.userId === robloxUserId) {
    return { text: `Studio login matches ${username || 'your account'}. Low-poly builds are unlocked.`, tone: 'success' };
  }
  if (isSignedOut(account)) {
    return { text: `Roblox Studio is signed out. Sign into ${username || 'your account'} in Roblox Studio first.`, tone: 'error' };
  }
  const studio = account.username ? `@${account.username}` : `account #${account.userId}`;
  return { text: `Studio is still signed into ${studio}. Sign into ${username || 'the same account'} in Roblox Studio first.`, tone: 'error' };
}

/** The studio error of a failed listing says Studio's connector could not be found. */
export function isNotFoundError(error: string | null): boolean {
  return error !== null && /not found|installed/i.test(error);
}

export type ChipState = 'probing' | 'mismatch' | 'connected' | 'disconnected' | 'choose' | 'connect';

export interface ChipInputs {
  probing: boolean;
  probed: boolean;
  places: readonly StudioPlace[];
  chosenId: string | null;
  /** Studio and the signed-in account are different Roblox users. */
  mismatch: boolean;
  studioAccount: StudioAccount | null;
  username: string | null;
}

export interface ChipModel {
  state: ChipState;
  label: string;
  tooltip: string;
  /** The chip is marked as a warning. */
  warning: boolean;
  place: StudioPlace | null;
}

/** E of the chip's tooltip: how Studio is signed in. */
function studioSignedInAs(account: StudioAccount | null): string {
  if (isSignedOut(account)) return 'no account (signed out)';
  if (account?.username) return `@${account.username}`;
  if (account?.userId) return `account #${account.userId}`;
  return 'another Roblox account';
}

export function chipModel(input: ChipInputs): ChipModel {
  const place = listedPlace(input.places, input.chosenId);
  const name = place ? placeLabel(place).name : '';
  const base = { place, tooltip: 'Roblox Studio connection', warning: false };
  if (input.probing && !input.probed) return { ...base, state: 'probing', label: 'Looking for Studio…' };
  if (place && input.mismatch) {
    const account = input.studioAccount;
    const who = isSignedOut(account) ? 'Signed out' : account?.username ? `@${account.username}` : 'Different login';
    return {
      place,
      state: 'mismatch',
      label: `Studio · ${name} · ${who}`,
      tooltip: `Studio is signed into ${studioSignedInAs(account)} (Corvane is signed into ${input.username || 'your account'}) — click for details`,
      warning: true,
    };
  }
  if (place) return { ...base, state: 'connected', label: `Studio · ${name}`, tooltip: `Building in ${name}` };
  if (input.chosenId !== null) return { ...base, state: 'disconnected', label: 'Studio disconnected', warning: true };
  if (input.places.length > 0) return { ...base, state: 'choose', label: 'Choose a Studio place' };
  return { ...base, state: 'connect', label: 'Connect Studio' };
}

/** The popover's one text under its heading. */
export function popoverHelpText(
  chip: ChipModel,
  studioError: string | null,
  studioIssue: string | null,
  studioAccount: StudioAccount | null,
  username: string | null,
): string {
  const user = username || 'your account';
  switch (chip.state) {
    case 'probing':
      // Until the first listing ends nothing is known yet: no advice, only what the chip says.
      return chip.label;
    case 'mismatch':
      return `Studio is signed into ${studioSignedInAs(studioAccount)}, while Corvane is signed into ${user}. Sign into ${user} in Studio for Low-poly builds (Blocky builds still work).`;
    case 'connected':
      return `${studioAccount ? `Signed in as ${user}. ` : ''}Builds, captures and scripts go to this place.`;
    case 'disconnected':
      return 'The place you were building in is no longer open.';
    case 'choose':
      return 'Choose the place this conversation builds in.';
  }
  if (isNotFoundError(studioError)) {
    return 'Corvane couldn’t find Roblox Studio’s MCP connector automatically. Open a place in Studio and click Look again, or paste Studio’s MCP setup below.';
  }
  if (studioIssue === 'auth_rejected') {
    return 'Roblox Studio rejected the MCP connection after a recent Studio update. Fully quit and reopen Roblox Studio, open a place, then click Look again.';
  }
  return 'No Studio place detected. Open a place in Roblox Studio (not just the Start screen), make sure Enable Studio as MCP server is on in Assistant Settings → MCP Servers (try toggling it off and on), then click Look again.';
}

/** The issue pill's label; `statusLabel` is the conversation status shown otherwise. */
export function issuePillLabel(issue: UploadIssue, statusLabel: string): string {
  if (issue.kind === 'studio_mismatch') {
    if (issue.studioLogin === 'signed out') return 'Studio signed out';
    if (issue.studioLogin.startsWith('@')) return `Studio signed into ${issue.studioLogin}`;
  }
  return statusLabel;
}

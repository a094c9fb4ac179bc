// What the Studio views of the window draw (the top bar's chip and the welcome checklist's
// Studio row): their fields selected from the window's state in one place, and their steps
// bound to the window once.
import type { AppContext } from '../app/context';
import type { AppState } from '../app/state';
import type { StudioAccount } from '../desktop';
import {
  checkStudioLogin,
  chosenListedPlace,
  configureStudioMcp,
  lookAgain,
  pickPlace,
  studioErrorText,
  studioIssueText,
  studioPlaces,
  usernameOf,
} from './controller';
import { loginMismatch, type StudioPlace } from './model';

export interface StudioView {
  /** A listing runs. */
  probing: boolean;
  /** The first listing has finished. */
  probed: boolean;
  places: readonly StudioPlace[];
  chosenId: string | null;
  /** The chosen place when it is listed. */
  chosen: StudioPlace | null;
  /** Studio is signed into another Roblox account than the window. */
  mismatch: boolean;
  /** Who Studio says is signed in, when it has said. */
  studioAccount: StudioAccount | null;
  /** The signed-in user's name. */
  username: string | null;
  /** The listing's error sentence. */
  error: string | null;
  /** The listing's diagnosis of why Studio cannot be reached. */
  issue: string | null;
  checkingLogin: boolean;
}

export function studioView(s: AppState): StudioView {
  return {
    probing: s.studio.probing,
    probed: s.studio.probed,
    places: studioPlaces(s),
    chosenId: s.studio.chosenPlace,
    chosen: chosenListedPlace(s),
    mismatch: loginMismatch(s.account.robloxUserId, s.account.studioAccount),
    studioAccount: s.account.studioAccount,
    username: usernameOf(s),
    error: studioErrorText(s),
    issue: studioIssueText(s),
    checkingLogin: s.studio.checkingLogin,
  };
}

export interface StudioActions {
  /** Builds in the place (binding the open conversation to it). */
  pick(place: StudioPlace): void;
  /** The listing again with a restart of StudioMCP, and a login check. */
  lookAgain(): void;
  checkLogin(): void;
  /** Saves pasted MCP setup; rejects with the desktop side's sentence. */
  configure(text: string): Promise<void>;
}

const bound = new WeakMap<AppContext, StudioActions>();

/** The Studio steps of this window; the same functions every time, for every view. */
export function studioActions(ctx: AppContext): StudioActions {
  let actions = bound.get(ctx);
  if (!actions) {
    actions = {
      pick: (place) => void pickPlace(ctx, place),
      lookAgain: () => lookAgain(ctx),
      checkLogin: () => checkStudioLogin(ctx),
      configure: (text) => configureStudioMcp(ctx, text),
    };
    bound.set(ctx, actions);
  }
  return actions;
}

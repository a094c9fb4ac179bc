// What the Studio views of the window draw (the top bar's chip and the welcome checklist's
// Studio row): their fields selected from the window's state in one place, and their steps
// bound to a window.
import type { AppContext } from '../app/context';
import type { AppState } from '../app/state';
import type { StudioAccount } from '../desktop';
import {
  checkStudioLogin,
  chosenListedPlace,
  configureStudioMcp,
  hasLoginMismatch,
  lookAgain,
  pickPlace,
  studioErrorText,
  studioIssueText,
  studioPlaces,
  usernameOf,
} from './controller';
import type { StudioActions, StudioPlace } from './model';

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
    mismatch: hasLoginMismatch(s),
    studioAccount: s.account.studioAccount,
    username: usernameOf(s),
    error: studioErrorText(s),
    issue: studioIssueText(s),
    checkingLogin: s.studio.checkingLogin,
  };
}

/**
 * The Studio steps bound to a window (read when they run). The window makes them once, with its
 * context, so that every view is given the same functions.
 */
export function bindStudioActions(context: () => AppContext): StudioActions {
  return {
    pick: (place) => void pickPlace(context(), place),
    lookAgain: () => lookAgain(context()),
    checkLogin: () => checkStudioLogin(context()),
    configure: (text) => configureStudioMcp(context(), text),
  };
}

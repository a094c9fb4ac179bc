// Work that runs while a user is signed in. Each service starts at every sign-in (a replaced
// user starts them afresh) inside the signed-in scope; whatever it registers on that scope
// (timers, listeners, `onDispose` stops) ends at sign-out. A feature adds its service here.
import { studioFocusStep, studioService } from '../studio-panel/controller';
import type { AppContext, SignedInService } from './context';

/** Started at each sign-in, in this order. */
export const signedInServices: SignedInService[] = [studioService];

/** Run when the window gets the focus while signed in, after the list, balance and account. */
export const focusSteps: ((ctx: AppContext) => void)[] = [studioFocusStep];

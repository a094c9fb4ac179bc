// The Studio connector's wiring: the callbacks it runs with while a user is signed in, and the
// binding check against this device's binding cache.
import type { StudioCommand } from '../../cloud/api';
import { withTimeout } from '../../cloud/timeout';
import type { AppContext } from '../context';
import { controllerTimings } from '../timings';

/**
 * True when this device may run the command: its conversation is bound here, to the place the
 * command names. A binding the cache lacks is asked of the service (a failure counts as none).
 */
export async function bindingAllowed(ctx: AppContext, command: StudioCommand): Promise<boolean> {
  const sessionId = typeof command.session_id === 'string' ? command.session_id : '';
  const studioId = typeof command.studio_id === 'string' ? command.studio_id : '';
  if (!sessionId || !studioId) return false;
  if (ctx.book.bindingCache.get(sessionId) === studioId) return true;
  const limit = withTimeout(undefined, controllerTimings.bindingCheckMs);
  let target: unknown;
  try {
    target = await ctx.api.studioTarget(sessionId, limit.signal);
  } catch {
    target = null;
  } finally {
    limit.release();
  }
  const t = target && typeof target === 'object' ? (target as { this_device?: unknown; studio_id?: unknown }) : null;
  if (t?.this_device !== true || t.studio_id !== studioId) return false;
  if (ctx.signedIn()) ctx.book.bindingCache.set(sessionId, studioId);
  return true;
}

/** Sets the conversations working in Studio (the connector's active set). */
export function setWorkingInStudio(ctx: AppContext, sessions: ReadonlySet<string>): void {
  ctx.store.patch('studio', { workingInStudio: new Set(sessions) });
}

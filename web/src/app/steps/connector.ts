// The Studio connector while a user is signed in: one connector per user record, stopped when
// the record goes or is replaced. Its binding check uses this device's binding cache.
import { startStudioConnector, studioConnectorCallbacks, type ConnectorCallbacks } from '../../studio';
import type { AppContext } from '../context';
import type { TimerScope } from '../timers';

export type ConnectorStarter = (callbacks: ConnectorCallbacks) => { stop(): void };

/** The connector's callbacks with the controller's side of the wiring. */
export function connectorCallbacks(ctx: AppContext, scope: TimerScope): ConnectorCallbacks {
  return studioConnectorCallbacks({
    bindings: {
      get: (sessionId) => ctx.book.bindingCache.get(sessionId),
      // A check that ends after sign-out leaves the emptied cache alone.
      set: (sessionId, studioId) => {
        if (!scope.disposed) ctx.book.bindingCache.set(sessionId, studioId);
      },
    },
    active: (sessions) => {
      if (!scope.disposed || sessions.size === 0) ctx.store.patch('studio', { workingInStudio: new Set(sessions) });
    },
    windows: () => ctx.book.studio.lastListingCount,
    cloud: ctx.api,
    desktop: ctx.desktop,
    report: (event) => ctx.reports.event(event),
  });
}

export function startStudioConnectorService(ctx: AppContext, scope: TimerScope, start: ConnectorStarter = startStudioConnector): void {
  const connector = start(connectorCallbacks(ctx, scope));
  scope.onDispose(() => connector.stop());
}

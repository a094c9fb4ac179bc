// The connector's callbacks while a user is signed in: the cloud client for polls, answers and
// heartbeats, the desktop's studio_rpc for runs, telemetry for reports, and the binding check
// against the controller's binding cache.
import type { CloudApi, StudioCommand as CloudStudioCommand } from '../cloud/api';
import type { DesktopApi } from '../desktop';
import { commandBudgetMs, isRecord, type StudioCommand } from './command';
import type { ConnectorCallbacks, ConnectorEvent } from './connector';
import { withDeadline } from './deadline';
import { studioTimings } from './timings';

/** Conversation id -> Studio id, holding only bindings this device made or had confirmed. */
export interface BindingCache {
  get(sessionId: string): string | undefined;
  set(sessionId: string, studioId: string): unknown;
}

export type StudioCloud = Pick<CloudApi, 'nextStudioCommand' | 'answerStudioCommand' | 'studioHeartbeat' | 'studioTarget'>;

export interface StudioWiring {
  /** The controller's binding cache (a Map will do). */
  bindings: BindingCache;
  /** Receives the conversations working in Studio now. */
  active(sessions: ReadonlySet<string>): void;
  /** Places in the last successful Studio listing; null before the first and after a failed one. */
  windows(): number | null;
  cloud: StudioCloud;
  /** Runs a command's request in Studio. */
  desktop: Pick<DesktopApi, 'studioRpc'>;
  /** Where reports go. */
  report: (event: ConnectorEvent) => void;
}

const TARGET_SILENT = 'the Studio target did not answer';

/**
 * The binding check: allowed when the cache already pairs the conversation with the command's
 * Studio, or when the service confirms that this device bound it there (then cached).
 */
export async function bindingAllows(command: StudioCommand, bindings: BindingCache, cloud: Pick<StudioCloud, 'studioTarget'>): Promise<boolean> {
  const { session_id: session, studio_id: studio } = command;
  if (typeof session !== 'string' || !session || typeof studio !== 'string' || !studio) return false;
  if (bindings.get(session) === studio) return true;
  const controller = new AbortController();
  let target: unknown;
  try {
    target = await withDeadline(cloud.studioTarget(session, controller.signal), studioTimings.studioTargetLimitMs, TARGET_SILENT);
  } catch {
    target = null;
  } finally {
    // Ends the request when the limit passed first; a no-op once it has been answered.
    controller.abort();
  }
  if (!isRecord(target) || target.this_device !== true || target.studio_id !== studio) return false;
  bindings.set(session, studio);
  return true;
}

/** The cloud client's view of a command: the fields its requests use. */
function forCloud(command: StudioCommand, timeoutSecs: number): CloudStudioCommand {
  return { id: command.id, request: command.request, timeout_secs: timeoutSecs };
}

export function studioConnectorCallbacks(wiring: StudioWiring): ConnectorCallbacks {
  const { cloud, desktop, report } = wiring;
  return {
    next: (running, signal) => cloud.nextStudioCommand(running, signal),
    allowed: (command) => bindingAllows(command, wiring.bindings, cloud),
    run: (command) => desktop.studioRpc(command.request, command.timeout_secs),
    answer: (command, record) => cloud.answerStudioCommand(forCloud(command, commandBudgetMs(command.timeout_secs) / 1000), record),
    heartbeat: (health) => cloud.studioHeartbeat(health),
    report: (event) => report(event),
    active: (sessions) => wiring.active(sessions),
    windows: () => wiring.windows(),
  };
}

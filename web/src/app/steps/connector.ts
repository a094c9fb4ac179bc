// The Studio connector while a user is signed in: one connector per user record, stopped when
// the record goes or is replaced.
import type { StudioCommand, StudioAnswer } from '../../cloud/api';
import type { ClientEventInput } from '../../telemetry';
import type { AppContext } from '../context';
import type { TimerScope } from '../timers';
import { bindingAllowed, setWorkingInStudio } from './studio';

/** The callbacks the connector runs with. */
export interface ConnectorCallbacks {
  next(running: readonly string[], signal: AbortSignal): Promise<unknown>;
  allowed(command: StudioCommand): Promise<boolean>;
  run(command: StudioCommand): Promise<unknown>;
  answer(command: StudioCommand, answer: StudioAnswer): Promise<void>;
  heartbeat(health: unknown): Promise<void>;
  report(event: ClientEventInput): void;
  active(sessions: ReadonlySet<string>): void;
  windows(): number | null;
}

export function connectorCallbacks(ctx: AppContext): ConnectorCallbacks {
  return {
    next: (running, signal) => ctx.api.nextStudioCommand(running, signal),
    allowed: (command) => bindingAllowed(ctx, command),
    run: (command) => ctx.api.studioRpc(command),
    answer: (command, answer) => ctx.api.answerStudioCommand(command, answer),
    heartbeat: (health) => ctx.api.studioHeartbeat(health),
    report: (event) => ctx.reports.event(event),
    active: (sessions) => setWorkingInStudio(ctx, sessions),
    windows: () => ctx.book.studio.lastListingCount,
  };
}

export type ConnectorStarter = (callbacks: ConnectorCallbacks) => { stop(): void };

let starter: ConnectorStarter | null = null;

/** Sets the connector the controller starts at sign-in (tests give their own). */
export function setConnectorStarter(start: ConnectorStarter | null): void {
  starter = start;
}

export function startStudioConnectorService(ctx: AppContext, scope: TimerScope): void {
  if (!starter) return;
  const connector = starter(connectorCallbacks(ctx));
  scope.onDispose(() => connector.stop());
}

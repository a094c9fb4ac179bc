// A Studio command as the service sends it, and what the connector reads from it. Everything in
// a command comes from outside: each field is checked where it is read.
import { valueText } from '../format/text';
import { studioTimings } from './timings';

export interface StudioCommand {
  /** Unique; the answer is posted under it. */
  readonly id: string;
  /** A JSON-RPC request object with `method` and `params`. */
  readonly request: unknown;
  /** The command's time budget in seconds. */
  readonly timeout_secs?: unknown;
  /** The Studio place it targets. */
  readonly studio_id?: unknown;
  /** The conversation it belongs to. */
  readonly session_id?: unknown;
  readonly [field: string]: unknown;
}

/** The command handed to `run`: its budget is the whole seconds it has left. */
export type RunnableCommand = StudioCommand & { readonly timeout_secs: number };

/** What is posted for a command: the JSON-RPC answer, or a short error text. */
export type AnswerRecord = { response: unknown } | { error: string };

export const ERROR_TEXT_LENGTH = 300;

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The tool a command runs, as reports and the health record name it. */
export function toolLabel(command: unknown): string {
  const request = isRecord(command) ? command.request : undefined;
  if (!isRecord(request) || request.method !== 'tools/call') return 'tools_list';
  const params = request.params;
  return isRecord(params) && typeof params.name === 'string' ? params.name : 'tools_call';
}

/**
 * The chain a command waits in: null for listings, which run at once; else its Studio place
 * (commands without one share a chain of their own).
 */
export function chainKey(command: StudioCommand): string | null {
  const label = toolLabel(command);
  if (label === 'tools_list' || label === 'list_roblox_studios') return null;
  return typeof command.studio_id === 'string' ? command.studio_id : '';
}

/**
 * A command's budget in milliseconds: its `timeout_secs` when that is a finite number (0 or
 * below leaves no time at all); the default when it is missing or unusable.
 */
export function commandBudgetMs(timeoutSecs: unknown): number {
  const usable = typeof timeoutSecs === 'number' && Number.isFinite(timeoutSecs);
  return (usable ? timeoutSecs : studioTimings.commandDefaultSecs) * 1000;
}

/**
 * The time a command has left after `waitedMs` in its chain: its budget less the wait, at most
 * the cap. At 0 or below its time is used up.
 */
export function remainingMs(timeoutSecs: unknown, waitedMs: number): number {
  return Math.min(commandBudgetMs(timeoutSecs) - waitedMs, studioTimings.commandMaxSecs * 1000);
}

/** The conversation a command belongs to, when it names one. */
export function sessionOf(command: { readonly session_id?: unknown }): string | undefined {
  return typeof command.session_id === 'string' && command.session_id ? command.session_id : undefined;
}

/** A command can be answered only when it is an object with a text id. */
export function isAnswerable(value: unknown): value is StudioCommand {
  return isRecord(value) && typeof value.id === 'string' && value.id !== '';
}

/** The text of a thrown value: an error's message, else the value as text. */
export function thrownText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (isRecord(error) && typeof error.message === 'string' && typeof error.name === 'string') return error.message;
  return valueText(error);
}

/** An error's name and message, as a failed poll is reported. */
export function thrownNameAndText(error: unknown): string {
  if (error instanceof Error || (isRecord(error) && typeof error.message === 'string' && typeof error.name === 'string')) {
    const { name, message } = error as { name: unknown; message: string };
    return `${String(name)}: ${message}`;
  }
  return valueText(error);
}

// The raw road to the desktop side: the shell injects `window.__CORVANE__`. Only the desktop
// port (./api.ts) calls invoke/listen; every other module reaches the desktop through the port.

export interface DesktopEvent<T = unknown> {
  event: string;
  payload: T;
}

export type Unlisten = () => Promise<void>;

export interface DesktopBridge {
  invoke(cmd: string, args?: object): Promise<unknown>;
  listen(event: string, handler: (e: DesktopEvent) => void): Promise<Unlisten>;
}

declare global {
  interface Window {
    __CORVANE__?: DesktopBridge;
  }
}

/** A desktop command's rejection: `message` is the command's error text, unchanged. */
export class DesktopCommandError extends Error {
  readonly command: string;
  constructor(command: string, message: string) {
    super(message);
    this.name = 'DesktopCommandError';
    this.command = command;
  }
}

export const DESKTOP_UNAVAILABLE = 'The desktop side is unavailable';

function textOf(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  try {
    return JSON.stringify(reason) ?? String(reason);
  } catch {
    return String(reason);
  }
}

/** Finds the shell's bridge when it is asked for; none outside the desktop shell. */
export type BridgeSource = () => DesktopBridge | undefined;

/** Runs a desktop command (or a plugin command "plugin:<plugin>|<command>"). */
export async function invoke<T = unknown>(source: BridgeSource, cmd: string, args?: object): Promise<T> {
  const desktop = source();
  if (!desktop) throw new DesktopCommandError(cmd, DESKTOP_UNAVAILABLE);
  try {
    return (await desktop.invoke(cmd, args)) as T;
  } catch (reason) {
    throw new DesktopCommandError(cmd, textOf(reason));
  }
}

/** Listens to a desktop event; resolves to the function that stops listening. */
export async function listen<T = unknown>(source: BridgeSource, event: string, handler: (e: DesktopEvent<T>) => void): Promise<Unlisten> {
  const desktop = source();
  if (!desktop) throw new DesktopCommandError(`listen:${event}`, DESKTOP_UNAVAILABLE);
  let active = true;
  const unlisten = await desktop.listen(event, (e) => {
    if (active) handler(e as DesktopEvent<T>);
  });
  return async () => {
    if (!active) return;
    active = false;
    await unlisten();
  };
}

// The desktop port: every command and event of the desktop side the page uses, as typed
// operations. Each command's name is written here once; nothing else calls the bridge.
import { invoke, listen, type BridgeSource, type Unlisten } from './bridge';
import { readStudioAccount, type StudioAccount } from './studio-account';

/** One progress message of the updater's download. */
export type UpdateProgressEvent =
  | { event: 'Started'; data?: { contentLength?: number | null } }
  | { event: 'Progress'; data?: { chunkLength?: number } }
  | { event: 'Finished'; data?: unknown };

/** A progress message as the shell sends it, naming the download's channel. */
type ChannelProgress = UpdateProgressEvent & { channel?: unknown };

/** The updater plugin as the page uses it. */
export interface UpdaterPort {
  check(): Promise<unknown>;
  downloadAndInstall(update: unknown, onProgress: (event: UpdateProgressEvent) => void): Promise<void>;
  restart(): Promise<void>;
}

/** The cloud session token as the desktop side keeps it on disk. */
export interface SavedSession {
  load(): Promise<unknown>;
  save(token: string): Promise<void>;
  clear(): Promise<void>;
}

export interface DesktopApi {
  /** The page runs inside the desktop shell. */
  available(): boolean;
  /** Hands an address to the system's opener. */
  openUrl(url: string): Promise<void>;
  /** The program's version as the shell reports it; '' when it gives none. */
  appVersion(): Promise<string>;
  /** The window's theme; null follows the system. */
  setWindowTheme(theme: 'light' | 'dark' | null): Promise<void>;
  /** Deep links as they arrive; resolves to the function that stops listening. */
  onDeepLinks(handler: (payload: unknown) => void): Promise<Unlisten>;
  /** The deep links the program was started with. */
  startLinks(): Promise<unknown>;
  readonly updater: UpdaterPort;
  readonly savedSession: SavedSession;
  /** The device id; `fresh` becomes it when there is none yet. */
  deviceId(fresh: string): Promise<unknown>;
  hardwareId(): Promise<unknown>;
  /** The open Studio places; `reset` starts StudioMCP afresh. */
  studios(reset: boolean): Promise<unknown>;
  configureStudioMcp(input: string): Promise<unknown>;
  /** Forgets the saved StudioMCP setup (offered; the page does not call it). */
  clearStudioMcp(): Promise<unknown>;
  /** One MCP request to StudioMCP, answered within `timeoutSecs`. */
  studioRpc(request: unknown, timeoutSecs: number): Promise<unknown>;
  /** The Roblox user the Studio place is signed in as; null when Studio cannot say. */
  studioAccount(studioId: string, robloxUserId?: string): Promise<StudioAccount | null>;
  /** The Studio place's Roblox user id; null when Studio cannot say or says "0" (offered; the page does not call it). */
  studioUserId(studioId: string): Promise<string | null>;
}

export const DEEP_LINK_EVENT = 'deep-link://new-url';
export const UPDATE_PROGRESS_EVENT = 'updater://download-progress';

/** The shell's own bridge of this window, when it has one. */
export function windowBridge(win: Window | undefined = typeof window === 'undefined' ? undefined : window): BridgeSource {
  return () => win?.__CORVANE__;
}

/**
 * The desktop port over the shell's bridge. "plugin:updater|download_and_install" reports its
 * progress as events on `UPDATE_PROGRESS_EVENT`, each carrying the channel the call named.
 */
export function shellDesktop(source: BridgeSource = windowBridge()): DesktopApi {
  const call = <T = unknown>(cmd: string, args?: object) => invoke<T>(source, cmd, args);
  let nextChannel = 1;
  const studioRpc = (request: unknown, timeoutSecs: number) => call('studio_rpc', { request, timeoutSecs });
  return {
    available: () => source() !== undefined,
    openUrl: async (url) => {
      await call('plugin:opener|open_url', { url });
    },
    appVersion: async () => {
      const version = await call('plugin:app|version');
      return typeof version === 'string' ? version : '';
    },
    setWindowTheme: async (theme) => {
      await call('plugin:window|set_theme', { theme });
    },
    onDeepLinks: (handler) => listen(source, DEEP_LINK_EVENT, (e) => handler(e.payload)),
    startLinks: () => call('plugin:deep-link|get_current'),
    updater: {
      check: () => call('plugin:updater|check'),
      async downloadAndInstall(update, onProgress) {
        const channel = `update-${nextChannel++}`;
        const stop = await listen<ChannelProgress>(source, UPDATE_PROGRESS_EVENT, (e) => {
          if (e.payload && e.payload.channel === channel) onProgress(e.payload);
        });
        const rid = (update as { rid?: unknown } | null)?.rid;
        try {
          await call('plugin:updater|download_and_install', { ...(rid !== undefined ? { rid } : {}), onEvent: channel });
        } finally {
          await stop();
        }
      },
      restart: async () => {
        await call('plugin:process|restart');
      },
    },
    savedSession: {
      load: () => call('cloud_session_load'),
      save: async (token) => {
        await call('cloud_session_save', { token });
      },
      clear: async () => {
        await call('cloud_session_clear');
      },
    },
    deviceId: (fresh) => call('device_id', { fresh }),
    hardwareId: () => call('device_hw_id'),
    studios: (reset) => call('studio_list', { reset }),
    configureStudioMcp: (input) => call('studio_mcp_configure', { input }),
    clearStudioMcp: () => call('studio_mcp_clear'),
    studioRpc,
    studioAccount: (studioId, robloxUserId) => readStudioAccount(studioRpc, studioId, robloxUserId),
    async studioUserId(studioId) {
      const account = await readStudioAccount(studioRpc, studioId);
      return account && account.userId !== '0' ? account.userId : null;
    },
  };
}

// The desktop program's own updates: the hourly check and the install with its progress.
import { errorText } from '../../cloud/errors';
import type { AppContext } from '../context';
import { controllerTimings } from '../timings';

export const UPDATE_FAILED_TOAST = 'Could not update Corvane. Check your connection and try again.';

/** One progress message of the updater's download. */
export type UpdateProgressEvent =
  | { event: 'Started'; data?: { contentLength?: number | null } }
  | { event: 'Progress'; data?: { chunkLength?: number } }
  | { event: 'Finished'; data?: unknown };

/** The updater plugin as the page uses it. */
export interface UpdaterPort {
  check(): Promise<unknown>;
  downloadAndInstall(update: unknown, onProgress: (event: UpdateProgressEvent) => void): Promise<void>;
  restart(): Promise<void>;
}

export const UPDATE_PROGRESS_EVENT = 'updater://download-progress';

let nextChannel = 1;

/**
 * The shell's updater and process plugins: "plugin:updater|download_and_install" reports its
 * progress as events on `UPDATE_PROGRESS_EVENT`, each carrying the channel the call named.
 */
export function shellUpdater(ctx: AppContext): UpdaterPort {
  return {
    check: () => ctx.desktop.invoke<unknown>('plugin:updater|check'),
    async downloadAndInstall(update, onProgress) {
      const channel = `update-${nextChannel++}`;
      const stop = await ctx.desktop.listen<UpdateProgressEvent & { channel?: unknown }>(UPDATE_PROGRESS_EVENT, (e) => {
        if (e.payload && e.payload.channel === channel) onProgress(e.payload);
      });
      const rid = (update as { rid?: unknown } | null)?.rid;
      try {
        await ctx.desktop.invoke('plugin:updater|download_and_install', { ...(rid !== undefined ? { rid } : {}), onEvent: channel });
      } finally {
        await stop();
      }
    },
    restart: async () => {
      await ctx.desktop.invoke('plugin:process|restart');
    },
  };
}

function updateOf(answer: unknown): { version: string; [key: string]: unknown } | null {
  if (!answer || typeof answer !== 'object') return null;
  const version = (answer as { version?: unknown }).version;
  return typeof version === 'string' && version ? { ...(answer as object), version } : null;
}

export async function checkForUpdate(ctx: AppContext, updater: UpdaterPort): Promise<void> {
  try {
    const update = updateOf(await updater.check());
    if (!ctx.timers.disposed) ctx.store.patch('update', { available: update });
  } catch {
    // The next hourly check tries again.
  }
}

/** At start and then every hour, inside the desktop shell only. */
export function startUpdateChecks(ctx: AppContext, updater: UpdaterPort): void {
  if (!ctx.desktop.available()) return;
  void checkForUpdate(ctx, updater);
  ctx.timers.interval(() => void checkForUpdate(ctx, updater), controllerTimings.updateCheckMs);
}

export async function installUpdate(ctx: AppContext, updater: UpdaterPort): Promise<void> {
  const { available: update, progress } = ctx.store.get().update;
  if (!update || progress !== null) return;
  ctx.store.patch('update', { progress: 0 });
  let total = 0;
  let done = 0;
  try {
    await updater.downloadAndInstall(update, (progress) => {
      if (progress.event === 'Started') {
        const length = progress.data?.contentLength;
        total = typeof length === 'number' && Number.isFinite(length) && length > 0 ? length : 0;
      } else if (progress.event === 'Progress') {
        const chunk = progress.data?.chunkLength;
        if (typeof chunk === 'number' && Number.isFinite(chunk) && chunk > 0) done += chunk;
        if (total > 0) ctx.store.patch('update', { progress: Math.min(99, Math.round((done * 100) / total)) });
      }
    });
    await updater.restart();
  } catch (failure) {
    ctx.store.patch('update', { progress: null });
    ctx.reports.event({ code: 'update_failed', message: `${update.version}: ${errorText(failure)}` });
    ctx.toast(UPDATE_FAILED_TOAST, 'error');
  }
}

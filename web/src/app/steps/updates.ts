// The desktop program's own updates: the hourly check and the install with its progress.
import { errorText } from '../../cloud/errors';
import type { UpdaterPort } from '../../desktop';
import type { AppContext } from '../context';
import { controllerTimings } from '../timings';

export const UPDATE_FAILED_TOAST = 'Could not update Corvane. Check your connection and try again.';

export type { UpdateProgressEvent, UpdaterPort } from '../../desktop';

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

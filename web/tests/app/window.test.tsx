// Updates, theme, the error boundary and the page-load order, with the desktop shim.
import { fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { startController } from '../../src/app/controller';
import { ErrorBoundary } from '../../src/app/ErrorBoundary';
import { Root } from '../../src/app/Root';
import { installUpdate, UPDATE_FAILED_TOAST } from '../../src/app/steps/updates';
import { UPDATE_PROGRESS_EVENT } from '../../src/desktop';
import { setTheme } from '../../src/app/steps/window';
import { clientEventQueue } from '../../src/telemetry/queue';
import type { DesktopShim } from '../shim';
import { freshPage } from '../support/page';
import { scriptedApi, testContext } from './support';

let shim: DesktopShim;
beforeEach(async () => {
  shim = await freshPage();
  document.documentElement.removeAttribute('data-theme');
});

describe('updates', () => {
  /** The shell's download: progress events on the call's channel, then the install. */
  function shellDownload(chunks: number[], contentLength: number | null, fail?: string) {
    shim.handlers['plugin:updater|check'] = () => ({ rid: 3, version: '0.2.0', currentVersion: '0.1.26' });
    shim.handlers['plugin:updater|download_and_install'] = async (args: { rid: number; onEvent: string }) => {
      const emit = (event: string, data: unknown) => shim.emit(UPDATE_PROGRESS_EVENT, { channel: args.onEvent, event, data });
      shim.emit(UPDATE_PROGRESS_EVENT, { channel: 'someone-else', event: 'Progress', data: { chunkLength: 5000 } });
      emit('Started', { contentLength });
      for (const chunk of chunks) {
        emit('Progress', { chunkLength: chunk });
        await Promise.resolve();
      }
      if (fail) throw fail;
      emit('Finished', {});
      return null;
    };
  }

  test('a 1,000-byte update reports 99 % after the last chunk, then restarts the program', async () => {
    shellDownload([250, 250, 250, 250], 1000);
    const ctx = testContext(scriptedApi());
    const seen: (number | null)[] = [];
    ctx.store.subscribe(() => {
      const p = ctx.store.get().update.progress;
      if (seen.at(-1) !== p) seen.push(p);
    });
    const stop = startController(ctx);
    await waitFor(() => expect(ctx.store.get().update.available?.version).toBe('0.2.0'));
    await installUpdate(ctx, ctx.desktop.updater);
    expect(seen).toEqual([null, 0, 25, 50, 75, 99]);
    const calls = shim.calls.map((c) => c.cmd).filter((c) => c.startsWith('plugin:updater|d') || c === 'plugin:process|restart');
    expect(calls).toEqual(['plugin:updater|download_and_install', 'plugin:process|restart']);
    expect(shim.callsOf('plugin:updater|download_and_install')[0]!.args.rid).toBe(3);
    expect(shim.listenerCount(UPDATE_PROGRESS_EVENT)).toBe(0);
    stop();
  });

  test('without a total the progress stays at 0', async () => {
    shellDownload([400, 600], null);
    const ctx = testContext(scriptedApi());
    ctx.store.patch('update', { available: { version: '0.2.0' } });
    await installUpdate(ctx, ctx.desktop.updater);
    expect(ctx.store.get().update.progress).toBe(0);
    expect(shim.callsOf('plugin:process|restart')).toHaveLength(1);
  });

  test('a failure clears the progress, reports update_failed and shows the error toast', async () => {
    shellDownload([100], 1000, 'The signature does not match');
    const ctx = testContext(scriptedApi());
    ctx.toast = vi.fn();
    ctx.store.patch('update', { available: { version: '0.2.0' } });
    await installUpdate(ctx, ctx.desktop.updater);
    expect(ctx.store.get().update.progress).toBeNull();
    expect(ctx.reports.event).toHaveBeenCalledWith({ code: 'update_failed', message: '0.2.0: The signature does not match' });
    expect(ctx.toast).toHaveBeenCalledWith(UPDATE_FAILED_TOAST, 'error');
    expect(shim.callsOf('plugin:process|restart')).toHaveLength(0);
  });

  test('the check runs at start and then every hour; a failed check changes nothing', async () => {
    vi.useFakeTimers();
    try {
      let answers = 0;
      shim.handlers['plugin:updater|check'] = () => {
        answers += 1;
        if (answers === 2) throw 'offline';
        return answers === 1 ? { version: '0.2.0' } : null;
      };
      const ctx = testContext(scriptedApi());
      const stop = startController(ctx);
      await vi.advanceTimersByTimeAsync(0);
      expect(ctx.store.get().update.available).toMatchObject({ version: '0.2.0' });
      await vi.advanceTimersByTimeAsync(3_600_000);
      expect(ctx.store.get().update.available).toMatchObject({ version: '0.2.0' });
      await vi.advanceTimersByTimeAsync(3_600_000);
      expect(answers).toBe(3);
      expect(ctx.store.get().update.available).toBeNull();
      stop();
      expect(vi.getTimerCount()).toBe(0);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('theme', () => {
  function systemPrefers(dark: boolean) {
    const listeners = new Set<() => void>();
    const query = {
      matches: dark,
      addEventListener: (_: string, fn: () => void) => listeners.add(fn),
      removeEventListener: (_: string, fn: () => void) => listeners.delete(fn),
    };
    vi.spyOn(window, 'matchMedia').mockImplementation(() => query as unknown as MediaQueryList);
    return {
      change(next: boolean) {
        query.matches = next;
        for (const fn of listeners) fn();
      },
      listeners,
    };
  }

  test('"system" follows the system preference and leaves the window theme to it', async () => {
    const system = systemPrefers(true);
    const ctx = testContext(scriptedApi());
    const stop = startController(ctx);
    expect(document.documentElement.dataset.theme).toBe('dark');
    expect(shim.callsOf('plugin:window|set_theme').at(-1)!.args).toEqual({ theme: null });
    system.change(false);
    expect(document.documentElement.dataset.theme).toBe('light');
    setTheme(ctx, 'dark');
    system.change(false);
    expect(document.documentElement.dataset.theme).toBe('dark');
    expect(localStorage.getItem('theme')).toBe('dark');
    expect(shim.callsOf('plugin:window|set_theme').at(-1)!.args).toEqual({ theme: 'dark' });
    stop();
    expect(system.listeners.size).toBe(0);
  });

  test('a failing window theme changes nothing else', async () => {
    systemPrefers(false);
    shim.fail['plugin:window|set_theme'] = 'no window';
    const ctx = testContext(scriptedApi());
    const stop = startController(ctx);
    setTheme(ctx, 'light');
    expect(document.documentElement.dataset.theme).toBe('light');
    stop();
  });
});

describe('page load', () => {
  test('the steps after the first drawing run in their order', async () => {
    localStorage.setItem('draft:new', 'left from an earlier run');
    localStorage.setItem('draft:c', 'kept');
    render(<Root />);
    await waitFor(() => expect(shim.callsOf('plugin:updater|check')).toHaveLength(1));
    const order = shim.calls.map((c) => c.cmd).filter((c) => ['plugin:window|set_theme', 'cloud_session_load', 'plugin:updater|check'].includes(c));
    expect(order).toEqual(['plugin:window|set_theme', 'cloud_session_load', 'plugin:updater|check']);
    expect(localStorage.getItem('draft:new')).toBeNull();
    expect(localStorage.getItem('draft:c')).toBe('kept');
    expect(document.documentElement.hasAttribute('data-theme')).toBe(true);
  });

  test('the Mac window gets the overlay chrome mark, inside the shell only', () => {
    vi.spyOn(window.navigator, 'userAgent', 'get').mockReturnValue('Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)');
    const ctx = testContext(scriptedApi());
    const stop = startController(ctx);
    expect(document.documentElement.getAttribute('data-chrome')).toBe('mac-overlay');
    stop();
    document.documentElement.removeAttribute('data-chrome');
  });
});

describe('error boundary', () => {
  function Broken(): never {
    throw new Error('the view fell over');
  }

  test('a drawing error shows the problem screen alone and reports a crash; Reload reloads', async () => {
    const reload = vi.fn();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    render(
      <ErrorBoundary onReload={reload}>
        <p>the rest</p>
        <Broken />
      </ErrorBoundary>,
    );
    expect(screen.getByRole('heading').textContent).toBe('Corvane hit a problem');
    expect(document.querySelector('.crash-message')!.textContent).toBe('the view fell over');
    expect(screen.queryByText('the rest')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Reload' }));
    expect(reload).toHaveBeenCalledTimes(1);
    expect(clientEventQueue().map((e) => e.code)).toEqual(['client_crash']);
  });
});

// The desktop port against the desktop shim: each operation reaches its command with the
// arguments the shell reads, and its answer or failure comes back.
import { beforeEach, describe, expect, test } from 'vitest';
import { DesktopCommandError, DESKTOP_UNAVAILABLE, shellDesktop, studioAccountScript, UPDATE_PROGRESS_EVENT } from '../../src/desktop';
import type { DesktopShim } from '../shim';
import { freshPage, page } from '../support/page';

let shim: DesktopShim;
beforeEach(async () => {
  shim = await freshPage();
});

describe('commands', () => {
  test.each<[string, (d: ReturnType<typeof page>['desktop']) => Promise<unknown>, string, unknown]>([
    ['openUrl', (d) => d.openUrl('https://example.com/a'), 'plugin:opener|open_url', { url: 'https://example.com/a' }],
    ['appVersion', (d) => d.appVersion(), 'plugin:app|version', null],
    ['setWindowTheme', (d) => d.setWindowTheme('dark'), 'plugin:window|set_theme', { theme: 'dark' }],
    ['setWindowTheme to the system', (d) => d.setWindowTheme(null), 'plugin:window|set_theme', { theme: null }],
    ['startLinks', (d) => d.startLinks(), 'plugin:deep-link|get_current', null],
    ['updater.check', (d) => d.updater.check(), 'plugin:updater|check', null],
    ['updater.restart', (d) => d.updater.restart(), 'plugin:process|restart', null],
    ['savedSession.load', (d) => d.savedSession.load(), 'cloud_session_load', null],
    ['savedSession.save', (d) => d.savedSession.save('t'.repeat(43)), 'cloud_session_save', { token: 't'.repeat(43) }],
    ['savedSession.clear', (d) => d.savedSession.clear(), 'cloud_session_clear', null],
    ['deviceId', (d) => d.deviceId('fresh-id'), 'device_id', { fresh: 'fresh-id' }],
    ['hardwareId', (d) => d.hardwareId(), 'device_hw_id', null],
    ['studios', (d) => d.studios(true), 'studio_list', { reset: true }],
    ['configureStudioMcp', (d) => d.configureStudioMcp('x').catch(() => null), 'studio_mcp_configure', { input: 'x' }],
    ['studioRpc', (d) => d.studioRpc({ id: 3 }, 30).catch(() => null), 'studio_rpc', { request: { id: 3 }, timeoutSecs: 30 }],
    ['clearStudioMcp', (d) => d.clearStudioMcp(), 'studio_mcp_clear', null],
  ])('%s', async (_name, run, cmd, args) => {
    await run(page().desktop);
    expect(shim.calls).toEqual([{ cmd, args }]);
  });

  test('the version is the shell’s text, and empty when it gives none', async () => {
    shim.handlers['plugin:app|version'] = () => '3.1.4';
    expect(await page().desktop.appVersion()).toBe('3.1.4');
    shim.handlers['plugin:app|version'] = () => 7;
    expect(await page().desktop.appVersion()).toBe('');
  });

  test('a refusal carries the command and its text; outside the shell every command is refused', async () => {
    shim.fail.studio_list = 'StudioMCP is not installed';
    const refused = await page()
      .desktop.studios(false)
      .catch((e: unknown) => e);
    expect(refused).toBeInstanceOf(DesktopCommandError);
    expect(refused).toMatchObject({ command: 'studio_list', message: 'StudioMCP is not installed' });

    const outside = shellDesktop(() => undefined);
    expect(outside.available()).toBe(false);
    await expect(outside.openUrl('https://example.com')).rejects.toMatchObject({ command: 'plugin:opener|open_url', message: DESKTOP_UNAVAILABLE });
    await expect(outside.onDeepLinks(() => {})).rejects.toMatchObject({ message: DESKTOP_UNAVAILABLE });
  });
});

describe('events', () => {
  test('deep links reach the handler until it stops listening', async () => {
    const links: unknown[] = [];
    const stop = await page().desktop.onDeepLinks((payload) => links.push(payload));
    shim.emit('deep-link://new-url', ['robloxdev://a']);
    await stop();
    shim.emit('deep-link://new-url', ['robloxdev://b']);
    expect(links).toEqual([['robloxdev://a']]);
    expect(shim.listenerCount('deep-link://new-url')).toBe(0);
  });

  test('two downloads name channels of their own, and each hears only its own progress', async () => {
    const heard: string[][] = [[], []];
    shim.handlers['plugin:updater|download_and_install'] = (args: { onEvent: string }) => {
      shim.emit(UPDATE_PROGRESS_EVENT, { channel: args.onEvent, event: 'Started', data: { contentLength: 1 } });
      return null;
    };
    const desktop = page().desktop;
    await desktop.updater.downloadAndInstall({ rid: 1 }, (e) => heard[0]!.push(e.event));
    await desktop.updater.downloadAndInstall({}, (e) => heard[1]!.push(e.event));
    const channels = shim.callsOf('plugin:updater|download_and_install').map((c) => c.args);
    expect(channels).toEqual([{ rid: 1, onEvent: 'update-1' }, { onEvent: 'update-2' }]);
    expect(heard).toEqual([['Started'], ['Started']]);
    expect(shim.listenerCount(UPDATE_PROGRESS_EVENT)).toBe(0);
  });
});

describe('studioAccount', () => {
  const answerWith =
    (text: unknown, isError = false) =>
    () => ({
      jsonrpc: '2.0',
      id: 1,
      result: { isError, content: text === undefined ? [] : [{ type: 'text', text }] },
    });

  test.each([
    ['0', { userId: '0', username: null }],
    ['123\tBuilderBob', { userId: '123', username: 'BuilderBob' }],
    ['123\t  ', { userId: '123', username: null }],
    ['  456  ', { userId: '456', username: null }],
    ['0123\tx', null],
    ['abc', null],
    ['', null],
  ])('answer %j', async (text, expected) => {
    shim.handlers.studio_rpc = answerWith(text);
    expect(await page().desktop.studioAccount('studio-1')).toEqual(expected);
  });

  test.each([
    ['77\tAda', '77'],
    ['0', null],
    ['abc', null],
  ])('the user id alone, from answer %j', async (text, expected) => {
    shim.handlers.studio_rpc = answerWith(text);
    expect(await page().desktop.studioUserId('studio-1')).toBe(expected);
    // Asked without a Roblox user id to look for.
    expect(JSON.stringify(shim.callsOf('studio_rpc')[0]!.args.request)).not.toContain('if s ==');
  });

  test('an error answer, no content or a failed command give null', async () => {
    shim.handlers.studio_rpc = answerWith('123\tx', true);
    expect(await page().desktop.studioAccount('studio-1')).toBeNull();
    shim.handlers.studio_rpc = answerWith(undefined);
    expect(await page().desktop.studioAccount('studio-1')).toBeNull();
    shim.handlers.studio_rpc = () => {
      throw 'studio_timeout';
    };
    expect(await page().desktop.studioAccount('studio-1')).toBeNull();
  });

  test('asks Studio through execute_luau with a 5 s limit', async () => {
    shim.handlers.studio_rpc = answerWith('77\tAda');
    expect(await page().desktop.studioAccount('studio-9')).toEqual({ userId: '77', username: 'Ada' });
    const [call] = shim.callsOf('studio_rpc');
    expect(call!.args.timeoutSecs).toBe(5);
    expect(call!.args.request).toMatchObject({
      jsonrpc: '2.0',
      id: 1,
      method: 'tools/call',
      params: { name: 'execute_luau', arguments: { studio_id: 'studio-9', datamodel_type: 'Edit' } },
    });
  });

  test('the script skips the name lookup only for a known id', () => {
    expect(studioAccountScript('123')).toContain('if s == "123" then return s end');
    expect(studioAccountScript()).not.toContain('if s ==');
    expect(studioAccountScript()).toContain('GetNameFromUserIdAsync');
  });
});

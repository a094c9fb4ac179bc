// End-to-end test of the page in Debian's Chromium against the fake cloud: the whole Roblox
// sign-in from the button to the signed-in state through a deep-link event, a restart that
// restores the saved session, and sign-out. The desktop side is the in-memory shim; its "disk"
// lives here, in Node, so it outlives the page like the real files do.
import assert from 'node:assert/strict';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { fakeCloudControl } from '../../../tests/fake-cloud/client.mjs';
import { startFakeCloud } from '../../../tests/fake-cloud/server.mjs';
import { controllerSteps, signedInWindow } from './controller-steps.mjs';
import { conversationSteps } from './conversation-steps.mjs';
import { cardsSteps } from './cards-steps.mjs';
import { assertAccessible } from './accessibility.mjs';
import { layoutSteps } from './layout-steps.mjs';
import { misbehavingSteps } from './misbehaving-steps.mjs';
import { WAIT } from './waits.mjs';

const webRoot = fileURLToPath(new URL('../../', import.meta.url));
const shimPath = fileURLToPath(new URL('../shim/desktop-shim.js', import.meta.url));
// The shim answers with the program's version, as the program's configuration gives it.
const appJson = fileURLToPath(new URL('../../../config/app.json', import.meta.url));
const { version } = JSON.parse(await readFile(appJson, 'utf8'));
const DEEP_LINK_EVENT = 'deep-link://new-url';

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.webp': 'image/webp' };

/** Serves the built page; a path that names no file gets the page, as the program does. */
async function servePage(dir) {
  const server = createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '');
    let file = join(dir, path);
    let body;
    try {
      body = await readFile(file);
    } catch {
      file = join(dir, 'index.html');
      body = await readFile(file);
    }
    res.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' });
    res.end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { origin: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((r) => server.close(r)) };
}

async function main() {
  const outDir = await mkdtemp(join(tmpdir(), 'corvane-e2e-'));
  const cloudServer = await startFakeCloud();
  const cloud = fakeCloudControl(cloudServer.origin);
  process.env.CORVANE_CLOUD_ORIGIN = cloudServer.origin;
  await build({ root: webRoot, logLevel: 'warn', build: { outDir, emptyOutDir: true } });
  const site = await servePage(outDir);
  cloudServer.allowOrigin(site.origin);

  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox'],
  });
  const steps = [];
  const step = async (name, fn) => {
    const started = Date.now();
    await fn();
    steps.push(`ok  ${name} (${Date.now() - started} ms)`);
    console.log(steps.at(-1));
  };

  try {
    const context = await browser.newContext();
    let disk = { token: null, deviceId: null };
    // The Studio places the desktop side lists at each launch (a step may change them first).
    const desktopStudio = { places: [{ id: 'place-1', name: 'Harbour Obby (placeId: 12345)' }] };
    await context.exposeBinding('__corvaneShimDisk', (_source, next) => {
      disk = next;
    });

    // One "launch" of the program: a fresh page whose desktop side starts from the disk.
    const launch = async () => {
      const page = await context.newPage();
      page.on('pageerror', (error) => console.error('page error:', error.message));
      await page.addInitScript({ path: shimPath });
      await page.addInitScript((options) => globalThis.__installCorvaneShim(window, options), {
        disk,
        studio: desktopStudio,
        version,
      });
      await page.goto(site.origin);
      return page;
    };
    const signInButton = (page) => page.getByRole('button', { name: 'Sign in with Roblox' });

    let first;
    await step('the whole sign-in through the deep link', async () => {
      first = await launch();
      await signInButton(first).waitFor(WAIT);
      await assertAccessible(first, 'the sign-in screen');
      await signInButton(first).click();
      await first.waitForFunction(() => window.__corvaneShim.callsOf('plugin:opener|open_url').length === 1, null, WAIT);
      const opened = await first.evaluate(() => window.__corvaneShim.callsOf('plugin:opener|open_url')[0].args.url);
      const authorize = new URL(opened);
      assert.equal(authorize.origin + authorize.pathname, 'https://apis.roblox.com/oauth/v1/authorize');
      const { callback } = await cloud.authorize({ state: authorize.searchParams.get('state'), user: { username: 'e2e_builder' } });
      const heard = await first.evaluate(([event, url]) => window.__corvaneShim.emit(event, [url]), [DEEP_LINK_EVENT, callback]);
      assert.equal(heard, 1);
      await signedInWindow(first);
      assert.equal(await first.evaluate(() => document.title), 'Corvane');
      assert.match(disk.token ?? '', /^[A-Za-z0-9_-]{43}$/);
      const storage = await first.evaluate(() => JSON.stringify({ ...localStorage }));
      assert.ok(!storage.includes(disk.token), 'the session token never goes into page storage');
      const [completion] = (await cloud.state()).completions;
      assert.equal(completion.device, disk.deviceId);
    });

    await step('a restart restores the saved session', async () => {
      const token = disk.token;
      await first.close();
      const second = await launch();
      await signedInWindow(second);
      assert.equal(disk.token, token);
      assert.equal((await cloud.state()).completions.length, 1, 'no second sign-in');
      first = second;
    });

    first = await controllerSteps({ page: first, launch, cloud, step, disk: () => disk });
    first = await conversationSteps({ page: first, launch, cloud, step, desktopStudio });
    first = await cardsSteps({ page: first, cloud, step, version });
    first = await layoutSteps({ page: first, launch, cloud, step, desktopStudio });

    await step('sign-out', async () => {
      await first.getByRole('button', { name: /^Settings/ }).click();
      await first.getByRole('tab', { name: 'Account' }).click();
      await first.getByRole('button', { name: 'Sign out' }).click();
      await signInButton(first).waitFor(WAIT);
      assert.equal(disk.token, null);
      assert.equal((await cloud.state()).logouts.length, 1);
      await first.close();
      const third = await launch();
      await signInButton(third).waitFor(WAIT);
      first = third;
    });

    first = await misbehavingSteps({ page: first, launch, cloud, step, disk: () => disk, desktopStudio });
    await first.close();
  } finally {
    await browser.close();
    await site.close();
    await cloudServer.close();
    await rm(outDir, { recursive: true, force: true });
  }
}

main().then(
  () => console.log('e2e: all passed'),
  (error) => {
    console.error('e2e failed:', error);
    process.exitCode = 1;
  },
);

// End-to-end steps of the signed-in window: the conversation list, a restart that reopens the
// stored conversation with its draft, the offline screen, the theme kept across a reload, and
// the layout at three window widths (screenshots under web/test-results/).
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { assertAccessible } from './accessibility.mjs';
import { WAIT } from './waits.mjs';

export const screenshotDir = fileURLToPath(new URL('../../test-results/', import.meta.url));

/** The signed-in window is drawn (its sidebar's settings button stands). */
export async function signedInWindow(page) {
  await page
    .getByRole('button', { name: /^Settings/ })
    .first()
    .waitFor(WAIT);
}

/**
 * Runs the steps on a signed-in `page`; `launch` starts the program again from its disk.
 * Gives the page that is open at the end.
 */
export async function controllerSteps({ page, launch, cloud, step, disk }) {
  await mkdir(screenshotDir, { recursive: true });
  let harbour;
  let castle;

  await step('the conversation list, newest first', async () => {
    harbour = await cloud.conversation({ name: 'snowy_harbour', updated_at: Math.floor(Date.now() / 1000) - 60 });
    castle = await cloud.conversation({ name: 'castle siege', updated_at: Math.floor(Date.now() / 1000) - 3600 });
    await cloud.feed(harbour.session.id, [
      { kind: 'project', project: { name: 'snowy_harbour', status: 'active' } },
      { kind: 'user', text: 'Build a snowy harbour at dusk' },
      { kind: 'text', text: 'The harbour has **three piers** and a lighthouse.' },
      { kind: 'done' },
    ]);
    await page.reload();
    await signedInWindow(page);
    const titles = page.locator('.conversation-title');
    await titles.first().waitFor(WAIT);
    assert.deepEqual(await titles.allTextContents(), ['Snowy_harbour', 'Castle siege']);
  });

  await step('a restart reopens the stored conversation with its draft', async () => {
    await page.locator(`[data-conversation="${harbour.session.id}"]`).click();
    await page.getByText('three piers').waitFor(WAIT);
    assert.equal(await page.locator('.topbar-title').textContent(), 'Snowy Harbour');
    await page.getByRole('textbox', { name: 'Message' }).fill('Add a fish market');
    await page.close();
    page = await launch();
    await signedInWindow(page);
    await page.getByText('three piers').waitFor(WAIT);
    assert.equal(await page.getByRole('textbox', { name: 'Message' }).inputValue(), 'Add a fish market');
    assert.equal(await page.evaluate(() => localStorage.getItem('sid')), harbour.session.id);
    await assertAccessible(page, 'an open conversation');
  });

  await step('the offline screen when the service refuses, and "Try again"', async () => {
    await cloud.inject({ path: '/v1/sessions', status: 503, body: { error: 'down' } });
    await page.reload();
    await page.getByRole('heading', { name: 'Corvane can’t reach its service' }).waitFor(WAIT);
    await page.getByText('Check your connection, then try again.').waitFor(WAIT);
    assert.equal(await page.evaluate(() => localStorage.getItem('sid')), null, 'no conversation stays stored');
    await page.screenshot({ path: `${screenshotDir}offline-1000.png` });
    await assertAccessible(page, 'the offline screen');
    await page.getByRole('button', { name: 'Try again' }).click();
    await page.locator('.conversation-title').first().waitFor(WAIT);
    assert.equal(await page.getByRole('heading', { name: 'Corvane can’t reach its service' }).count(), 0);
    await page.locator(`[data-conversation="${castle.session.id}"]`).waitFor(WAIT);
  });

  await step('the theme chosen in settings is kept across a reload', async () => {
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'light', 'headless Chromium prefers light');
    await page.getByRole('button', { name: /^Settings/ }).click();
    await page.getByRole('dialog', { name: 'Settings' }).getByRole('button', { name: 'Dark' }).click();
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
    await page.reload();
    await signedInWindow(page);
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
    assert.equal(await page.evaluate(() => localStorage.getItem('theme')), 'dark');
  });

  await step('the layout at 800, 1,000 and 1,300 px', async () => {
    await page.locator(`[data-conversation="${harbour.session.id}"]`).click();
    await page.getByText('three piers').waitFor(WAIT);
    await page.setViewportSize({ width: 1000, height: 760 });
    await page.waitForFunction(() => window.innerWidth === 1000);
    const handle = page.getByRole('separator', { name: 'Resize sidebar' });
    const box = await handle.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + 200);
    await page.mouse.down();
    await page.mouse.move(box.x + 400, box.y + 220, { steps: 5 });
    assert.equal(await page.evaluate(() => document.body.dataset.resizing), 'col');
    await page.mouse.up();
    assert.equal(await page.evaluate(() => document.body.dataset.resizing), undefined);
    assert.equal(await page.evaluate(() => localStorage.getItem('sidebarWidth')), '480', 'a drag stops at 480 px');
    assert.equal(Math.round((await page.locator('.sidebar').boundingBox()).width), 480);
    await handle.dblclick();
    assert.equal(await page.evaluate(() => localStorage.getItem('sidebarWidth')), '260');
    for (const width of [1300, 1000, 800]) {
      await page.setViewportSize({ width, height: 760 });
      await page.waitForFunction((w) => window.innerWidth === w, width);
      // The window draws the new width after the resize event: wait for the docked sidebar to
      // stand, or to go below 900 px.
      const docked = width >= 900;
      await page.waitForFunction((d) => (document.querySelector('.sidebar-dock .sidebar') !== null) === d, docked, WAIT);
      if (!docked) assert.equal(await page.locator('.sidebar').count(), 0, `no sidebar until asked at ${width}`);
      await page.screenshot({ path: `${screenshotDir}layout-${width}.png` });
    }
    await page.getByRole('button', { name: 'Show sidebar' }).click();
    await page.locator('.sidebar-drawer').waitFor(WAIT);
    await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running'));
    await page.screenshot({ path: `${screenshotDir}layout-800-drawer.png` });
    await assertAccessible(page, 'the sidebar drawer');
    await page.locator('.scrim').click({ position: { x: 700, y: 300 } });
    await page.locator('.sidebar').waitFor({ state: 'detached', ...WAIT });
    assert.equal(await page.locator('.scrim').count(), 0, 'a click on the scrim closes the drawer');
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  await step('a Studio command reaches studio_rpc and its answer the service, while the thread shows "Working in Studio…"', async () => {
    await cloud.target(harbour.session.id, { studio_id: 'place-1', studio_name: 'Harbour Obby', device: disk().deviceId });
    await page.locator(`[data-conversation="${harbour.session.id}"]`).click();
    await page.getByText('three piers').waitFor(WAIT);
    // The desktop side answers when the test says so, with the caller's JSON-RPC id.
    await page.evaluate(() => {
      const shim = window.__corvaneShim;
      shim.studioCalls = [];
      shim.handlers.studio_rpc = (args) =>
        new Promise((resolve) => {
          shim.studioCalls.push(args);
          window.__answerStudio = () => resolve({ jsonrpc: '2.0', id: args.request.id, result: { content: [{ type: 'text', text: 'ok' }] } });
        });
    });
    await cloud.commands(
      [
        {
          id: 'cmd-e2e-1',
          request: { jsonrpc: '2.0', id: 'caller-77', method: 'tools/call', params: { name: 'run_code', arguments: { code: 'print(1)' } } },
          timeout_secs: 60,
          studio_id: 'place-1',
          session_id: harbour.session.id,
        },
      ],
      true,
    );
    await page.getByText('Working in Studio…').waitFor(WAIT);
    const [called] = await page.evaluate(() => window.__corvaneShim.studioCalls);
    assert.equal(called.request.id, 'caller-77');
    assert.equal(called.timeoutSecs, 60);
    await page.screenshot({ path: `${screenshotDir}working-in-studio.png` });
    await page.evaluate(() => window.__answerStudio());
    const deadline = Date.now() + 10_000;
    let results = [];
    while (Date.now() < deadline && results.length === 0) {
      results = (await cloud.state()).results;
      if (!results.length) await new Promise((r) => setTimeout(r, 50));
    }
    assert.equal(results.length, 1);
    assert.equal(results[0].id, 'cmd-e2e-1');
    assert.deepEqual(results[0].answer, { response: { jsonrpc: '2.0', id: 'caller-77', result: { content: [{ type: 'text', text: 'ok' }] } } });
    // The conversation leaves the active set 2.5 s after its last command.
    await page.getByText('Working in Studio…').waitFor({ state: 'detached', timeout: 10_000 });
  });

  await step('scroll bars are 11 px, in an engine that draws them', async () => {
    // The headless browser hides scroll bars; this one draws them as a desktop window does.
    const browser = await chromium.launch({
      executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
      headless: true,
      args: ['--no-sandbox'],
      ignoreDefaultArgs: ['--hide-scrollbars'],
    });
    try {
      const plain = await browser.newPage();
      await plain.goto(new URL(page.url()).origin);
      await plain.locator('#root > *').first().waitFor(WAIT);
      const width = await plain.evaluate(() => {
        const box = document.createElement('div');
        box.style.cssText = 'width: 200px; height: 100px; overflow: scroll';
        box.append(Object.assign(document.createElement('div'), { style: 'height: 1000px' }));
        document.body.append(box);
        return box.offsetWidth - box.clientWidth;
      });
      assert.equal(width, 11);
    } finally {
      await browser.close();
    }
  });

  return page;
}

// End-to-end steps of the Studio panel and the conversation: the Studio chip while Studio is
// looked for, picking a place, pasting MCP setup, sending with a picture, a streamed reply with
// activity and a screenshot, Stop, the screenshots panel's viewer, a refused message with its
// reason, and a conversation's pipeline screenshots in the panel and the viewer (screenshots saved).
import assert from 'node:assert/strict';
import { assertAccessible } from './accessibility.mjs';
import { screenshotDir, signedInWindow } from './controller-steps.mjs';
import { until, WAIT } from './waits.mjs';

const HARBOUR = { id: 'place-1', name: 'Harbour Obby (placeId: 12345)' };
const KEEP = { id: 'place-2', name: 'Castle Keep (placeId: 777)' };
const SETUP = '{"mcpServers":{"Roblox Studio":{"command":"/opt/studio/StudioMCP","args":["--stdio"]}}}';
// The agent's words for a request refused as against Roblox's rules (reason "roblox_content").
const ROBLOX_CONTENT_REFUSAL = "I can't make that: it may go against Roblox's community rules. I'm glad to help with something else for your game.";

const chip = (page) => page.locator('.studio-chip');

async function openPopover(page) {
  if (!(await page.getByRole('dialog', { name: 'Roblox Studio' }).count())) await chip(page).click();
  return page.getByRole('dialog', { name: 'Roblox Studio' });
}

/** Runs the steps on a signed-in `page`; gives the page open at the end. */
export async function conversationSteps({ page, launch, cloud, step, desktopStudio }) {
  const harbourId = await page.evaluate(() => localStorage.getItem('sid'));
  assert.ok(harbourId, 'a conversation is open');

  await step('the Studio chip goes from "Looking for Studio…" to "Studio · Harbour Obby"', async () => {
    desktopStudio.places = [HARBOUR];
    desktopStudio.listDelayMs = 1500;
    await page.close();
    page = await launch();
    await signedInWindow(page);
    await page.locator('.studio-chip', { hasText: 'Looking for Studio…' }).waitFor(WAIT);
    await page.screenshot({ path: `${screenshotDir}studio-looking.png`, clip: { x: 0, y: 0, width: 1280, height: 60 } });
    await page.locator('.studio-chip', { hasText: 'Studio · Harbour Obby' }).waitFor(WAIT);
    assert.equal(await chip(page).getAttribute('title'), 'Building in Harbour Obby');
    desktopStudio.listDelayMs = 0;
    await page.evaluate(() => {
      window.__corvaneShim.studio.listDelayMs = 0;
    });
  });

  await step('picking a place binds the conversation and says so', async () => {
    await page.evaluate((keep) => window.__corvaneShim.studio.places.push(keep), KEEP);
    const popover = await openPopover(page);
    await popover.getByRole('button', { name: 'Look again' }).click();
    const keep = page.getByRole('dialog', { name: 'Roblox Studio' }).getByRole('button', { name: /Castle Keep/ });
    if (!(await page.getByRole('dialog', { name: 'Roblox Studio' }).count())) await chip(page).click();
    await keep.waitFor(WAIT);
    await page.getByText('Place 777').waitFor(WAIT);
    await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running'));
    await page.screenshot({ path: `${screenshotDir}studio-popover.png` });
    await assertAccessible(page, 'the Studio popover');
    const before = (await cloud.state()).bindings.length;
    await keep.click();
    await page.getByText('Connected to Castle Keep in Roblox Studio.').waitFor(WAIT);
    const bindings = (await cloud.state()).bindings;
    assert.equal(bindings.length, before + 1);
    assert.deepEqual(
      { session: bindings.at(-1).session_id, studio: bindings.at(-1).studio_id, name: bindings.at(-1).studio_name },
      { session: harbourId, studio: 'place-2', name: KEEP.name },
    );
    await page.locator('.studio-chip', { hasText: 'Studio · Castle Keep' }).waitFor(WAIT);
    assert.equal(await page.evaluate((id) => localStorage.getItem(`studio:${id}`), harbourId), 'place-2');
  });

  await step("pasted MCP setup: refused with the desktop side's sentence, then accepted and listed", async () => {
    await page.evaluate(
      ([setup, after]) => {
        const studio = window.__corvaneShim.studio;
        studio.places = [];
        studio.acceptedSetup = setup;
        studio.placesAfterSetup = after;
      },
      [SETUP, [HARBOUR, KEEP]],
    );
    let popover = await openPopover(page);
    await popover.getByRole('button', { name: 'Look again' }).click();
    popover = await openPopover(page);
    await popover.getByText('The place you were building in is no longer open.').waitFor(WAIT);
    await popover.getByRole('button', { name: 'Studio not detected? Paste MCP setup' }).click();
    const box = popover.getByRole('textbox', { name: 'MCP setup' });
    await box.fill('my studio please');
    await popover.getByRole('button', { name: 'Connect' }).click();
    await popover.getByText('StudioMCP is not available here').waitFor(WAIT);
    await page.screenshot({ path: `${screenshotDir}studio-paste-refused.png` });
    await assertAccessible(page, 'the refused MCP setup');
    await box.fill(SETUP);
    assert.equal(await popover.getByText('StudioMCP is not available here').count(), 0, 'typing clears the error');
    await popover.getByRole('button', { name: 'Connect' }).click();
    await popover.getByRole('button', { name: /Castle Keep/ }).waitFor(WAIT);
    const resets = await page.evaluate(() => window.__corvaneShim.callsOf('studio_list').filter((c) => c.args && c.args.reset).length);
    assert.ok(resets >= 2, 'Look again and the saved setup both list with reset');
    await page.keyboard.press('Escape');
    await page.locator('.studio-chip', { hasText: 'Studio · Castle Keep' }).waitFor(WAIT);
  });

  let pictureBytes;
  await step('a message with a picture: uploaded with its digest, then sent', async () => {
    pictureBytes = await page.screenshot({ clip: { x: 0, y: 0, width: 320, height: 200 } });
    const messagesBefore = (await cloud.state()).messages.length;
    await page.locator('.composer input[type=file]').setInputFiles({ name: 'harbour sketch.png', mimeType: 'image/png', buffer: pictureBytes });
    await page.locator('.composer .file-chip', { hasText: 'harbour sketch.png' }).waitFor(WAIT);
    const box = page.getByRole('textbox', { name: 'Message' });
    await box.fill('/a');
    await page.getByRole('listbox', { name: 'Request scope' }).waitFor(WAIT);
    assert.deepEqual(await page.locator('.scope-name').allTextContents(), ['/asset', '/avatar', '/animate']);
    await page.screenshot({ path: `${screenshotDir}composer-scope-menu.png` });
    await box.fill('Add a lighthouse keeper’s hut like this sketch');
    await box.press('Enter');
    const state = await until(async () => {
      const s = await cloud.state();
      return s.messages.length > messagesBefore ? s : null;
    }, 'the message');
    const upload = state.uploads.at(-1);
    assert.deepEqual({ name: upload.name, type: upload.type, size: upload.size }, { name: 'harbour sketch.png', type: 'image/png', size: pictureBytes.length });
    const message = state.messages.at(-1);
    assert.equal(message.message, 'Add a lighthouse keeper’s hut like this sketch');
    assert.deepEqual(message.attachments, [upload.id]);
    assert.match(message.client_message_id, /^[0-9a-f]{32}$/);
    // The fake cloud refuses an upload whose X-Content-Sha256 is not the digest of its bytes.
    const sent = state.requests.filter((r) => r.method === 'POST' && r.path.endsWith('/attachments')).at(-1);
    assert.equal(sent.headers['content-type'], 'image/png');
    await page.getByRole('button', { name: 'Stop' }).waitFor(WAIT);
  });

  await step('a streamed reply with an activity block and a screenshot, then Stop', async () => {
    const { ref } = await cloud.artifact({ parts: [pictureBytes.toString('base64')] });
    const now = Math.floor(Date.now() / 1000);
    await cloud.feed(harbourId, [
      { kind: 'plan', text: 'Reading the sketch', at: now - 4 },
      { kind: 'plan', text: 'Placing the hut on the pier', at: now - 2 },
    ]);
    await page.locator('.activity.active', { hasText: 'Placing the hut on the pier' }).waitFor(WAIT);
    await cloud.feed(harbourId, [
      { kind: 'image', label: 'Keeper’s hut', ref, at: now },
      { kind: 'text', text: 'I placed a **keeper’s hut** at the end of the north pier', turn_id: 'turn-e2e' },
    ]);
    await page.getByText('keeper’s hut', { exact: true }).waitFor(WAIT);
    await cloud.feed(harbourId, [{ kind: 'text', text: ', with a lamp by the door.' }]);
    await page.getByText(', with a lamp by the door.').waitFor(WAIT);
    await page.locator('.thumb-button[aria-label="Enlarge Keeper’s hut"]').waitFor(WAIT);
    await page.screenshot({ path: `${screenshotDir}conversation-streaming.png` });
    await assertAccessible(page, 'a conversation with a streamed reply');

    await page.getByRole('button', { name: 'Stop' }).click();
    const cancels = await until(async () => {
      const s = await cloud.state();
      return s.cancels.length ? s.cancels : null;
    }, 'the cancel');
    const jobId = cancels.at(-1);
    assert.match(jobId, /^[0-9a-f-]{36}$/);
    await cloud.feed(harbourId, [{ kind: 'turn', status: 'cancelled', job_id: jobId, at: now + 1 }]);
    await page.getByText('Stopped. Work already finished in Studio stays there.').waitFor(WAIT);
    await page.getByRole('button', { name: 'Send' }).waitFor(WAIT);
  });

  await step('the screenshots panel opens the picture viewer', async () => {
    const cover = page.locator('.inspector').getByRole('button', { name: 'Enlarge Keeper’s hut' });
    if (!(await cover.count())) await page.getByRole('button', { name: 'Studio screenshots' }).click();
    await cover.waitFor(WAIT);
    await page.locator('.inspector .shot img').waitFor(WAIT);
    await page.screenshot({ path: `${screenshotDir}screenshots-panel.png` });
    await cover.click();
    const viewer = page.getByRole('dialog', { name: 'Keeper’s hut' });
    await viewer.waitFor(WAIT);
    await viewer.locator('img').waitFor(WAIT);
    await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running'));
    await page.screenshot({ path: `${screenshotDir}picture-viewer.png` });
    await assertAccessible(page, 'the picture viewer');
    await page.keyboard.press('Escape');
    await viewer.waitFor({ state: 'detached', timeout: 5_000 });
  });

  await step('a message the service refuses for a reason shows that reason as the reply', async () => {
    const box = page.getByRole('textbox', { name: 'Message' });
    await cloud.refusal({ method: 'POST', path: `/v1/sessions/${harbourId}/messages`, status: 422, error: 'request_rejected', reason: 'roblox_content' });
    const before = (await cloud.state()).requests.filter((r) => r.method === 'POST' && r.path.endsWith('/messages')).length;
    await box.fill('Build a copy of a famous game');
    await box.press('Enter');
    const reply = page.locator('.msg-agent', { hasText: ROBLOX_CONTENT_REFUSAL });
    await reply.waitFor(WAIT);
    const sent = (await cloud.state()).requests.filter((r) => r.method === 'POST' && r.path.endsWith('/messages'));
    assert.equal(sent.length, before + 1, 'the message reached the service');
    assert.equal(await box.inputValue(), '', 'a refusal leaves the composer empty');
    await reply.scrollIntoViewIfNeeded();
    await page.screenshot({ path: `${screenshotDir}refusal-reason.png` });
  });

  await step('a conversation whose pipeline has two screenshots: both in the panel, each opened in the viewer', async () => {
    const pictures = await Promise.all(
      [
        { x: 0, y: 0, width: 480, height: 270 },
        { x: 400, y: 300, width: 480, height: 270 },
      ].map((clip) => page.screenshot({ clip })),
    );
    const refs = [];
    for (const bytes of pictures) refs.push((await cloud.artifact({ parts: [bytes.toString('base64')] })).ref);
    const { session } = await cloud.conversation({ name: 'pier_pictures' });
    await cloud.feed(session.id, [
      { kind: 'user', text: 'Show me the pier and the lighthouse' },
      { kind: 'text', text: 'Here are the **north pier** and the lighthouse at dusk.' },
      { kind: 'done' },
    ]);
    await cloud.pipeline(session.id, [
      { label: 'North pier', ref: refs[0] },
      { label: 'Lighthouse at dusk', ref: refs[1] },
    ]);
    // A fresh start lists the conversation; Studio still has both places open.
    desktopStudio.places = [HARBOUR, KEEP];
    await page.close();
    page = await launch();
    await signedInWindow(page);
    await page.locator(`[data-conversation="${session.id}"]`).click();
    await page.getByText('north pier', { exact: true }).waitFor(WAIT);
    const toggle = page.getByRole('button', { name: 'Studio screenshots', exact: true });
    if ((await toggle.getAttribute('aria-pressed')) !== 'true') await toggle.click();
    const panel = page.locator('.inspector');
    await until(async () => (await panel.locator('.shot img').count()) === 2, 'the two screenshots');
    for (const label of ['North pier', 'Lighthouse at dusk']) {
      await panel.getByRole('button', { name: `Enlarge ${label}` }).click();
      const viewer = page.getByRole('dialog', { name: label });
      await viewer.locator('img').waitFor(WAIT);
      assert.ok(await viewer.locator('img').evaluate((img) => img.complete && img.naturalWidth === 480), `${label} is drawn whole`);
      await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running'));
      await page.screenshot({ path: `${screenshotDir}pipeline-viewer-${label === 'North pier' ? 1 : 2}.png` });
      await page.keyboard.press('Escape');
      await viewer.waitFor({ state: 'detached', timeout: 5_000 });
    }
    await page.screenshot({ path: `${screenshotDir}pipeline-panel.png` });
    await page.locator(`[data-conversation="${harbourId}"]`).click();
    await page.getByText(', with a lamp by the door.').waitFor(WAIT);
  });

  await step('an account without upload permission: the pill, its steps and the banner; a Low-poly request is refused', async () => {
    await cloud.inject({
      method: 'GET',
      path: '/v1/me',
      status: 200,
      body: { username: 'e2e_builder', roblox_uploads: false, roblox_user_id: '9000001' },
      times: 50,
    });
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    const pill = page.locator('.issue-pill', { hasText: 'Can’t upload assets' });
    await pill.waitFor(WAIT);
    await page.getByText('Asset upload permission needed for Low-poly builds').waitFor(WAIT);
    await pill.click();
    await page.getByRole('button', { name: 'Redo Roblox sign-in' }).waitFor(WAIT);
    await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running'));
    await page.screenshot({ path: `${screenshotDir}upload-issue.png` });
    await assertAccessible(page, 'the upload issue and its steps');
    await page.keyboard.press('Escape');
    const sent = (await cloud.state()).messages.length;
    const box = page.getByRole('textbox', { name: 'Message' });
    assert.equal(await box.getAttribute('placeholder'), 'Ask for a Blocky change…');
    await box.fill('make the hut low poly');
    await box.press('Enter');
    await page.getByText(/^Rejected: Low poly \(asset upload\) needs Roblox upload permission/).waitFor(WAIT);
    assert.equal((await cloud.state()).messages.length, sent, 'nothing was sent');
    assert.equal(await box.inputValue(), 'make the hut low poly');
    await box.fill('');
  });

  return page;
}

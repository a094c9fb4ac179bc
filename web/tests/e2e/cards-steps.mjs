// End-to-end steps of the question card, ratings, credits, settings and the welcome screen:
// answering a card with preview pictures, rating a reply down with two tags, buying a pack
// through an order that turns "paid" and one whose checkout is paid at once, a promo code, each settings page, and a new conversation's
// welcome screen (screenshots under web/test-results/).
import assert from 'node:assert/strict';
import { assertAccessible } from './accessibility.mjs';
import { screenshotDir } from './controller-steps.mjs';
import { until, WAIT } from './waits.mjs';

async function dismissToasts(page) {
  const dismiss = page.locator('.toast').getByRole('button', { name: 'Dismiss' });
  while (await dismiss.count()) await dismiss.first().click();
}

/** Waits until the entrance animations have ended, so a screenshot shows the settled view. */
const settled = (page) =>
  page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getTiming().iterations === Infinity));

const UI_STYLE = {
  id: 'ui_style',
  question: 'Which UI style should the HUD use?',
  options: [
    'Pixel cozy (Recommended) - chunky pixel frames',
    'CRT phosphor - scan lines and glow',
    'Papercraft - cut paper and soft shadows',
    'Mythic ink - brush strokes',
  ],
  previews: [
    { key: 'ui_style/pixel_cozy' },
    { key: 'ui_style/crt_phosphor' },
    { key: 'ui_style/papercraft', alt: 'Papercraft HUD' },
    { key: 'ui_style/mythic_ink' },
  ],
};
const HUD_SIZE = { id: 'hud_size', question: 'How much of the screen may it take?', options: ['Compact (default)', 'Full width'] };

/** Runs the steps on a signed-in `page` with a conversation open; gives the page open at the end. */
export async function cardsSteps({ page, cloud, step, version }) {
  const openId = await page.evaluate(() => localStorage.getItem('sid'));
  assert.ok(openId, 'a conversation is open');

  await step('a question card with previews is answered and its answers are sent', async () => {
    await cloud.feed(openId, [{ kind: 'question', request_id: 'hud-style', questions: [UI_STYLE, HUD_SIZE] }]);
    const card = page.locator('form.qc');
    await card.waitFor(WAIT);
    await card.getByText('Quick choices').waitFor(WAIT);
    // Every tile's picture has loaded and shows its enlarge button.
    await until(async () => (await card.locator('.qc-enlarge').count()) === 4, 'the four preview pictures');
    await card.scrollIntoViewIfNeeded();
    await settled(page);
    await page.screenshot({ path: `${screenshotDir}question-card-previews.png` });
    await assertAccessible(page, 'a question card');

    await card.getByRole('button', { name: 'Enlarge Papercraft preview' }).click();
    const viewer = page.getByRole('dialog', { name: 'Papercraft HUD' });
    await viewer.locator('img').waitFor(WAIT);
    await viewer.getByRole('button', { name: 'Close' }).click();
    await viewer.waitFor({ state: 'detached', timeout: 5_000 });
    assert.equal(await card.getByRole('radio', { name: /Papercraft/ }).isChecked(), false, 'enlarging does not choose');

    await card.locator('label', { hasText: 'Papercraft' }).click();
    await card.getByRole('radio', { name: /Full width/ }).waitFor(WAIT);
    await card.getByText('1 step left').waitFor(WAIT);
    await card.locator('label', { hasText: 'Full width' }).click();
    await card.getByText('Ready to build').waitFor(WAIT);
    const before = (await cloud.state()).messages.length;
    await card.getByRole('button', { name: 'Send choices' }).click();
    const state = await until(async () => {
      const s = await cloud.state();
      return s.messages.length > before ? s : null;
    }, 'the answers');
    assert.equal(state.messages.at(-1).message, 'Papercraft\nFull width');
    await page.locator('.qc-summary', { hasText: 'Choices · Papercraft · Full width' }).waitFor(WAIT);
    assert.equal(await page.evaluate(() => localStorage.getItem('answers:hud-style')), null);
  });

  await step('a reply rated down with two tags reaches the service', async () => {
    const reply = page.locator('.msg-agent', { hasText: 'keeper’s hut' }).first();
    await reply.hover();
    const before = (await cloud.state()).feedback.length;
    await reply.getByRole('button', { name: 'Poor response' }).click();
    const tags = reply.getByRole('group', { name: 'What went wrong?' });
    await tags.waitFor(WAIT);
    await tags.getByRole('button', { name: 'Wrong result' }).click();
    await tags.getByRole('button', { name: 'Too slow' }).click();
    await reply.getByRole('textbox', { name: 'Additional feedback' }).fill('  The hut is on the wrong pier  ');
    await page.screenshot({ path: `${screenshotDir}rating-tray.png` });
    await assertAccessible(page, 'the rating tray');
    await reply.getByRole('button', { name: 'Send' }).click();
    await reply.getByText('Feedback sent — thank you').waitFor(WAIT);
    const feedback = (await cloud.state()).feedback.slice(before);
    assert.equal(feedback.length, 2, 'the thumb itself, then the tray');
    assert.deepEqual(feedback[0], {
      rating: 'down',
      session_id: openId,
      turn_id: 'turn-e2e',
      message_key: 'turn-e2e',
      message_excerpt: feedback[0].message_excerpt,
    });
    assert.match(feedback[0].message_excerpt, /^I placed a \*\*keeper’s hut\*\* at the end of the north pier, with a lamp by the door\.$/);
    assert.deepEqual(
      { rating: feedback[1].rating, tags: feedback[1].tags, comment: feedback[1].comment, key: feedback[1].message_key },
      { rating: 'down', tags: ['wrong_result', 'too_slow'], comment: 'The hut is on the wrong pier', key: 'turn-e2e' },
    );
    assert.equal(await reply.getByRole('button', { name: 'Poor response' }).getAttribute('aria-pressed'), 'true');
  });

  const sidebarUnits = () => page.locator('.sidebar .credits-units').textContent();

  await step('a pack bought through a checkout whose order turns "paid"', async () => {
    await cloud.config({
      packs: {
        test_mode: false,
        packs: [
          { id: 'pack_small', amount_minor: 499, credit_units: 500 },
          { id: 'pack_big', amount_minor: 1000, credit_units: 1200 },
          { id: 'pack_huge', amount_minor: 4000, credit_units: 5000 },
        ],
      },
      checkoutStatus: 'pending',
      orderStatus: 'paid',
    });
    const unitsBefore = Number((await sidebarUnits()).replace(/,/g, ''));
    // The first ask finds the order still open; the next finds it paid.
    await cloud.inject({ method: 'GET', prefix: true, path: '/v1/billing/orders/', status: 200, body: { order: { status: 'pending' } } });
    await page.getByRole('button', { name: 'Buy credits' }).first().click();
    const dialog = page.getByRole('dialog', { name: 'Credits' });
    await dialog.getByRole('button', { name: '$4.99 500 credits' }).waitFor(WAIT);
    await dialog.getByText('Payable to Corvane Labs. Secure checkout opens in your browser.').waitFor(WAIT);
    await settled(page);
    await page.screenshot({ path: `${screenshotDir}credits-dialog.png` });
    await assertAccessible(page, 'the credits dialog');
    const openedBefore = await page.evaluate(() => window.__corvaneShim.callsOf('plugin:opener|open_url').length);
    await dialog.getByRole('button', { name: '$10 1,200 credits' }).click();
    await dialog.getByText('Finish paying in your browser. This updates by itself once the payment goes through.').waitFor(WAIT);
    const opened = await page.evaluate(() => window.__corvaneShim.callsOf('plugin:opener|open_url').map((c) => c.args.url));
    assert.deepEqual(opened.slice(openedBefore), ['https://checkout.example.invalid/pay']);
    const checkout = (await cloud.state()).requests.filter((r) => r.path === '/v1/billing/checkout').at(-1);
    assert.equal(JSON.parse(checkout.body).pack_id, 'pack_big');
    await page.screenshot({ path: `${screenshotDir}credits-waiting.png` });
    await page.getByText('Payment received: 1,200 credits added.').waitFor({ timeout: 20_000 });
    await dialog.waitFor({ state: 'detached', timeout: 5_000 });
    const asked = (await cloud.state()).requests.filter((r) => r.path.startsWith('/v1/billing/orders/'));
    assert.equal(asked.length, 2, 'asked every 4 s until paid');
    await until(async () => Number((await sidebarUnits()).replace(/,/g, '')) === unitsBefore + 1200, "the balance with the order's credits");
  });

  await step('a checkout that answers "paid" closes the dialog without opening the browser', async () => {
    await cloud.config({ checkoutStatus: 'paid' });
    await dismissToasts(page);
    const unitsBefore = Number((await sidebarUnits()).replace(/,/g, ''));
    const openedBefore = await page.evaluate(() => window.__corvaneShim.callsOf('plugin:opener|open_url').length);
    const ordersBefore = (await cloud.state()).requests.filter((r) => r.path.startsWith('/v1/billing/orders/')).length;
    await page.getByRole('button', { name: 'Buy credits' }).first().click();
    const dialog = page.getByRole('dialog', { name: 'Credits' });
    await dialog.getByRole('button', { name: '$4.99 500 credits' }).click();
    await dialog.waitFor({ state: 'detached', timeout: 5_000 });
    await until(async () => Number((await sidebarUnits()).replace(/,/g, '')) === unitsBefore + 500, "the balance with the pack's credits");
    assert.equal(await page.evaluate(() => window.__corvaneShim.callsOf('plugin:opener|open_url').length), openedBefore, 'no checkout page');
    assert.equal((await cloud.state()).requests.filter((r) => r.path.startsWith('/v1/billing/orders/')).length, ordersBefore, 'no order to wait for');
    await cloud.config({ checkoutStatus: 'pending' });
  });

  await step('a promo code is redeemed', async () => {
    await page.getByRole('button', { name: 'Buy credits' }).first().click();
    const dialog = page.getByRole('dialog', { name: 'Credits' });
    await dialog.getByRole('heading', { name: 'Redeem a promo code' }).waitFor(WAIT);
    const field = dialog.getByRole('textbox', { name: 'Promo code' });
    await field.fill('NOPE');
    await dialog.getByRole('button', { name: 'Redeem' }).click();
    await page.getByText("There's no promo code like that. Check it and try again.").waitFor(WAIT);
    await field.fill('WELCOME');
    await field.press('Enter');
    await page.getByText('Promo code added: 100 credits.').waitFor(WAIT);
    assert.equal(await field.inputValue(), '');
    const promos = (await cloud.state()).requests.filter((r) => r.path === '/v1/billing/promo').map((r) => JSON.parse(r.body).code);
    assert.deepEqual(promos, ['NOPE', 'WELCOME']);
    await dialog.getByRole('button', { name: 'Payment history' }).click();
    await dialog.getByText('No payments yet.').waitFor(WAIT);
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached', timeout: 5_000 });
  });

  await step('each settings page opens', async () => {
    await dismissToasts(page);
    await page
      .getByRole('button', { name: /^Settings/ })
      .first()
      .click();
    const dialog = page.getByRole('dialog', { name: 'Settings' });
    await dialog.getByRole('heading', { name: 'Appearance' }).waitFor(WAIT);
    const pressed = await dialog.locator('.settings-theme[aria-pressed="true"]').allTextContents();
    assert.equal(pressed.length, 1);
    await settled(page);
    await page.screenshot({ path: `${screenshotDir}settings-general.png` });
    await assertAccessible(page, 'the settings: General');
    await dialog.getByRole('tab', { name: 'Account' }).click();
    await dialog.getByText('Signed in with Roblox').waitFor(WAIT);
    await dialog.getByText('Using Corvane since').waitFor(WAIT);
    await dialog.getByRole('button', { name: 'Sign out' }).waitFor(WAIT);
    await settled(page);
    await page.screenshot({ path: `${screenshotDir}settings-account.png` });
    await assertAccessible(page, 'the settings: Account');
    await dialog.getByRole('tab', { name: 'About' }).click();
    await dialog.getByRole('heading', { name: 'Community & Support' }).waitFor(WAIT);
    await until(async () => (await dialog.locator('.settings-version dd').textContent()) === version, 'the version');
    await page.screenshot({ path: `${screenshotDir}settings-about.png` });
    await assertAccessible(page, 'the settings: About');
    // The report entry closes the settings and opens the report without an excerpt.
    await dialog.getByRole('button', { name: 'Report AI content' }).click();
    const report = page.getByRole('dialog', { name: 'Report AI content' });
    await report.waitFor(WAIT);
    assert.equal(await page.getByRole('dialog', { name: 'Settings' }).count(), 0);
    assert.equal(await report.locator('blockquote').count(), 0);
    await assertAccessible(page, 'the report dialog');
    await report.getByRole('button', { name: 'Cancel' }).click();
    await report.waitFor({ state: 'detached', timeout: 5_000 });
  });

  await step('a new conversation shows the welcome screen; a starter fills in the message', async () => {
    await page.getByRole('button', { name: /^New conversation/ }).click();
    await page.getByRole('heading', { name: 'What will you build?' }).waitFor(WAIT);
    await page.getByText('Getting started').waitFor(WAIT);
    await dismissToasts(page);
    await page.setViewportSize({ width: 1280, height: 1000 });
    await settled(page);
    await page.screenshot({ path: `${screenshotDir}welcome-screen.png` });
    await assertAccessible(page, 'the welcome screen');
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.getByRole('button', { name: /^Fishing town island/ }).click();
    const box = page.getByRole('textbox', { name: 'Message' });
    await until(async () => (await box.inputValue()).startsWith('Build a big fishing town island to play'), 'the starter in the composer');
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Message');
    assert.equal(await page.getByText('Sending…').count(), 0);
  });

  return page;
}

// End-to-end checks of the layout, measured on the drawn boxes at 760, 1,000 and 1,280 px in
// both themes: the Studio chip's and the issue pill's labels keep one line inside their boxes,
// toasts leave the composer's controls free, the account page's uploads line takes its row with
// the button under it, payment rows line up, starter cards keep their rows, and the settings
// dialog keeps one size on every page (screenshots under web/test-results/).
import assert from 'node:assert/strict';
import { screenshotDir, signedInWindow } from './controller-steps.mjs';
import { until, WAIT } from './waits.mjs';

const WIDTHS = [760, 1000, 1280];
const THEMES = ['light', 'dark'];
const HARBOUR = { id: 'place-1', name: 'Harbour Obby (placeId: 12345)' };
const KEEP = { id: 'place-2', name: 'Castle Keep (placeId: 777)' };

const settled = (page) =>
  page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getTiming().iterations === Infinity));

/** Runs `check` at every width in both themes; the theme is put back afterwards. */
async function acrossLayouts(page, check) {
  const theme = await page.evaluate(() => document.documentElement.dataset.theme);
  try {
    for (const width of WIDTHS) {
      await page.setViewportSize({ width, height: 800 });
      await page.waitForFunction((w) => window.innerWidth === w, width);
      for (const t of THEMES) {
        await page.evaluate((name) => {
          document.documentElement.dataset.theme = name;
        }, t);
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        await check({ width, theme: t, at: `${width} px, ${t}` });
      }
    }
  } finally {
    await page.evaluate((name) => {
      document.documentElement.dataset.theme = name;
    }, theme);
    await page.setViewportSize({ width: 1280, height: 800 });
  }
}

/**
 * Measures in the page: `fn` runs there with `arg`, and finds the helpers in `window.__layout`:
 * `q` (querySelector that must find), `box` (an element's bounding box), `lines` (how many line
 * boxes its text takes) and `textBox` (the box of its text alone).
 */
async function measure(page, fn, arg) {
  await page.evaluate(() => {
    const q = (selector, root = document) => {
      const found = root.querySelector(selector);
      if (!found) throw new Error(`nothing matches ${selector}`);
      return found;
    };
    const plain = (r) => ({ left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height });
    const box = (el) => plain(el.getBoundingClientRect());
    const rangeOf = (el) => {
      const range = document.createRange();
      range.selectNodeContents(el);
      return range;
    };
    const lines = (el) => {
      const tops = new Set();
      for (const rect of rangeOf(el).getClientRects()) if (rect.width > 0) tops.add(Math.round(rect.top));
      return tops.size;
    };
    const textBox = (el) => plain(rangeOf(el).getBoundingClientRect());
    window.__layout = { q, box, lines, textBox };
  });
  return page.evaluate(fn, arg);
}

const inside = (inner, outer, slack = 0.5) =>
  inner.left >= outer.left - slack && inner.right <= outer.right + slack && inner.top >= outer.top - slack && inner.bottom <= outer.bottom + slack;
const overlaps = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5 && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5;

/** Closes every dialog still open (a failed check leaves its dialog behind). */
async function closeDialogs(page) {
  for (let i = 0; i < 3 && (await page.locator('.modal').count()); i += 1) {
    await page.keyboard.press('Escape');
    await page
      .locator('.modal')
      .first()
      .waitFor({ state: 'detached', timeout: 5_000 })
      .catch(() => {});
  }
}

/** Runs `fn`, then closes the dialogs it left open, whether it passed or failed. */
async function withDialogsClosed(page, fn) {
  try {
    await fn();
  } finally {
    await closeDialogs(page);
  }
}

/** The chip's label takes one line inside the chip, and the chip stands inside the top bar. */
async function chipKeepsOneLine(page, label) {
  await acrossLayouts(page, async ({ at }) => {
    const m = await measure(
      page,
      (wanted) => {
        const { q, box, lines } = window.__layout;
        const chip = q('.studio-chip');
        const text = [...chip.querySelectorAll('span')].find((span) => span.textContent === wanted);
        return text ? { lines: lines(text), label: box(text), chip: box(chip), bar: box(q('.topbar')) } : null;
      },
      label,
    );
    assert.ok(m, `the chip reads "${label}" at ${at}`);
    assert.equal(m.lines, 1, `"${label}" keeps one line at ${at}`);
    assert.ok(inside(m.label, m.chip), `"${label}" stays inside its chip at ${at}`);
    assert.ok(m.chip.height <= 30.5, `the chip stays 30 px high at ${at}`);
    assert.ok(inside(m.chip, m.bar), `the chip stays inside the top bar at ${at}`);
  });
}

/** Runs the layout checks on a signed-in `page`; gives the page open at the end. */
export async function layoutSteps({ page, launch, cloud, step, desktopStudio }) {
  await cloud.clearInjections();
  // The conversation built in Castle Keep, with a reply in its thread.
  const harbourId = await page.locator('[data-conversation]', { hasText: 'Snowy_harbour' }).getAttribute('data-conversation');
  assert.ok(harbourId, 'the harbour conversation is listed');
  const relaunch = async (studio) => {
    Object.assign(desktopStudio, { listDelayMs: 0, accountText: null }, studio);
    await page.close();
    page = await launch();
    await signedInWindow(page);
  };

  // A conversation whose long title crowds the top bar.
  const { session: crowded } = await cloud.conversation({
    name: 'fishing town island with wooden docks, moored boats, a fish market and a lighthouse on the point',
  });
  await cloud.feed(crowded.id, [
    { kind: 'user', text: 'Build a fishing town island' },
    { kind: 'text', text: 'The island has a **harbour town** with docks and a lighthouse.' },
    { kind: 'done' },
  ]);
  const openCrowded = async () => {
    await page.locator(`[data-conversation="${crowded.id}"]`).click();
    await page.getByText('harbour town', { exact: true }).waitFor(WAIT);
  };
  const lookAgain = async (places, label) => {
    await page.evaluate((list) => {
      window.__corvaneShim.studio.places = list;
    }, places);
    await page.locator('.studio-chip').click();
    await page.getByRole('dialog', { name: 'Roblox Studio' }).getByRole('button', { name: 'Look again' }).click();
    await page.locator('.studio-chip', { hasText: label }).waitFor(WAIT);
  };
  const topBarShot = async (name, width, theme) => {
    const was = await page.evaluate(() => document.documentElement.dataset.theme);
    await page.setViewportSize({ width, height: 800 });
    if (theme) await page.evaluate((t) => (document.documentElement.dataset.theme = t), theme);
    await settled(page);
    await page.screenshot({ path: `${screenshotDir}${name}`, clip: { x: 0, y: 0, width, height: 60 } });
    await page.evaluate((t) => (document.documentElement.dataset.theme = t), was);
    await page.setViewportSize({ width: 1280, height: 800 });
  };

  await step('every label of the Studio chip keeps one line inside the chip beside a long title', async () => {
    // While the first listing runs.
    await relaunch({ places: [HARBOUR, KEEP], listDelayMs: 8_000 });
    await page.locator(`[data-conversation="${crowded.id}"]`).click();
    await page.locator('.studio-chip', { hasText: 'Looking for Studio…' }).waitFor(WAIT);
    await chipKeepsOneLine(page, 'Looking for Studio…');
    await topBarShot('layout-chip-looking-760.png', 760);
    await page.getByText('harbour town', { exact: true }).waitFor(WAIT);
    // Two places listed, none chosen for this conversation; then none listed.
    await page.locator('.studio-chip', { hasText: 'Choose a Studio place' }).waitFor(WAIT);
    await chipKeepsOneLine(page, 'Choose a Studio place');
    await lookAgain([], 'Connect Studio');
    await page.keyboard.press('Escape');
    await chipKeepsOneLine(page, 'Connect Studio');
    await topBarShot('layout-chip-connect-1000-light.png', 1000, 'light');
    // Building in Castle Keep; then Castle Keep is no longer open.
    await lookAgain([HARBOUR, KEEP], 'Choose a Studio place');
    await page
      .getByRole('dialog', { name: 'Roblox Studio' })
      .getByRole('button', { name: /Castle Keep/ })
      .click();
    await page.locator('.studio-chip', { hasText: 'Studio · Castle Keep' }).waitFor(WAIT);
    await chipKeepsOneLine(page, 'Studio · Castle Keep');
    await relaunch({ places: [] });
    await openCrowded();
    await page.locator('.studio-chip', { hasText: 'Studio disconnected' }).waitFor(WAIT);
    await chipKeepsOneLine(page, 'Studio disconnected');
    await topBarShot('layout-chip-disconnected-760.png', 760);
  });

  await step('the issue pill "Studio signed into @other_dev" keeps one line inside the top bar', async () => {
    // Studio is signed into another Roblox account than the one the window signed in with.
    await relaunch({ places: [HARBOUR, KEEP], accountText: '4242\tother_dev' });
    await openCrowded();
    await page.locator('.studio-chip', { hasText: 'Studio · Castle Keep · @other_dev' }).waitFor(WAIT);
    const pill = page.locator('.issue-pill', { hasText: 'Studio signed into @other_dev' });
    await pill.waitFor(WAIT);
    await acrossLayouts(page, async ({ at }) => {
      const m = await measure(page, () => {
        const { q, box, lines } = window.__layout;
        const pill = q('.issue-pill');
        const label = [...pill.querySelectorAll('span')].find((span) => span.textContent === 'Studio signed into @other_dev');
        return {
          lines: lines(label),
          label: box(label),
          pill: box(pill),
          bar: box(q('.topbar')),
          chip: box(q('.studio-chip')),
          title: box(q('.topbar-title')),
        };
      });
      assert.equal(m.lines, 1, `the pill's label keeps one line at ${at}`);
      assert.ok(inside(m.label, m.pill), `the pill's label stays inside the pill at ${at}`);
      assert.ok(m.pill.height <= 26.5, `the pill stays 26 px high at ${at}`);
      assert.ok(inside(m.pill, m.bar), `the pill stays inside the top bar at ${at}`);
      assert.ok(!overlaps(m.pill, m.chip) && !overlaps(m.pill, m.title), `the pill leaves the title and the chip alone at ${at}`);
    });
    await chipKeepsOneLine(page, 'Studio · Castle Keep · @other_dev');
    await topBarShot('layout-issue-pill-1000.png', 1000);
    await topBarShot('layout-issue-pill-760-light.png', 760, 'light');
  });

  await step('error toasts leave the composer and its Send button free', async () => {
    // Each manual login check while Studio is signed into another account is an error toast.
    const pill = page.locator('.issue-pill');
    await pill.click();
    const check = page.getByRole('button', { name: 'Check Studio login' });
    for (let i = 0; i < 3; i += 1) {
      await check.click();
      await until(async () => (await page.locator('.toast-error').count()) === i + 1, `toast ${i + 1}`);
      await check.waitFor(WAIT);
    }
    await page.keyboard.press('Escape');
    await acrossLayouts(page, async ({ at }) => {
      await settled(page);
      const m = await measure(page, () => {
        const { q, box } = window.__layout;
        const send = q('.composer .composer-send');
        const b = box(send);
        const hit = document.elementFromPoint(b.left + b.width / 2, b.top + b.height / 2);
        return {
          toasts: [...document.querySelectorAll('.toast')].map(box),
          composer: box(q('.composer')),
          bar: box(q('.topbar')),
          send: send.contains(hit),
        };
      });
      assert.equal(m.toasts.length, 3, at);
      for (const toast of m.toasts) {
        assert.ok(!overlaps(toast, m.composer), `a toast stays off the composer at ${at}`);
        assert.ok(toast.top >= m.bar.bottom, `a toast stays under the top bar at ${at}`);
      }
      assert.ok(m.send, `the Send button takes a click at ${at}`);
    });
    await page.setViewportSize({ width: 760, height: 800 });
    await settled(page);
    await page.screenshot({ path: `${screenshotDir}layout-toasts-760.png` });
    await page.setViewportSize({ width: 1280, height: 800 });
    const dismiss = page.locator('.toast').getByRole('button', { name: 'Dismiss' });
    while (await dismiss.count()) await dismiss.first().click();
  });

  await step('the account page gives the missing permission its line and its button a place of their own', () =>
    withDialogsClosed(page, async () => {
      await cloud.inject({
        method: 'GET',
        path: '/v1/me/profile',
        status: 200,
        times: 100,
        body: { profile: { display_name: 'E2E Builder', username: 'e2e_builder', roblox_uploads: false, roblox_user_id: '9000001' } },
      });
      await page
        .getByRole('button', { name: /^Settings/ })
        .first()
        .click();
      const dialog = page.getByRole('dialog', { name: 'Settings' });
      await dialog.getByRole('tab', { name: 'Account' }).click();
      await dialog.getByRole('button', { name: 'Redo sign-in' }).waitFor(WAIT);
      await acrossLayouts(page, async ({ at }) => {
        const m = await measure(page, () => {
          const { q, box, lines } = window.__layout;
          const fact = q('.account-uploads');
          const text = q('span', fact);
          return { text: box(text), lines: lines(text), handle: box(q('b', text)), button: box(q('.btn', fact)), fact: box(fact) };
        });
        assert.ok(m.text.width >= 170, `the line gets ${Math.round(m.text.width)} px at ${at}`);
        assert.ok(m.lines <= 5, `the line takes ${m.lines} lines at ${at}`);
        assert.ok(!overlaps(m.handle, m.button) && !overlaps(m.text, m.button), `the handle and the text stay clear of the button at ${at}`);
        assert.ok(m.button.top >= m.text.bottom - 0.5, `the button stands under the line at ${at}`);
        assert.ok(inside(m.text, m.fact) && inside(m.button, m.fact), `both stay inside the fact at ${at}`);
      });
      await page.setViewportSize({ width: 1000, height: 800 });
      await settled(page);
      await page.screenshot({ path: `${screenshotDir}layout-account-1000.png` });
      await page.setViewportSize({ width: 1280, height: 800 });
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached', timeout: 5_000 });
    }),
  );

  await step('the settings dialog keeps one size on every page', () =>
    withDialogsClosed(page, async () => {
      await page
        .getByRole('button', { name: /^Settings/ })
        .first()
        .click();
      const dialog = page.getByRole('dialog', { name: 'Settings' });
      await dialog.getByRole('heading', { name: 'Appearance' }).waitFor(WAIT);
      await acrossLayouts(page, async ({ at }) => {
        const boxes = {};
        for (const [tab, shown] of [
          ['General', 'Appearance'],
          ['Account', 'Sign out'],
          ['About', 'Community & Support'],
        ]) {
          await dialog.getByRole('tab', { name: tab }).click();
          await dialog.getByText(shown, { exact: true }).first().waitFor(WAIT);
          await settled(page);
          boxes[tab] = await dialog.boundingBox();
        }
        for (const tab of ['Account', 'About']) {
          for (const side of ['x', 'y', 'width', 'height']) {
            assert.ok(
              Math.abs(boxes[tab][side] - boxes.General[side]) < 0.5,
              `the dialog's ${side} on ${tab} is ${boxes[tab][side]}, on General ${boxes.General[side]}, at ${at}`,
            );
          }
        }
      });
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached', timeout: 5_000 });
    }),
  );

  await step('payment history rows line up in columns', () =>
    withDialogsClosed(page, async () => {
      const now = Math.floor(Date.now() / 1000);
      await cloud.config({
        payments: [
          { id: 'pay-1', credit_units: 500, paid_at: now - 86_400, currency: 'USD', amount_minor: 499, reversed_units: 0 },
          { id: 'pay-2', credit_units: 12_000, paid_at: now - 40 * 86_400, currency: 'EUR', amount_minor: 10_000, reversed_units: 2_500 },
          { id: 'pay-3', credit_units: 5, paid_at: now - 400 * 86_400, currency: 'JPY', amount_minor: 120, reversed_units: 0 },
        ],
      });
      await page.getByRole('button', { name: 'Buy credits' }).first().click();
      const dialog = page.getByRole('dialog', { name: 'Credits' });
      await dialog.getByRole('button', { name: 'Payment history' }).click();
      await until(async () => (await dialog.locator('.payment').count()) === 3, 'the three payments');
      await acrossLayouts(page, async ({ at }) => {
        const columns = await measure(page, () => {
          const { box } = window.__layout;
          const rows = [...document.querySelectorAll('.payment')];
          return ['.payment-units', '.payment-date', '.payment-amount', '.payment-state'].map((cell) => rows.map((row) => box(row.querySelector(cell)).left));
        });
        for (const [i, lefts] of columns.entries()) {
          assert.ok(Math.max(...lefts) - Math.min(...lefts) < 0.5, `column ${i + 1} starts at ${lefts.map(Math.round).join(', ')} at ${at}`);
        }
      });
      await dialog.locator('.payments-list').scrollIntoViewIfNeeded();
      await settled(page);
      await page.screenshot({ path: `${screenshotDir}layout-payments-1280.png` });
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached', timeout: 5_000 });
      await cloud.config({ payments: [] });
    }),
  );

  await step('starter cards side by side keep their title and description at the same heights', async () => {
    await page.getByRole('button', { name: /^New conversation/ }).click();
    await page.getByRole('heading', { name: 'What will you build?' }).waitFor(WAIT);
    await acrossLayouts(page, async ({ at }) => {
      const cards = await measure(page, () => {
        const { box, lines, textBox } = window.__layout;
        return [...document.querySelectorAll('.starter')].map((card) => {
          const title = card.querySelector('.starter-title');
          // The height of the title's own line boxes, were it not stretched.
          const lineHeight = parseFloat(getComputedStyle(title).lineHeight) || textBox(title).height * 1.25;
          return { card: box(card), title: box(title), natural: lines(title) * lineHeight, description: box(card.querySelector('.starter-description')) };
        });
      });
      assert.equal(cards.length, 4, at);
      for (const c of cards) {
        assert.ok(c.title.height <= c.natural + 0.5, `a title box of ${c.title.height} px holds ${c.natural} px of lines at ${at}`);
      }
      const rows = new Map();
      for (const c of cards) rows.set(Math.round(c.card.top), [...(rows.get(Math.round(c.card.top)) ?? []), c]);
      for (const row of rows.values()) {
        const offsets = row.map((c) => c.description.top - c.card.top);
        assert.ok(Math.max(...offsets) - Math.min(...offsets) < 0.5, `descriptions start ${offsets.map(Math.round).join(', ')} px into their cards at ${at}`);
      }
    });
    await page.setViewportSize({ width: 1000, height: 900 });
    await settled(page);
    await page.screenshot({ path: `${screenshotDir}layout-starters-1000.png` });
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.locator(`[data-conversation="${harbourId}"]`).click();
    await page.getByText(', with a lamp by the door.').waitFor(WAIT);
  });

  return page;
}

// End-to-end steps while the service misbehaves: a send that is never answered, a send held
// across a sign-out and another user's sign-in, and feed events of the wrong types, opening and
// live, then a launch after them. They start signed out and end signed out.
import assert from 'node:assert/strict';
import { signedInWindow } from './controller-steps.mjs';
import { until, WAIT } from './waits.mjs';

const DEEP_LINK_EVENT = 'deep-link://new-url';
const PLACE = { id: 'place-1', name: 'Harbour Obby (placeId: 12345)' };
const NOT_DELIVERED = 'The message could not be delivered. The Corvane service did not answer in time.';

/** The whole Roblox sign-in through the deep link, as `user`. */
async function signInAs(page, cloud, user) {
  const count = await page.evaluate(() => window.__corvaneShim.callsOf('plugin:opener|open_url').length);
  await page.getByRole('button', { name: 'Sign in with Roblox' }).click();
  await page.waitForFunction((n) => window.__corvaneShim.callsOf('plugin:opener|open_url').length > n, count, WAIT);
  const opened = await page.evaluate(() => window.__corvaneShim.callsOf('plugin:opener|open_url').at(-1).args.url);
  const { callback } = await cloud.authorize({ state: new URL(opened).searchParams.get('state'), user });
  await page.evaluate(([event, url]) => window.__corvaneShim.emit(event, [url]), [DEEP_LINK_EVENT, callback]);
  await signedInWindow(page);
}

async function signOutOf(page) {
  await page
    .getByRole('button', { name: /^Settings/ })
    .first()
    .click();
  await page.getByRole('tab', { name: 'Account' }).click();
  await page.getByRole('button', { name: 'Sign out' }).click();
  await page.getByRole('button', { name: 'Sign in with Roblox' }).waitFor(WAIT);
}

/** A conversation only `owner` lists, bound on this device to the place. */
async function ownConversation(cloud, owner, name, deviceId) {
  const { session } = await cloud.conversation({ name, owner, updated_at: Math.floor(Date.now() / 1000) + 60 });
  await cloud.target(session.id, { studio_id: PLACE.id, studio_name: PLACE.name, device: deviceId });
  return session.id;
}

async function openIt(page, id) {
  await page.locator(`[data-conversation="${id}"]`).click();
  await page.locator('.studio-chip', { hasText: 'Studio · Harbour Obby' }).waitFor(WAIT);
  await until(() => page.getByRole('textbox', { name: 'Message' }).isEnabled(), 'the composer');
}

const crashScreen = (page) => page.getByRole('heading', { name: 'Corvane hit a problem' });

/** Runs the steps on a signed-out `page`; gives the page open at the end, signed out. */
export async function misbehavingSteps({ page, launch, cloud, step, disk, desktopStudio }) {
  desktopStudio.places = [PLACE];
  const anna = { username: 'anna', user_id: 'u-anna' };
  const ben = { username: 'ben', user_id: 'u-ben' };
  let annasPier;

  await step('a send that is never answered ends in its error, with the text back in the composer', async () => {
    annasPier = await ownConversation(cloud, anna.user_id, 'anna pier', disk().deviceId);
    await signInAs(page, cloud, anna);
    await openIt(page, annasPier);
    await cloud.inject({ method: 'POST', path: `/v1/sessions/${annasPier}/messages`, hang: true });
    const box = page.getByRole('textbox', { name: 'Message' });
    await box.fill('Build a pier');
    await box.press('Enter');
    await page.getByRole('button', { name: 'Stop' }).waitFor(WAIT);
    assert.equal(await box.inputValue(), '');
    await page.getByText(NOT_DELIVERED).waitFor({ timeout: 60_000 });
    assert.equal(await box.inputValue(), 'Build a pier');
    await page.getByRole('button', { name: 'Send' }).waitFor(WAIT);
    await box.fill('');
  });

  await step('a send held across a sign-out: nothing of it reaches the next account', async () => {
    await cloud.inject({ method: 'POST', path: `/v1/sessions/${annasPier}/messages`, gate: 'anna-held', status: 200, body: { job: { id: 'job-anna' } } });
    const box = page.getByRole('textbox', { name: 'Message' });
    await box.fill('Anna’s secret plan');
    await box.press('Enter');
    await until(async () => (await cloud.held('anna-held')) === 1, 'the send held');
    await signOutOf(page);
    await signInAs(page, cloud, ben);
    await cloud.release('anna-held');
    // Long enough for the held answer to come back and be dropped.
    await until(async () => (await cloud.held('anna-held')) === 0, 'the send answered');
    await page.waitForTimeout(1_000);
    assert.equal(await page.getByText('Anna’s secret plan').count(), 0);
    assert.equal(await page.getByRole('textbox', { name: 'Message' }).inputValue(), '');
    assert.equal(await page.getByRole('button', { name: 'Stop' }).count(), 0);
    assert.equal(await page.getByText('Working…').count(), 0);
    assert.equal(await page.locator('.toast').count(), 0);
    assert.equal(await page.locator(`[data-conversation="${annasPier}"]`).count(), 0, 'Anna’s conversation is not listed for Ben');
    assert.ok(!(await page.evaluate(() => JSON.stringify({ ...localStorage }))).includes('draft:new'), 'no draft kept under "new"');
  });

  await step('feed events of the wrong types: the window stays up, and a launch after them opens', async () => {
    const bensHarbour = await ownConversation(cloud, ben.user_id, 'ben harbour', disk().deviceId);
    await cloud.feed(bensHarbour, [
      { kind: 'project', project: { name: 'harbour', status: 7 } },
      { kind: 'user', text: 'Add the quay', attachments: [null] },
      { kind: 'text', text: 'The quay is in.' },
      { kind: 'done' },
    ]);
    // A launch, so that the desktop side starts from the disk with Ben's token.
    await page.close();
    page = await launch();
    await signedInWindow(page);
    await page.locator(`[data-conversation="${bensHarbour}"]`).click();
    await page.getByText('The quay is in.').waitFor(WAIT);
    await cloud.feed(bensHarbour, [
      { kind: 'project', project: { name: 5, status: ['done'] } },
      { kind: 'user', text: 'And a crane', attachments: [null, 7, { name: null }] },
      { kind: 'text', text: 'The crane stands.' },
    ]);
    await page.getByText('The crane stands.').waitFor(WAIT);
    assert.equal(await crashScreen(page).count(), 0);
    assert.equal(await page.getByText('Connecting…').count(), 0);
    assert.equal(await page.evaluate(() => localStorage.getItem('sid')), bensHarbour);
    await page.close();
    page = await launch();
    await signedInWindow(page);
    await page.getByText('The crane stands.').waitFor(WAIT);
    assert.equal(await crashScreen(page).count(), 0);
    await signOutOf(page);
  });

  return page;
}

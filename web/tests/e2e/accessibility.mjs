// The accessibility check of one screen: axe-core's WCAG 2.1 A and AA rules, run on the page as
// it stands in each of the two palettes. A violation fails the run with its rule and the
// selectors of the elements it found.
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';

const axeSource = await readFile(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];
const THEMES = ['dark', 'light'];

/** Waits until no finite animation or transition runs, so colours are the settled ones. */
const settled = (page) =>
  page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getTiming().iterations === Infinity));

/**
 * Loads axe into the page once per document. The source goes through the debugging protocol,
 * which the page's content-security policy does not govern: an added <script> would be refused.
 */
async function loadAxe(page) {
  if (await page.evaluate(() => typeof window.axe?.run === 'function')) return;
  await page.evaluate(`${axeSource}\n;undefined`);
}

/** One violation as lines: the rule, what it asks, then each element's selector. */
function describe({ id, impact, help, nodes }) {
  return [`${id} (${impact}): ${help}`, ...nodes.map((node) => `    ${node.target.join(' >> ')}: ${node.summary}`)];
}

async function violationsNow(page) {
  await settled(page);
  return page.evaluate(async (tags) => {
    const result = await window.axe.run(document, { runOnly: { type: 'tag', values: tags }, resultTypes: ['violations'] });
    return result.violations.map(({ id, impact, help, nodes }) => ({
      id,
      impact,
      help,
      nodes: nodes.map(({ target, failureSummary }) => ({
        target: target.map(String),
        summary: (failureSummary ?? '')
          .replace(/^Fix (any|all) of the following:/, '')
          .replace(/\s+/g, ' ')
          .trim(),
      })),
    }));
  }, TAGS);
}

/**
 * Checks the screen `page` shows, named `screen` in the failure, in its own palette and then in
 * the other one (the page's theme comes back afterwards).
 */
export async function assertAccessible(page, screen) {
  await loadAxe(page);
  const own = (await page.evaluate(() => document.documentElement.getAttribute('data-theme'))) ?? 'dark';
  const found = [];
  try {
    for (const theme of [own, ...THEMES.filter((t) => t !== own)]) {
      await page.evaluate((t) => document.documentElement.setAttribute('data-theme', t), theme);
      for (const violation of await violationsNow(page)) found.push(`[${theme}] ${describe(violation).join('\n')}`);
    }
  } finally {
    await page.evaluate((t) => document.documentElement.setAttribute('data-theme', t), own);
    await settled(page);
  }
  if (found.length) throw new Error(`accessibility of ${screen}:\n${found.join('\n')}`);
}

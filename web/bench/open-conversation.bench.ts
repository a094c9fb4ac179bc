// Opening a conversation of 500 and of 5,000 feed events: the opening's reduction, the thread
// blocks and the first drawing of the thread, in happy-dom and in Chromium (where the drawing
// includes the engine's layout). Goal: 5,000 in at most 12 times the time of 500.
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { afterAll, bench, describe } from 'vitest';
import { feedEvents } from './fixtures';
import { feedApi, openAndDraw } from './opening';

const container = document.createElement('div');
document.body.append(container);

const small = feedApi(feedEvents(500));
const large = feedApi(feedEvents(5_000));
const options = { time: 4000, warmupTime: 1000 };

describe('opening a conversation, in happy-dom', () => {
  bench('500 feed events', () => openAndDraw(small, container, () => {}), options);
  bench('5,000 feed events', () => openAndDraw(large, container, () => {}), options);
});

// The same steps bundled for the browser and run in Debian's Chromium.
// happy-dom stands in for the global URL here, so the paths are made from the module's file name.
const benchDir = dirname(fileURLToPath(String(import.meta.url)));
const entry = join(benchDir, 'browser', 'open-conversation.entry.tsx');
const bundled = await build({
  configFile: false,
  logLevel: 'error',
  root: join(benchDir, '..'),
  define: { __CLOUD_ORIGIN__: JSON.stringify('http://127.0.0.1:9'), __APP_VERSION__: JSON.stringify('bench') },
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  build: {
    write: false,
    minify: true,
    lib: { entry, formats: ['iife'], name: 'openBench', fileName: 'open' },
    rolldownOptions: { output: { codeSplitting: false } },
  },
});
const output = (Array.isArray(bundled) ? bundled[0] : bundled) as { output: { type: string; code?: string; fileName: string }[] };
const script = output.output.find((o) => o.type === 'chunk')!.code!;
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium', headless: true, args: ['--no-sandbox'] });
const page = await browser.newPage();
await page.setContent('<!doctype html><html><body><div id="root"></div></body></html>');
await page.addScriptTag({ content: script });
afterAll(() => browser.close());

const inChromium = (count: number) => page.evaluate((n) => (globalThis as unknown as { openAndDraw: (n: number) => Promise<number> }).openAndDraw(n), count);

describe('opening a conversation, in Chromium', () => {
  bench('500 feed events', () => inChromium(500).then(() => {}), options);
  bench('5,000 feed events', () => inChromium(5_000).then(() => {}), options);
});

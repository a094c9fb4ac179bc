// Draws the sixteen style preview pictures and writes them as WebP to public/previews/ui_style/.
// Each picture is a small game screen in its style (title, menu, bar, item slot); the scenes are
// SVG built by tools/previews/scenes.mjs, rasterised and encoded by Chromium's canvas.
//
//   node tools/make-previews.mjs            all sixteen
//   node tools/make-previews.mjs punk rpg   only these
//
// The pictures are committed, so building the page needs neither Chromium nor these fonts
// (Debian's fonts-urw-base35 and fonts-dejavu). Each file is encoded at the best quality that
// keeps it within the size band the program's asset table expects.
import { mkdir, writeFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { scenes } from './previews/scenes.mjs';
import { H, W } from './previews/kit.mjs';

const MIN_BYTES = 20_000;
const MAX_BYTES = 42_000;
const QUALITIES = [0.99, 0.97, 0.95, 0.92, 0.9, 0.87, 0.84, 0.8, 0.76, 0.72, 0.68, 0.64, 0.6];

const wanted = process.argv.slice(2);
for (const name of wanted) if (!(name in scenes)) throw new Error(`no scene named ${name}`);
const names = wanted.length > 0 ? wanted : Object.keys(scenes);

const outDir = fileURLToPath(new URL('../public/previews/ui_style/', import.meta.url));
await mkdir(outDir, { recursive: true });
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium', args: ['--no-sandbox'] });
let failed = false;
try {
  const page = await browser.newPage();
  for (const name of names) {
    const encodings = await page.evaluate(
      async ({ source, width, height, qualities }) => {
        const image = new Image();
        image.src = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(source)}`;
        await image.decode();
        const canvas = document.createElement('canvas');
        canvas.width = width;
        canvas.height = height;
        const g = canvas.getContext('2d');
        g.drawImage(image, 0, 0, width, height);
        return qualities.map((q) => ({ q, data: canvas.toDataURL('image/webp', q).split(',')[1] }));
      },
      { source: scenes[name](), width: W, height: H, qualities: QUALITIES },
    );
    const sized = encodings.map(({ q, data }) => ({ q, bytes: Buffer.from(data, 'base64') }));
    const chosen = sized.find((e) => e.bytes.length <= MAX_BYTES);
    if (!chosen || chosen.bytes.length < MIN_BYTES) {
      const sizes = sized.map((e) => `${e.q}: ${e.bytes.length}`).join(', ');
      console.error(`${name}: no quality gives ${MIN_BYTES}-${MAX_BYTES} bytes (${sizes})`);
      failed = true;
      continue;
    }
    await writeFile(`${outDir}${name}.webp`, chosen.bytes);
    console.log(`${name}.webp  ${chosen.bytes.length} bytes  quality ${chosen.q}`);
  }
} finally {
  await browser.close();
}
if (failed) process.exitCode = 1;

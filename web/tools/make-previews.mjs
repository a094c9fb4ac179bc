// Draws the sixteen style preview pictures (WebP) in Chromium's canvas and writes them to
// public/previews/ui_style/. Run again after changing a palette: node tools/make-previews.mjs
import { mkdir, writeFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const styles = {
  anime: ['#ff8fb1', '#7a5cff', '#fff4f8'],
  crt_phosphor: ['#031a07', '#1fff6a', '#0b3d14'],
  editorial_crpg: ['#2b1d12', '#c9a45c', '#f1e4c8'],
  fashion: ['#111111', '#e8d8c8', '#b3123c'],
  industrial_metal: ['#2e3338', '#9aa3ab', '#f2a516'],
  modern_os: ['#f3f5f8', '#3b82f6', '#111827'],
  mystery: ['#0e0b1f', '#5b3f8c', '#d9c27a'],
  mythic_ink: ['#f2ead8', '#1c1c1c', '#8c1c13'],
  papercraft: ['#f7efe2', '#e07a5f', '#3d405b'],
  pixel_cozy: ['#2d1b3d', '#ffcc66', '#7ad9a0'],
  punk: ['#0a0a0a', '#ff2fa0', '#d7ff3a'],
  rpg: ['#1d2a44', '#c7a24b', '#e9e3d0'],
  sports: ['#0b3d2e', '#f5f5f5', '#ff5a1f'],
  stud: ['#d0302b', '#f2c200', '#1f5fbf'],
  stud_candy: ['#ffb3d9', '#8be0ff', '#fff27a'],
  tactical: ['#2f3a2a', '#8a9a5b', '#d6d2c4'],
};

const outDir = fileURLToPath(new URL('../public/previews/ui_style/', import.meta.url));
await mkdir(outDir, { recursive: true });
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium', args: ['--no-sandbox'] });
try {
  const page = await browser.newPage();
  for (const [name, [bg, main, accent]] of Object.entries(styles)) {
    const dataUrl = await page.evaluate(
      ({ name, bg, main, accent }) => {
        const canvas = document.createElement('canvas');
        canvas.width = 480;
        canvas.height = 270;
        const g = canvas.getContext('2d');
        const fill = g.createLinearGradient(0, 0, 480, 270);
        fill.addColorStop(0, bg);
        fill.addColorStop(1, main);
        g.fillStyle = fill;
        g.fillRect(0, 0, 480, 270);
        g.fillStyle = accent;
        g.globalAlpha = 0.85;
        g.fillRect(28, 28, 180, 34);
        g.fillRect(28, 208, 424, 34);
        g.globalAlpha = 0.35;
        for (let i = 0; i < 3; i += 1) g.fillRect(248 + i * 70, 80, 54, 100);
        g.globalAlpha = 1;
        g.fillStyle = bg;
        g.font = 'bold 20px sans-serif';
        g.fillText(name.replace(/_/g, ' '), 38, 52);
        return canvas.toDataURL('image/webp', 0.9);
      },
      { name, bg, main, accent },
    );
    await writeFile(`${outDir}${name}.webp`, Buffer.from(dataUrl.split(',')[1], 'base64'));
  }
} finally {
  await browser.close();
}

// @vitest-environment node
// The built page must have exactly the names and structure the program's asset table and
// content-security policy expect.
import { mkdtemp, readdir, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { build } from 'vite';

const webRoot = fileURLToPath(new URL('../../', import.meta.url));
const previews = [
  'anime',
  'crt_phosphor',
  'editorial_crpg',
  'fashion',
  'industrial_metal',
  'modern_os',
  'mystery',
  'mythic_ink',
  'papercraft',
  'pixel_cozy',
  'punk',
  'rpg',
  'sports',
  'stud',
  'stud_candy',
  'tactical',
];

let outDir: string;

async function filesUnder(dir: string): Promise<string[]> {
  const entries = await readdir(dir, { recursive: true, withFileTypes: true });
  return entries.filter((e) => e.isFile()).map((e) => `/${relative(outDir, join(e.parentPath, e.name))}`);
}

beforeAll(async () => {
  outDir = await mkdtemp(join(tmpdir(), 'corvane-build-'));
  process.env.CORVANE_CLOUD_ORIGIN = 'https://cloud.test.invalid';
  await build({ root: webRoot, mode: 'production', logLevel: 'silent', build: { outDir, emptyOutDir: true } });
}, 60_000);

afterAll(async () => {
  delete process.env.CORVANE_CLOUD_ORIGIN;
  await rm(outDir, { recursive: true, force: true });
});

describe('the built page', () => {
  test('is the nineteen assets with their fixed names', async () => {
    expect((await filesUnder(outDir)).sort()).toEqual(
      ['/index.html', '/assets/index-D3xpslw-.js', '/assets/index-B80Decei.css', ...previews.map((n) => `/previews/ui_style/${n}.webp`)].sort(),
    );
  });

  test('index.html loads the bundle and the sheet and holds no inline script or style', async () => {
    const html = await readFile(join(outDir, 'index.html'), 'utf8');
    expect(html).toMatch(/<html lang="en" data-theme="dark">/);
    expect(html).toContain('<meta charset="UTF-8" />');
    expect(html).toContain('<meta name="viewport" content="width=device-width, initial-scale=1.0" />');
    expect(html).toContain('<title>Corvane</title>');
    expect(html).toContain('<script type="module" crossorigin src="/assets/index-D3xpslw-.js"></script>');
    expect(html).toContain('<link rel="stylesheet" crossorigin href="/assets/index-B80Decei.css">');
    expect(html).toContain('<div id="root"></div>');
    expect(html.match(/<script/g)).toHaveLength(1);
    expect(html).not.toMatch(/<style|style=|nonce/);
  });

  test('the bundle carries the cloud origin of the build and the sheet has no outside references', async () => {
    const bundle = await readFile(join(outDir, 'assets/index-D3xpslw-.js'), 'utf8');
    expect(bundle).toContain('https://cloud.test.invalid');
    expect(bundle).not.toMatch(/\bimport\s*\(/);
    const sheet = await readFile(join(outDir, 'assets/index-B80Decei.css'), 'utf8');
    expect(sheet).not.toMatch(/url\(|@import|@font-face/);
  });

  test('the preview pictures are WebP pictures of the size the asset table expects', async () => {
    for (const name of previews) {
      const bytes = await readFile(join(outDir, `previews/ui_style/${name}.webp`));
      expect(bytes.subarray(0, 4).toString('latin1')).toBe('RIFF');
      expect(bytes.subarray(8, 12).toString('latin1')).toBe('WEBP');
      expect(bytes.length, name).toBeGreaterThanOrEqual(20_000);
      expect(bytes.length, name).toBeLessThanOrEqual(45_000);
    }
  });
});

import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// The cloud origin is one build setting of the program's configuration; tests point the page at
// the fake cloud through CORVANE_CLOUD_ORIGIN.
function cloudOrigin(): string {
  const fromEnv = process.env.CORVANE_CLOUD_ORIGIN;
  if (fromEnv) return fromEnv.replace(/\/+$/, '');
  const appJson = fileURLToPath(new URL('../config/app.json', import.meta.url));
  const config = JSON.parse(readFileSync(appJson, 'utf8')) as { cloudOrigin?: unknown };
  if (typeof config.cloudOrigin !== 'string' || !config.cloudOrigin) {
    throw new Error(`${appJson} has no cloudOrigin`);
  }
  return config.cloudOrigin.replace(/\/+$/, '');
}

const version = (JSON.parse(readFileSync(new URL('./package.json', import.meta.url), 'utf8')) as {
  version: string;
}).version;

// The program's asset table and content-security policy name the bundle and the sheet exactly.
const bundleName = 'assets/index-D3xpslw-.js';
const sheetName = 'assets/index-B80Decei.css';

export default defineConfig(({ mode }) => ({
  define: {
    // Under Vitest each test file points the page at its own fake cloud (tests/setup.ts sets the
    // global before the page's modules load), so the origin is not fixed at transform time there.
    ...(mode === 'test' ? {} : { __CLOUD_ORIGIN__: JSON.stringify(cloudOrigin()) }),
    __APP_VERSION__: JSON.stringify(version),
  },
  oxc: {
    jsx: { runtime: 'automatic', importSource: 'preact' },
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    modulePreload: false,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    rolldownOptions: {
      output: {
        entryFileNames: bundleName,
        chunkFileNames: bundleName,
        assetFileNames: (info) => (info.names.some((n) => n.endsWith('.css')) ? sheetName : 'assets/[name][extname]'),
        codeSplitting: false,
      },
    },
  },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.{ts,tsx}', 'tests/**/*.test.{ts,tsx}'],
    exclude: ['tests/e2e/**', 'node_modules/**'],
    setupFiles: ['tests/setup.ts'],
    restoreMocks: true,
    // happy-dom logs every refused request; the tests make many on purpose.
    onConsoleLog: (log) => !/^(GET|POST|OPTIONS) https?:\/\/\S+ \d{3}\b/.test(log),
  },
}));

import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// The program's configuration: the cloud origin and the version are written there once.
const appJson = fileURLToPath(new URL('../config/app.json', import.meta.url));
const appConfig = JSON.parse(readFileSync(appJson, 'utf8')) as { cloudOrigin?: unknown; version?: unknown };

// Tests point the page at the fake cloud through CORVANE_CLOUD_ORIGIN.
function cloudOrigin(): string {
  const fromEnv = process.env.CORVANE_CLOUD_ORIGIN;
  if (fromEnv) return fromEnv.replace(/\/+$/, '');
  if (typeof appConfig.cloudOrigin !== 'string' || !appConfig.cloudOrigin) {
    throw new Error(`${appJson} has no cloudOrigin`);
  }
  return appConfig.cloudOrigin.replace(/\/+$/, '');
}

if (typeof appConfig.version !== 'string' || !appConfig.version) throw new Error(`${appJson} has no version`);
const version = appConfig.version;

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

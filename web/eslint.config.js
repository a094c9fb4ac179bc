// The page's lint: the folder order of src/ kept by the import rules, and typescript-eslint's
// recommended checks. Style is Prettier's (.prettierrc.json), not a lint rule here.
// typescript-eslint parses with TypeScript 6's compiler API: the `typescript` package is an alias
// of @typescript/typescript6, as TypeScript 7 has no such API. The type check itself runs
// TypeScript 7 (`@typescript/native`, the `typecheck` script).
import { readdirSync } from 'node:fs';
import { defineConfig } from 'eslint/config';
import { createNodeResolver, importX } from 'eslint-plugin-import-x';
import tseslint from 'typescript-eslint';

// The entries of src/ from the bottom up. A module imports only from its own layer or the layers
// below it. At the bottom, `format/`, the page's constants and its local storage, then `ui/`:
// none of them knows of the service. Then the two clients, the desktop port and `cloud/`; then
// telemetry, the feed model and the Studio connector. The feature folders come in their own
// order: a feature may use one below it, never one above. `app/` composes them all, and a feature
// takes only types from it; what a feature's steps need of the window comes through the context
// (`ctx.host`). Every entry of src/ must have its place here.
const layers = [
  ['format', 'timings.ts', 'build-constants.ts', 'settings-storage.ts', 'env.d.ts', 'styles'],
  ['ui'],
  ['desktop'],
  ['cloud'],
  ['telemetry'],
  ['feed'],
  ['studio'],
  ['markdown'],
  ['feedback'],
  ['studio-panel'],
  ['conversation'],
  ['question'],
  ['welcome'],
  ['account'],
  ['credits'],
  ['signin'],
  ['app'],
  ['main.tsx'],
];
const features = ['markdown', 'feedback', 'studio-panel', 'conversation', 'question', 'welcome', 'account', 'credits', 'signin'];

// A folder or file of src/ that is in no layer would be free of every rule: name it above.
const unplaced = readdirSync(new URL('./src', import.meta.url)).filter((entry) => !layers.some((layer) => layer.includes(entry)));
if (unplaced.length > 0) throw new Error(`eslint.config.js: give src/${unplaced.join(', src/')} a place in the layers`);

const src = (entry) => `./src/${entry}`;

// One zone a layer: nothing of a layer above it. A feature's types from `app/` are let through
// here and checked by the rule below, which tells type imports apart.
const zones = layers.slice(0, -1).map((layer, index) => ({
  target: layer.map(src),
  from: layers
    .slice(index + 1)
    .flat()
    .filter((entry) => !(features.includes(layer[0]) && entry === 'app'))
    .map(src),
  message: `src/${layer[0]} sits below these folders: see the order in eslint.config.js.`,
}));

// The shell's raw invoke and listen are the desktop port's own: everything else goes through
// the port's typed operations.
zones.push({
  target: readdirSync(new URL('./src', import.meta.url))
    .filter((entry) => entry !== 'desktop')
    .map(src),
  from: [src('desktop/bridge.ts')],
  message: "The raw desktop bridge is the port's own: use the typed operations of src/desktop.",
});

export default defineConfig(
  { ignores: ['dist/', 'node_modules/', 'test-results/', 'playwright-report/'] },
  {
    files: ['**/*.{ts,tsx}'],
    extends: [tseslint.configs.recommended],
    plugins: { 'import-x': importX },
    settings: {
      'import-x/extensions': ['.ts', '.tsx', '.js', '.mjs'],
      'import-x/parsers': { '@typescript-eslint/parser': ['.ts', '.tsx'] },
      'import-x/resolver-next': [createNodeResolver({ extensions: ['.ts', '.tsx', '.js', '.mjs', '.json'] })],
    },
    rules: {
      'import-x/no-cycle': ['error', { includeTypes: true }],
      // A rest element leaves out what is destructured beside it.
      '@typescript-eslint/no-unused-vars': ['error', { ignoreRestSiblings: true }],
    },
  },
  {
    // Fakes and fixtures stand in for loosely typed peers.
    files: ['tests/**/*.{ts,tsx}', 'bench/**/*.{ts,tsx}'],
    rules: { '@typescript-eslint/no-explicit-any': 'off' },
  },
  {
    files: ['src/**/*.{ts,tsx}'],
    rules: {
      'import-x/no-restricted-paths': ['error', { zones }],
    },
  },
  {
    files: features.map((feature) => `src/${feature}/**/*.{ts,tsx}`),
    rules: {
      '@typescript-eslint/no-restricted-imports': [
        'error',
        {
          patterns: [
            {
              regex: '^(\\.\\./)+app(/|$)',
              allowTypeImports: true,
              message: 'A feature takes only types from app/ (import type); what it needs from above comes through the context.',
            },
          ],
        },
      ],
    },
  },
);

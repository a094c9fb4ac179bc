// @vitest-environment node
// The lint's folder order against probes written into src/: an import that runs against the
// order, a feature's value from app/, and a circle through type imports are refused; what the
// order allows passes. An import the resolver cannot follow would pass every rule unseen, so the
// refusals also show that the lint resolves the page's modules.
import { ESLint } from 'eslint';
import { fileURLToPath } from 'node:url';
import { describe, expect, test } from 'vitest';

const web = fileURLToPath(new URL('../../', import.meta.url));
const eslint = new ESLint({ cwd: web });

async function rulesBroken(file: string, code: string): Promise<string[]> {
  const [result] = await eslint.lintText(code, { filePath: `${web}${file}` });
  return (result?.messages ?? []).map((m) => m.ruleId ?? m.message);
}

describe('the folder order', () => {
  test.each([
    [
      'ui/ takes nothing from feed/',
      'src/ui/probe.ts',
      "import { statusTone } from '../feed/status';\nexport const tone = statusTone('done');\n",
      'import-x/no-restricted-paths',
    ],
    [
      'format/ takes nothing from cloud/',
      'src/format/probe.ts',
      "import type { Conversation } from '../cloud/api';\nexport type Probe = Conversation;\n",
      'import-x/no-restricted-paths',
    ],
    [
      'cloud/ takes nothing from a feature',
      'src/cloud/probe.ts',
      "import { usernameOf } from '../studio-panel/controller';\nexport const probe = usernameOf;\n",
      'import-x/no-restricted-paths',
    ],
    [
      'a feature takes nothing from a feature above it',
      'src/studio-panel/probe.ts',
      "import { openQuestions } from '../conversation/controller';\nexport const probe = openQuestions([]);\n",
      'import-x/no-restricted-paths',
    ],
    [
      'a feature takes no value from app/',
      'src/conversation/probe.ts',
      "import { isBusy } from '../app/selectors';\nexport const probe = isBusy;\n",
      '@typescript-eslint/no-restricted-imports',
    ],
    [
      'only the desktop port takes the raw bridge, even from app/',
      'src/app/probe.ts',
      "import { invoke } from '../desktop/bridge';\nexport const probe = invoke;\n",
      'import-x/no-restricted-paths',
    ],
    [
      'a circle through type imports',
      'src/app/context.ts',
      "import type { ContextOptions } from './create-context';\nexport type Probe = ContextOptions;\n",
      'import-x/no-cycle',
    ],
  ])('%s', async (_name, file, code, rule) => {
    expect(await rulesBroken(file, code)).toContain(rule);
  });

  test.each([
    ['a feature takes types from app/', 'src/conversation/probe.ts', "import type { AppState } from '../app/state';\nexport type Probe = AppState;\n"],
    [
      'a feature uses one below it',
      'src/question/probe.ts',
      "import { openQuestions } from '../conversation/controller';\nexport const probe = openQuestions([]);\n",
    ],
    [
      'app/ composes the features',
      'src/app/probe.ts',
      "import { openQuestions } from '../conversation/controller';\nexport const probe = openQuestions([]);\n",
    ],
    ['ui/ takes from format/', 'src/ui/probe.ts', "import { formatUnits } from '../format/format';\nexport const probe = formatUnits;\n"],
  ])('%s', async (_name, file, code) => {
    expect(await rulesBroken(file, code)).toEqual([]);
  });
});

// The Markdown view against markdown-it's own HTML render of the same 20 KB reply. Goal: the
// view builds its elements in at most 1.5 times the HTML render's time.
import { bench, describe } from 'vitest';
import { renderMarkdown } from '../src/markdown/MarkdownView';
import { markdownParser } from '../src/markdown/parser';
import { rewriteShortTex } from '../src/markdown/tex';
import { agentReply } from './fixtures';

const reply = agentReply();
const md = markdownParser();

// Long enough runs for steady figures after the JIT warms up.
const options = { time: 3000, warmupTime: 1000 };

describe(`a ${Math.round(reply.length / 1000)} KB agent reply`, () => {
  bench(
    'markdown-it render to an HTML string',
    () => {
      md.render(rewriteShortTex(reply));
    },
    options,
  );
  bench(
    'Markdown view to Preact elements',
    () => {
      renderMarkdown(reply, '', () => {});
    },
    options,
  );
});

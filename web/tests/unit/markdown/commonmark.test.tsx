// CommonMark's own examples, drawn by our Markdown view and compared with the
// expected HTML as normalised DOM. Raw HTML in a reply is shown as text, so for examples that
// use raw HTML the expected output is CommonMark's with that HTML written as text.
import { render } from 'preact';
import spec from 'commonmark-spec';
import type { Token } from 'markdown-it';
import { describe, expect, it } from 'vitest';
import { MarkdownView } from '../../../src/markdown/MarkdownView';
import { createMarkdownParser } from '../../../src/markdown/parser';
import { isShownPicture, linkTarget } from '../../../src/markdown/links';
import { canonicalHtml, unwrap } from './normalize';

interface Example {
  markdown: string;
  html: string;
  section: string;
  number: number;
}

// CommonMark's examples write tabs as arrows.
const examples: Example[] = spec.tests.map((e) => ({
  ...e,
  markdown: e.markdown.replace(/→/g, '\t'),
  html: e.html.replace(/→/g, '\t'),
}));

/**
 * Examples where our view deliberately differs from CommonMark's HTML, beyond the link
 * and picture rules that the comparison applies to the expected side.
 */
const DIFFERENT: Record<number, string> = {
  // Literal autolinks (a GitHub extension) turn addresses in plain text into links, where
  // CommonMark leaves them as text.
  602: 'the address inside "<https://foo.bar/baz bim>" becomes a literal autolink',
  608: 'the address inside "< https://foo.bar >" becomes a literal autolink',
  611: 'a bare https address becomes a literal autolink',
  612: 'a bare e-mail address becomes a literal mailto autolink',
};

const parser = createMarkdownParser();

// markdown-it's own HTML with raw HTML escaped: CommonMark's output with that HTML as text.
const rawAsText = createMarkdownParser();
rawAsText.renderer.rules.html_block = (tokens, i) => `<p class="md-raw">${rawAsText.utils.escapeHtml(tokens[i]!.content.replace(/\n+$/, ''))}</p>`;
rawAsText.renderer.rules.html_inline = (tokens, i) => rawAsText.utils.escapeHtml(tokens[i]!.content);

function usesRawHtml(tokens: readonly Token[]): boolean {
  return tokens.some((t) => t.type === 'html_block' || t.type === 'html_inline' || (t.children !== null && usesRawHtml(t.children)));
}

function dom(html: string): HTMLDivElement {
  const root = document.createElement('div');
  root.innerHTML = html;
  return root;
}

/** The expected side under our link and picture rules: refused links lose their element, refused pictures vanish. */
function applyLinkRules(root: Element): Element {
  for (const a of Array.from(root.querySelectorAll('a'))) if (linkTarget(a.getAttribute('href')).kind === 'text') unwrap(a);
  for (const img of Array.from(root.querySelectorAll('img'))) if (!isShownPicture(img.getAttribute('src'))) img.remove();
  return root;
}

function expectedHtml(example: Example): string {
  const raw = usesRawHtml(parser.parse(example.markdown, {}));
  return canonicalHtml(applyLinkRules(dom(raw ? rawAsText.render(example.markdown) : example.html)));
}

function viewHtml(markdown: string): string {
  const host = document.createElement('div');
  render(<MarkdownView text={markdown} />, host);
  const root = host.firstElementChild!;
  // The code block's header and the table's scrolling wrapper are chrome around the markup.
  for (const block of Array.from(root.querySelectorAll('.md-code'))) block.replaceWith(block.querySelector('pre')!);
  for (const wrap of Array.from(root.querySelectorAll('.md-table-wrap'))) unwrap(wrap);
  const html = canonicalHtml(root);
  render(null, host);
  return html;
}

describe('CommonMark examples through the Markdown view', () => {
  it('the parser itself follows CommonMark where raw HTML is used', () => {
    const failing = examples
      .filter((e) => usesRawHtml(parser.parse(e.markdown, {})) && !(e.number in DIFFERENT))
      .filter((e) => canonicalHtml(dom(parser.render(e.markdown))) !== canonicalHtml(dom(e.html)))
      .map((e) => e.number);
    expect(failing).toEqual([]);
  });

  it.each(examples.filter((e) => !(e.number in DIFFERENT)))('example $number ($section)', (example) => {
    expect(viewHtml(example.markdown)).toBe(expectedHtml(example));
  });

  it.each(examples.filter((e) => e.number in DIFFERENT))('example $number differs on purpose', (example) => {
    expect(viewHtml(example.markdown)).not.toBe(expectedHtml(example));
  });
});

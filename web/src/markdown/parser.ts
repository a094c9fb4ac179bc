// The Markdown parser of agent replies: CommonMark with tables, strikethrough, task lists,
// footnotes and literal autolinks. Raw HTML is parsed as HTML so the document keeps its
// CommonMark structure, and the view then shows it as text.
import MarkdownIt from 'markdown-it';
import footnote from 'markdown-it-footnote';
import taskLists from 'markdown-it-task-lists';
import type { MarkdownIt as MarkdownItInstance, StateCore, Token } from 'markdown-it';

export type CalloutKind = 'note' | 'tip' | 'important' | 'warning' | 'caution';

export interface CalloutMeta {
  callout: CalloutKind;
}

const CALLOUT_MARKER = /^\[!(note|tip|important|warning|caution)\][ \t]*/i;

/**
 * A quotation whose first paragraph opens with "[!TIP]" (any kind, any case) becomes a callout:
 * the marker goes, with the spaces after it and the line break that ends its line when nothing
 * else stands on it.
 */
function markCallouts(state: StateCore): void {
  const tokens = state.tokens;
  for (let i = 0; i + 2 < tokens.length; i++) {
    const quote = tokens[i]!;
    if (quote.type !== 'blockquote_open') continue;
    const paragraph = tokens[i + 1]!;
    const inline = tokens[i + 2]!;
    if (paragraph.type !== 'paragraph_open' || inline.type !== 'inline' || !inline.children) continue;
    const first = inline.children[0];
    if (first?.type !== 'text') continue;
    const marker = CALLOUT_MARKER.exec(first.content);
    if (!marker) continue;

    const kind = marker[1]!.toLowerCase() as CalloutKind;
    quote.meta = { ...(quote.meta ?? {}), callout: kind } satisfies CalloutMeta;
    first.content = first.content.slice(marker[0].length);
    if (first.content === '') {
      const next = inline.children[1];
      const removed = next?.type === 'softbreak' || next?.type === 'hardbreak' ? 2 : 1;
      inline.children.splice(0, removed);
    }
    if (inline.children.length === 0) {
      paragraph.hidden = true;
      const close = tokens[i + 3];
      if (close?.type === 'paragraph_close') close.hidden = true;
    }
  }
}

const PLUGIN_CHECKBOX = '<input class="task-list-item-checkbox"';

/**
 * The task-list plugin writes its check boxes as raw HTML; our view shows raw HTML as text, so
 * they become tokens of their own. Only the token the plugin put first in a task item counts:
 * a check box typed by the author stays text.
 */
function markTaskCheckboxes(state: StateCore): void {
  const tokens = state.tokens;
  for (let i = 2; i < tokens.length; i++) {
    const inline = tokens[i]!;
    if (inline.type !== 'inline' || tokens[i - 1]!.type !== 'paragraph_open') continue;
    const item = tokens[i - 2]!;
    if (
      item.type !== 'list_item_open' ||
      !String(item.attrGet('class') ?? '')
        .split(' ')
        .includes('task-list-item')
    )
      continue;
    const box = inline.children?.[0];
    if (box?.type !== 'html_inline' || !box.content.startsWith(PLUGIN_CHECKBOX)) continue;
    box.type = 'task_checkbox';
    box.meta = { checked: box.content.includes('checked=""') };
    box.content = '';
  }
}

/** GitHub's literal "www." autolinks; they open as http. */
const WWW_TAIL = /^[\p{L}\p{N}_-]+(?:\.[\p{L}\p{N}_-]+)+(?:[/?#][^\s<]*)?/u;

function wwwLinkLength(text: string, pos: number): number {
  const m = WWW_TAIL.exec(text.slice(pos));
  if (!m) return 0;
  let link = m[0].replace(/[?!.,:*_~'"]+$/, '');
  // A closing parenthesis ends the link unless it closes one opened inside it.
  while (link.endsWith(')') && (link.match(/\)/g) ?? []).length > (link.match(/\(/g) ?? []).length) {
    link = link.slice(0, -1).replace(/[?!.,:*_~'"]+$/, '');
  }
  return link.includes('.') ? link.length : 0;
}

export function createMarkdownParser(): MarkdownItInstance {
  const md = new MarkdownIt('default', { html: true, linkify: true, typographer: false });
  // Addresses reach the view as written: its link and picture rules are the only filter.
  md.validateLink = () => true;
  md.linkify.add('www.', {
    validate: (text: string, pos: number) => wwwLinkLength(text, pos),
    normalize: (match: { url: string }) => {
      match.url = `http://${match.url}`;
    },
  });
  md.use(footnote).use(taskLists);
  md.core.ruler.after('github-task-lists', 'task_checkboxes', markTaskCheckboxes);
  md.core.ruler.push('callouts', markCallouts);
  return md;
}

let shared: MarkdownItInstance | undefined;

/** The one parser of the page. */
export function markdownParser(): MarkdownItInstance {
  return (shared ??= createMarkdownParser());
}

export type { Token };

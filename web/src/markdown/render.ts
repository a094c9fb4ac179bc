// Markdown tokens to Preact elements. Nothing goes through innerHTML: raw HTML in the text is
// drawn as text, and only the link and picture rules decide what becomes a link or a picture.
import { h, type ComponentChildren, type VNode } from 'preact';
import type { Token } from 'markdown-it';
import { isBlank } from '../format/text';
import { Callout } from './Callout';
import { CodeBlock } from './CodeBlock';
import { FileChip } from './FileChip';
import { isShownPicture, linkTarget } from './links';
import { markdownParser, type CalloutMeta } from './parser';

// The fence's info string keeps its backslash escapes and entities until it is read.
const unescapeAll = (text: string): string => markdownParser().utils.unescapeAll(text);

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- vnodes of components whose props differ
type Child = VNode<any> | string;

export interface RenderContext {
  /** Keeps footnote ids apart when several replies are on the page. */
  idPrefix: string;
  /** Opens a link's address outside the window. */
  open: (address: string) => void;
}

function linkClick(open: (address: string) => void): (event: MouseEvent) => void {
  return (event) => {
    event.preventDefault();
    const href = (event.currentTarget as HTMLAnchorElement).getAttribute('href');
    if (href) open(href);
  };
}

function linkAuxClick(onClick: (event: MouseEvent) => void): (event: MouseEvent) => void {
  return (event) => {
    if (event.button !== 1) return;
    onClick(event);
  };
}

function onFootnoteClick(event: MouseEvent): void {
  event.preventDefault();
  const id = (event.currentTarget as HTMLElement).getAttribute('data-target');
  if (id) document.getElementById(id)?.scrollIntoView({ block: 'nearest' });
}

/** Plain text of inline tokens, as a picture's alternative text or a link's label. */
export function inlineText(tokens: readonly Token[] | null, from = 0, to = tokens?.length ?? 0): string {
  let text = '';
  if (!tokens) return text;
  for (let i = from; i < to; i++) {
    const token = tokens[i]!;
    switch (token.type) {
      case 'text':
      case 'code_inline':
      case 'html_inline':
        text += token.content;
        break;
      case 'image':
        text += inlineText(token.children);
        break;
      case 'softbreak':
      case 'hardbreak':
        text += '\n';
        break;
    }
  }
  return text;
}

function attr(token: Token, name: string): string | null {
  const value = token.attrGet(name);
  return value === null ? null : String(value);
}

function attrProps(token: Token): Record<string, string> | null {
  const attrs = token.attrs;
  if (!attrs) return null;
  const props: Record<string, string> = {};
  for (const [name, value] of attrs) props[name] = String(value);
  return props;
}

function footnoteNumber(token: Token): string {
  const meta = token.meta as { id: number; subId?: number };
  return String(meta.id + 1);
}

function footnoteSub(token: Token): string {
  const sub = (token.meta as { subId?: number }).subId ?? 0;
  return sub > 0 ? `:${sub}` : '';
}

interface Frame {
  open: Token;
  parent: Child[];
  /** Index of the opening token in its list: links read their label from the tokens. */
  index: number;
  tokens: readonly Token[];
}

class TokenRenderer {
  private readonly onLinkClick: (event: MouseEvent) => void;
  private readonly onLinkAuxClick: (event: MouseEvent) => void;

  constructor(private readonly ctx: RenderContext) {
    this.onLinkClick = linkClick(ctx.open);
    this.onLinkAuxClick = linkAuxClick(this.onLinkClick);
  }

  render(tokens: readonly Token[]): Child[] {
    const root: Child[] = [];
    const stack: Frame[] = [];
    let current = root;
    for (let i = 0; i < tokens.length; i++) {
      const token = tokens[i]!;
      if (token.nesting === 1) {
        stack.push({ open: token, parent: current, index: i, tokens });
        current = [];
      } else if (token.nesting === -1) {
        const frame = stack.pop();
        if (!frame) continue;
        const made = this.container(frame, current, i);
        current = frame.parent;
        if (made === null) continue;
        if (Array.isArray(made)) for (const child of made) current.push(child);
        else current.push(made);
      } else if (token.type === 'inline') {
        for (const child of this.render(token.children ?? [])) current.push(child);
      } else {
        const made = this.leaf(token);
        if (made === null) continue;
        if (Array.isArray(made)) for (const child of made) current.push(child);
        else current.push(made);
      }
    }
    // Unclosed containers cannot come from the parser; keep their content anyway.
    while (stack.length > 0) {
      const frame = stack.pop()!;
      for (const child of current) frame.parent.push(child);
      current = frame.parent;
    }
    return root;
  }

  private container(frame: Frame, children: Child[], closeIndex: number): Child | Child[] | null {
    const token = frame.open;
    switch (token.type) {
      case 'paragraph_open':
        return token.hidden ? children : h('p', null, children);
      case 'blockquote_open': {
        const callout = (token.meta as CalloutMeta | null)?.callout;
        return callout ? h(Callout, { kind: callout }, children) : h('blockquote', null, children);
      }
      case 'table_open':
        return h('div', { class: 'md-table-wrap' }, h('table', null, children));
      case 'link_open':
        return this.link(frame, children, closeIndex);
      case 's_open':
        return h('del', null, children);
      case 'footnote_block_open':
        return [h('hr', { class: 'footnotes-sep' }), h('section', { class: 'footnotes' }, h('ol', { class: 'footnotes-list' }, children))];
      case 'footnote_open':
        return h('li', { id: `${this.ctx.idPrefix}fn${footnoteNumber(token)}${footnoteSub(token)}`, class: 'footnote-item' }, children);
      default:
        return token.tag ? h(token.tag, attrProps(token), children) : children;
    }
  }

  private link(frame: Frame, children: Child[], closeIndex: number): Child | Child[] {
    const token = frame.open;
    const target = linkTarget(attr(token, 'href'));
    if (target.kind === 'text') return children;
    if (target.kind === 'file') {
      const text = inlineText(frame.tokens, frame.index + 1, closeIndex);
      return h(FileChip, { path: target.path, name: target.name, label: isBlank(text) ? target.name : text });
    }
    const title = attr(token, 'title');
    return h(
      'a',
      {
        href: target.href,
        title: title ?? undefined,
        class: 'md-link',
        rel: 'noopener noreferrer',
        onClick: this.onLinkClick,
        onAuxClick: this.onLinkAuxClick,
      },
      children,
    );
  }

  private leaf(token: Token): Child | Child[] | null {
    switch (token.type) {
      case 'text':
        return token.content;
      case 'softbreak':
        return '\n';
      case 'hardbreak':
        return h('br', null);
      case 'code_inline':
        return h('code', null, token.content);
      case 'fence': {
        const language = token.info ? unescapeAll(token.info).trim().split(/\s+/)[0] : '';
        return h(CodeBlock, { className: language ? `language-${language}` : undefined, code: token.content });
      }
      case 'code_block':
        return h(CodeBlock, { code: token.content });
      case 'html_block':
        return h('p', { class: 'md-raw' }, token.content.replace(/\n+$/, ''));
      case 'html_inline':
        return token.content;
      case 'image': {
        const src = attr(token, 'src');
        if (!isShownPicture(src)) return null;
        const title = attr(token, 'title');
        return h('img', { src, alt: inlineText(token.children), title: title ?? undefined, loading: 'lazy' });
      }
      case 'hr':
        return h('hr', null);
      case 'task_checkbox':
        return h('input', { type: 'checkbox', class: 'task-list-item-checkbox', checked: (token.meta as { checked: boolean }).checked, disabled: true });
      case 'footnote_ref': {
        const n = footnoteNumber(token);
        const sub = footnoteSub(token);
        const target = `${this.ctx.idPrefix}fn${n}`;
        return h(
          'sup',
          { class: 'footnote-ref' },
          h('a', { href: `#${target}`, id: `${this.ctx.idPrefix}fnref${n}${sub}`, 'data-target': target, onClick: onFootnoteClick }, `[${n}${sub}]`),
        );
      }
      case 'footnote_anchor': {
        const target = `${this.ctx.idPrefix}fnref${footnoteNumber(token)}${footnoteSub(token)}`;
        return [
          ' ',
          h(
            'a',
            { href: `#${target}`, class: 'footnote-backref', 'data-target': target, onClick: onFootnoteClick, 'aria-label': 'Back to reference' },
            '\u21a9\uFE0E',
          ),
        ];
      }
      default:
        return token.content ? token.content : null;
    }
  }
}

export function renderTokens(tokens: readonly Token[], ctx: RenderContext): ComponentChildren {
  return new TokenRenderer(ctx).render(tokens);
}

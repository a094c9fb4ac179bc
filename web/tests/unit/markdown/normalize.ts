// Canonical text of a DOM tree for comparing rendered Markdown: whitespace collapsed outside
// <pre>, none around block tags, and only the attributes that carry meaning.

const BLOCK_TAGS = 'p|h[1-6]|ul|ol|li|blockquote|pre|hr|table|thead|tbody|tr|th|td|div|section|br';
const AROUND_BLOCK = new RegExp(String.raw`\s*(</?(?:${BLOCK_TAGS})\b[^>]*>)\s*`, 'g');
const KEPT_ATTRIBUTES = ['href', 'src', 'alt', 'title', 'start', 'class', 'style'];

function escapeText(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

function attributes(el: Element): string {
  const parts: string[] = [];
  for (const name of KEPT_ATTRIBUTES) {
    let value = el.getAttribute(name);
    if (value === null) continue;
    // Only a code element's language class is markup of its own; other classes are styling.
    if (name === 'class') {
      if (el.tagName !== 'CODE') continue;
      value = value
        .split(/\s+/)
        .filter((c) => c.startsWith('language-'))
        .join(' ');
      if (!value) continue;
    }
    if (name === 'style') value = value.replace(/\s+/g, '').replace(/;$/, '');
    parts.push(` ${name}="${value.replace(/&/g, '&amp;').replace(/"/g, '&quot;')}"`);
  }
  return parts.join('');
}

function serialize(node: Node, inPre: boolean): string {
  if (node.nodeType === 3) {
    const text = node.textContent ?? '';
    return escapeText(inPre ? text : text.replace(/\s+/g, ' '));
  }
  if (node.nodeType !== 1) return '';
  const el = node as Element;
  const tag = el.tagName.toLowerCase();
  const pre = inPre || tag === 'pre';
  let inner = '';
  for (const child of Array.from(el.childNodes)) inner += serialize(child, pre);
  if (tag === 'br' || tag === 'hr' || tag === 'img' || tag === 'input') return `<${tag}${attributes(el)}>`;
  return `<${tag}${attributes(el)}>${inner}</${tag}>`;
}

export function canonicalHtml(root: Element): string {
  let out = '';
  for (const child of Array.from(root.childNodes)) out += serialize(child, false);
  return out.replace(AROUND_BLOCK, '$1').trim();
}

/** Replaces an element by its children. */
export function unwrap(el: Element): void {
  el.replaceWith(...Array.from(el.childNodes));
}

import type { ComponentChildren } from 'preact';
import { useMemo, useRef } from 'preact/hooks';
import './markdown.css';
import { useOpenExternal } from './open-external';
import { markdownParser } from './parser';
import { renderTokens } from './render';
import { rewriteShortTex } from './tex';

let views = 0;

/** The elements of a Markdown text, after the short TeX rewrite. */
export function renderMarkdown(text: string, idPrefix: string, open: (address: string) => void): ComponentChildren {
  return renderTokens(markdownParser().parse(rewriteShortTex(text), {}), { idPrefix, open });
}

export interface MarkdownViewProps {
  text: string;
  /** Style class of the wrapper; "md" unless given. */
  class?: string;
}

/** Agent text drawn as Markdown; it is parsed again only when the text changes. */
export function MarkdownView({ text, class: className = 'md' }: MarkdownViewProps) {
  const prefix = useRef<string | null>(null);
  prefix.current ??= `md${++views}-`;
  const open = useOpenExternal();
  const content = useMemo(() => renderMarkdown(text, prefix.current!, open), [text, open]);
  return <div class={className}>{content}</div>;
}

// Text helpers shared by the feed model and the views. Trimming follows the Unicode White_Space
// property (String.prototype.trim also strips U+FEFF and keeps U+0085).

const EDGE_SPACE = /^\p{White_Space}+|\p{White_Space}+$/gu;

export function trimText(text: string): string {
  return text.replace(EDGE_SPACE, '');
}

export function isBlank(text: string | null | undefined): boolean {
  return !text || trimText(text) === '';
}

/** The trimmed lines of a text that are not blank. */
export function nonBlankLines(text: string): string[] {
  const lines: string[] = [];
  for (const line of text.split(/\r\n|\r|\n/)) {
    const trimmed = trimText(line);
    if (trimmed) lines.push(trimmed);
  }
  return lines;
}

/** First character upper-cased (a whole code point); empty stays empty. */
export function capitalizeFirst(text: string): string {
  if (!text) return text;
  const first = String.fromCodePoint(text.codePointAt(0)!);
  return first.toUpperCase() + text.slice(first.length);
}

/**
 * The first line that is not blank (the whole text when none), trimmed; cut to `max` characters
 * with an ellipsis when longer.
 */
export function firstLine(text: string, max = 140): string {
  const lines = text.split(/\r\n|\r|\n/);
  const line = trimText(lines.find((l) => !isBlank(l)) ?? text);
  const chars = Array.from(line);
  if (chars.length <= max) return line;
  return trimText(chars.slice(0, Math.max(0, max - 1)).join('')) + '…';
}

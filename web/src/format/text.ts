// Text helpers shared by the feed model and the views. Trimming follows the Unicode White_Space
// property (String.prototype.trim also strips U+FEFF and keeps U+0085).

/** Whether a UTF-16 code unit is White_Space (every such character lies in the BMP). */
export function isWhiteSpace(code: number): boolean {
  if (code <= 0x20) return code === 0x20 || (code >= 0x09 && code <= 0x0d);
  if (code < 0x85) return false;
  return (
    code === 0x85 ||
    code === 0xa0 ||
    code === 0x1680 ||
    (code >= 0x2000 && code <= 0x200a) ||
    code === 0x2028 ||
    code === 0x2029 ||
    code === 0x202f ||
    code === 0x205f ||
    code === 0x3000
  );
}

/** Runs of White_Space characters (the same set as `isWhiteSpace`). */
const WHITE_SPACE_RUNS = /\p{White_Space}+/gu;

export function trimText(text: string): string {
  let start = 0;
  let end = text.length;
  while (start < end && isWhiteSpace(text.charCodeAt(start))) start++;
  while (end > start && isWhiteSpace(text.charCodeAt(end - 1))) end--;
  return start === 0 && end === text.length ? text : text.slice(start, end);
}

/** Every run of White_Space made one blank, then trimmed. */
export function collapseWhiteSpace(text: string): string {
  return trimText(text.replace(WHITE_SPACE_RUNS, ' '));
}

export function isBlank(text: string | null | undefined): boolean {
  if (!text) return true;
  for (let i = 0; i < text.length; i++) if (!isWhiteSpace(text.charCodeAt(i))) return false;
  return true;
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

/** The first `max` characters (code points) of a text: a cut never splits a surrogate pair. */
export function cutToCharacters(text: string, max: number): string {
  if (text.length <= max) return text;
  let end = 0;
  for (let count = 0; count < max && end < text.length; count++) {
    const code = text.codePointAt(end)!;
    end += code > 0xffff ? 2 : 1;
  }
  return text.slice(0, end);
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

/** Any value as text; one whose conversion throws (an object with no toString, say) gives its type tag. */
export function valueText(value: unknown): string {
  try {
    return String(value);
  } catch {
    return Object.prototype.toString.call(value);
  }
}

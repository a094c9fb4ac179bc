// Short inline TeX in agent replies ($x^2$, $90^\circ$) becomes plain Unicode before parsing.
// Code (fenced runs and inline runs on one line) is left alone, and so are dollar amounts.

const SYMBOLS: Record<string, string> = {
  to: '→',
  rightarrow: '→',
  Rightarrow: '⇒',
  leftarrow: '←',
  approx: '≈',
  times: '×',
  cdot: '·',
  pm: '±',
  le: '≤',
  leq: '≤',
  ge: '≥',
  geq: '≥',
  neq: '≠',
  ne: '≠',
  deg: '°',
  circ: '°',
  sim: '~',
  infty: '∞',
  Delta: 'Δ',
  theta: 'θ',
  alpha: 'α',
  beta: 'β',
  mu: 'μ',
  pi: 'π',
  '%': '%',
  ',': ' ',
  ';': ' ',
  ' ': ' ',
  quad: ' ',
};

const SUPERSCRIPTS: Record<string, string> = {
  '0': '⁰',
  '1': '¹',
  '2': '²',
  '3': '³',
  '4': '⁴',
  '5': '⁵',
  '6': '⁶',
  '7': '⁷',
  '8': '⁸',
  '9': '⁹',
  '-': '⁻',
  '+': '⁺',
};

const MATH = /\$([^$\n]{1,90}?)\$/g;
const NUMBER = /^[+\-−]?\d+(?:\.\d+)?$/;
const NAME = String.raw`[\p{L}_][\p{L}\p{N}_.]*`;
const NAME_LIST = new RegExp(String.raw`^(?:${NAME}(?:, ?${NAME})*|\(${NAME}(?:, ?${NAME})*\))$`, 'u');
const COMMAND_OR_SCRIPT = /\\[A-Za-z]|[\^_=]/;

function superscript(text: string): string {
  return Array.from(text, (ch) => SUPERSCRIPTS[ch] ?? ch).join('');
}

function rewriteMath(whole: string, m: string): string {
  if (NUMBER.test(m)) return m;
  if (NAME_LIST.test(m)) return '`' + m + '`';
  if (/^\s|\s$/.test(m) || !COMMAND_OR_SCRIPT.test(m)) return whole;
  return m
    .replace(/\\(?:text|mathrm|mathbf|operatorname)\{([^{}]*)\}/g, '$1')
    .replace(/\^(?:\{\\circ\}|\\circ(?![A-Za-z]))/g, '°')
    .replace(/\\([A-Za-z]+|[%,; ])/g, (_c, name: string) => SYMBOLS[name] ?? name)
    .replace(/\^\{([^{}]*)\}/g, (_c, group: string) => superscript(group))
    .replace(/\^([0-9+-])/g, (_c, ch: string) => superscript(ch))
    .replace(/_\{([^{}]*)\}/g, '$1')
    .replace(/[{}]/g, '');
}

function rewriteProse(prose: string): string {
  return prose.indexOf('$') < 0 ? prose : prose.replace(MATH, rewriteMath);
}

/** The text with its short TeX rewritten; code runs come back unchanged. */
export function rewriteShortTex(text: string): string {
  if (text.indexOf('$') < 0) return text;
  let out = '';
  let prose = 0;
  let i = 0;
  while (i < text.length) {
    const tick = text.indexOf('`', i);
    if (tick < 0) break;
    let end: number;
    if (text.startsWith('```', tick)) {
      const close = text.indexOf('```', tick + 3);
      end = close < 0 ? text.length : close + 3;
    } else {
      const close = text.indexOf('`', tick + 1);
      const lineEnd = text.indexOf('\n', tick + 1);
      if (close < 0 || (lineEnd >= 0 && lineEnd < close)) {
        // A lone backtick is prose.
        i = tick + 1;
        continue;
      }
      end = close + 1;
    }
    out += rewriteProse(text.slice(prose, tick)) + text.slice(tick, end);
    prose = i = end;
  }
  return out + rewriteProse(text.slice(prose));
}

import { describe, expect, it } from 'vitest';
import {
  baseName,
  capitalizeFirst,
  firstLine,
  formatBytes,
  formatClock,
  formatCredits,
  formatDuration,
  formatPrice,
  formatRelativeTime,
  formatUnits,
  humanizeLabel,
  shownUnits,
  titleCaseWords,
} from '../../../src/format/format';
import { feedbackBody, normalizeTags } from '../../../src/cloud/feedback';
import { parseStudioAccount } from '../../../src/desktop/studio-account';
import { isBlank, trimText } from '../../../src/format/text';
import { diagnosticKey } from '../../../src/telemetry/filters';
import { aiReportMessage } from '../../../src/telemetry/report';

describe('formatters', () => {
  it.each<[number | undefined, string]>([
    [undefined, '–'],
    [Number.NaN, '–'],
    [Infinity, '–'],
    [-5, '0s'],
    [42.4, '42s'],
    [59.4, '59s'],
    [59.6, '1m 00s'],
    [185, '3m 05s'],
    [3599.4, '59m 59s'],
    [3599.5, '1h 00m'],
    [3720, '1h 02m'],
  ])('formatDuration(%s) = %s', (seconds, expected) => {
    expect(formatDuration(seconds)).toBe(expected);
  });

  it.each<[number, string]>([
    [0, '0:00'],
    [-3, '0:00'],
    [125.9, '2:05'],
    [3723, '1:02:03'],
  ])('formatClock(%s) = %s', (seconds, expected) => {
    expect(formatClock(seconds)).toBe(expected);
  });

  const now = Date.UTC(2025, 5, 15, 12) / 1000;
  it.each<[number | undefined, string]>([
    [undefined, ''],
    [now + 30, 'Just now'],
    [now - 44, 'Just now'],
    [now - 45, '1m ago'],
    [now - 3599, '60m ago'],
    [now - 3600, '1h ago'],
    [now - 86_399, '24h ago'],
    [now - 86_400, 'Yesterday'],
    [now - 172_799, 'Yesterday'],
  ])('formatRelativeTime(%s)', (t, expected) => {
    expect(formatRelativeTime(t, now)).toBe(expected);
  });

  it('formatRelativeTime shows a short date, with the year only when it differs', () => {
    const sameYear = Date.UTC(2025, 0, 3, 12) / 1000;
    const lastYear = Date.UTC(2024, 0, 3, 12) / 1000;
    expect(formatRelativeTime(sameYear, now)).toBe(new Date(sameYear * 1000).toLocaleDateString(undefined, { month: 'short', day: 'numeric' }));
    expect(formatRelativeTime(lastYear, now)).toContain('2024');
    expect(formatRelativeTime(sameYear, now)).not.toContain('2025');
  });

  it.each<[number, string]>([
    [0, '1 KB'],
    [499, '1 KB'],
    [1500, '2 KB'],
    [999_999, '1000 KB'],
    [1_000_000, '1.0 MB'],
    [2_345_678, '2.3 MB'],
  ])('formatBytes(%i) = %s', (n, expected) => {
    expect(formatBytes(n)).toBe(expected);
  });

  it.each<[number, string, string]>([
    [1250.9, '1,250', '1,250 credits'],
    [1, '1', '1 credit'],
    [1.7, '1', '1 credit'],
    [-4, '0', '0 credits'],
    [0, '0', '0 credits'],
  ])('formatUnits / formatCredits of %s', (n, units, credits) => {
    expect(formatUnits(n)).toBe(units);
    expect(formatCredits(n)).toBe(credits);
  });

  it.each<[number, string]>([
    [500, '$5'],
    [499, '$4.99'],
    [1050, '$10.50'],
    [0, '$0'],
  ])('formatPrice(%i) = %s', (cents, expected) => {
    expect(formatPrice(cents)).toBe(expected);
  });

  it('shownUnits keeps at least 2 while a reply runs', () => {
    expect([shownUnits(0, true), shownUnits(1.9, true), shownUnits(7.5, true), shownUnits(-3, false), shownUnits(7.5, false)]).toEqual([2, 2, 7, 0, 7]);
  });

  it('labels and names', () => {
    expect(titleCaseWords('__castle_siege--v2 ')).toBe('Castle Siege V2');
    expect(humanizeLabel('needs_input-now')).toBe('Needs input now');
    expect(capitalizeFirst('')).toBe('');
    expect(capitalizeFirst('élan')).toBe('Élan');
    expect(baseName('/a/b/readme.md')).toBe('readme.md');
    expect(baseName('/a/b/')).toBe('b');
    expect(baseName('file.txt')).toBe('file.txt');
  });

  it('firstLine takes the first non-blank line, cut with an ellipsis', () => {
    expect(firstLine('\n  \n  Hello there \nsecond')).toBe('Hello there');
    expect(firstLine('   ')).toBe('');
    expect(firstLine('abcdef', 6)).toBe('abcdef');
    expect(firstLine('abc defg', 6)).toBe('abc d…');
    expect(firstLine('abcd efg', 6)).toBe('abcd…');
    expect(firstLine('x'.repeat(200))).toHaveLength(140);
  });
});

describe('trimming by the Unicode White_Space property', () => {
  it.each<[string, string]>([
    ['\u0085\u00a0 x y \u3000\u2028', 'x y'],
    ['\ufeffx\ufeff', '\ufeffx\ufeff'],
    ['\t\n\v\f\r x', 'x'],
    ['\u200bx', '\u200bx'],
    ['', ''],
  ])('%j', (text, expected) => {
    expect(trimText(text)).toBe(expected);
    expect(isBlank(text)).toBe(expected === '');
  });
});

describe('every reader that trims uses the same rule', () => {
  // U+0085 and U+3000 are white space and go; U+FEFF is not and stays.
  const answer = (text: string) => ({ result: { content: [{ type: 'text', text }] } });
  it.each<[string, () => unknown, unknown]>([
    ['feedback tags', () => normalizeTags(['\u0085too_slow\u3000', '\ufeffincomplete']), ['too_slow']],
    [
      'the feedback body',
      () => feedbackBody({ rating: 'up', sessionId: '\u0085s1', comment: '\u3000ok\u0085', excerpt: 'a\u0085\u2028b\ufeff' }),
      { rating: 'up', session_id: 's1', comment: 'ok', message_excerpt: 'a b\ufeff' },
    ],
    ['the Studio account', () => parseStudioAccount(answer('\u0085123\tBuilder\u3000')), { userId: '123', username: 'Builder' }],
    ['a Studio account id behind U+FEFF', () => parseStudioAccount(answer('\ufeff123')), null],
    ['diagnostic keys', () => diagnosticKey('studio', 'x', '\u0085a\u2028\u3000b\u0085'), 'studio|x|a b'],
    ['AI report messages', () => aiReportMessage('\u0085spam\u0085', 'too\u0085 loud', ''), '[spam] | too loud'],
  ])('%s', (_name, read, expected) => {
    expect(read()).toEqual(expected);
  });
});

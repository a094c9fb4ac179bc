import { describe, expect, test } from 'vitest';
import { feedbackBody, feedbackByMessageKey, knownTags, mergeFeedback, normalizeTags, toggleTag } from '../../src/cloud/feedback';
import { attachmentLimitFor } from '../../src/cloud/attachments';
import { reportQuotation } from '../../src/feedback/ReportDialog';
import { cutToCharacters } from '../../src/format/text';

describe('feedback records', () => {
  test('feedbackBody keeps what is given, trimmed and cut', () => {
    expect(feedbackBody({ rating: 'up' })).toEqual({ rating: 'up' });
    expect(
      feedbackBody({
        rating: 'down',
        sessionId: '  s1 ',
        turnId: ' ',
        messageKey: `  ${'k'.repeat(200)}`,
        tags: [' Too_Slow ', 'too_slow', 'Bad Tag', 7, 'incomplete'],
        comment: `  ${'c'.repeat(2500)}  `,
        excerpt: ` line one\n\n\tline   two ${'e'.repeat(500)}`,
      }),
    ).toEqual({
      rating: 'down',
      session_id: 's1',
      message_key: 'k'.repeat(128),
      tags: ['too_slow', 'incomplete'],
      comment: 'c'.repeat(2000),
      message_excerpt: `line one line two ${'e'.repeat(500)}`.slice(0, 400),
    });
  });

  // Lengths count characters: a character beyond the BMP at the edge is kept whole or left out,
  // never cut in half. The report's quotation counts the same way.
  const face = '\u{1F600}';
  test.each([
    ['message key', { messageKey: `${'k'.repeat(127)}${face}${face}` }, 'message_key', `${'k'.repeat(127)}${face}`],
    ['comment', { comment: `${'c'.repeat(1999)}${face}${face}` }, 'comment', `${'c'.repeat(1999)}${face}`],
    ['excerpt', { excerpt: `${'e'.repeat(399)}${face}tail` }, 'message_excerpt', `${'e'.repeat(399)}${face}`],
    ['excerpt of faces only', { excerpt: face.repeat(500) }, 'message_excerpt', face.repeat(400)],
  ])('the %s is cut by characters', (_, fields, key, kept) => {
    const value = feedbackBody({ rating: 'up', ...fields })[key] as string;
    expect(value).toBe(kept);
  });

  test('the report quotation is cut by the same rule', () => {
    expect(reportQuotation(`${'q'.repeat(179)}${face}${face}`)).toBe(`${'q'.repeat(179)}${face}`);
    expect(cutToCharacters('short', 180)).toBe('short');
    expect(cutToCharacters(`ab${face}`, 3)).toBe(`ab${face}`);
  });

  test('empty tags and an empty comment are still sent', () => {
    expect(feedbackBody({ rating: 'up', tags: [], comment: '  ' })).toEqual({ rating: 'up', tags: [], comment: '' });
  });

  test('normalizeTags stops at six and needs the tag pattern', () => {
    expect(normalizeTags('x')).toEqual([]);
    expect(normalizeTags(['a', 'b', 'c', 'd', 'e', 'f', 'g'])).toEqual(['a', 'b', 'c', 'd', 'e', 'f']);
    expect(normalizeTags(['-a', 'a'.repeat(33), 'ok-1'])).toEqual(['ok-1']);
    expect(knownTags(['mystery', 'broke_studio', 'WRONG_RESULT'])).toEqual(['broke_studio', 'wrong_result']);
  });

  test('toggling keeps the known tags in their order', () => {
    expect(toggleTag(['too_slow', 'other'], 'wrong_result')).toEqual(['wrong_result', 'too_slow']);
    expect(toggleTag(['too_slow'], 'too_slow')).toEqual([]);
  });

  test('feedbackByMessageKey reads valid entries, a later one wins', () => {
    expect(feedbackByMessageKey(null)).toEqual({});
    expect(
      feedbackByMessageKey([
        { message_key: ' m1 ', rating: 'up', tags: ['incomplete', 'x'], comment: 'nice' },
        { message_key: 'm2', rating: 'meh' },
        { message_key: '  ', rating: 'up' },
        'junk',
        { message_key: 'm1', rating: 'down', comment: 5 },
      ]),
    ).toEqual({ m1: { rating: 'down', tags: [], comment: '' } });
  });

  test('a message key that names an object built-in is an ordinary entry', () => {
    const map = feedbackByMessageKey([
      { message_key: '__proto__', rating: 'up' },
      { message_key: 'constructor', rating: 'down' },
    ]);
    expect(Object.keys(map)).toEqual(['__proto__', 'constructor']);
    expect(map['__proto__']).toEqual({ rating: 'up', tags: [], comment: '' });
    expect('rating' in map).toBe(false);
  });

  test('mergeFeedback resets tags and comment when the rating flips', () => {
    const start = { m: { rating: 'down' as const, tags: ['too_slow'], comment: 'slow' } };
    expect(mergeFeedback(start, 'm', 'down')).toEqual({ m: start.m });
    expect(mergeFeedback(start, 'm', 'up')).toEqual({ m: { rating: 'up', tags: [], comment: '' } });
    expect(mergeFeedback(start, 'm', 'down', ['incomplete'], '  better ')).toEqual({
      m: { rating: 'down', tags: ['incomplete'], comment: 'better' },
    });
    expect(mergeFeedback({}, 'n', 'up')).toEqual({ n: { rating: 'up', tags: [], comment: '' } });
    expect(start.m.tags).toEqual(['too_slow']);
  });
});

describe('attachment limits', () => {
  test.each([
    ['video/mp4', 90_000_000],
    ['image/gif', 20_000_000],
  ])('%s', (type, max) => {
    expect(attachmentLimitFor(type)?.maxBytes).toBe(max);
    expect(attachmentLimitFor(type)?.types).toContain(type);
  });

  test('other kinds have no limit entry', () => {
    expect(attachmentLimitFor('application/pdf')).toBeUndefined();
  });
});

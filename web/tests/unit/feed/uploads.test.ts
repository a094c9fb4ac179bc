import { afterEach, describe, expect, it, vi } from 'vitest';
import { isAnswerText, isBlockyText, isStyleQuestion, needsAssetUploads, optionNeedsUploads, wasAnswered, type Question } from '../../../src/feed';

const style: Question = { id: 'art_style', question: 'Which look?', options: ['Blocky', 'Smooth shapes'] };
const size: Question = { id: 'size', question: 'How big?', options: ['Small', 'Large (Recommended)'] };

afterEach(() => {
  vi.unstubAllGlobals();
  localStorage.clear();
});

describe('needsAssetUploads', () => {
  it.each<[string, string | null, boolean]>([
    ['anything', 'low_poly', true],
    ['low poly please', ' Blocky ', false],
    ['anything', 'BLOCKY', false],
    ['a blocky castle', ' \u3000', true],
  ])('a project style decides: %s / %s', (text, projectStyle, expected) => {
    expect(needsAssetUploads(text, projectStyle, [])).toBe(expected);
  });

  it.each<[string, boolean]>([
    ['', false],
    ['Use the defaults.', false],
    ['defaults', false],
    ['all defaults', false],
    ['studded bricks', false],
    ['a blocky castle', false],
    ['lego bricks in low poly', true],
    ['a low-poly forest', true],
    ['sculpted rocks', true],
    ['custom meshes for trees', true],
    ['smooth hills', false],
    ['2', false],
  ])('with no style and no open questions: %j', (text, expected) => {
    expect(needsAssetUploads(text, null, [])).toBe(expected);
  });

  it.each<[string, boolean]>([
    ['2', true],
    ['2.', true],
    ['option 2)', true],
    ['21', false],
    ['the second one', true],
    ['Smooth shapes', true],
    ['smooth shapes, with towers', true],
    ['1', false],
    ['Blocky', false],
    ['smooth plastic', false],
    ['smooth / plain walls', false],
    ['smooth walls', true],
    ['stylized trees', true],
  ])('with an open style question (Blocky, Smooth shapes): %j', (text, expected) => {
    expect(needsAssetUploads(text, '', [style])).toBe(expected);
  });

  it('question entries that are not objects are skipped, options that are not a list read as empty', () => {
    const malformed = [null, 'art_style', { id: 'look', question: 'Look?', options: 'Smooth shapes' }] as unknown as Question[];
    expect(needsAssetUploads('2', null, [...malformed, style])).toBe(true);
    expect(needsAssetUploads('1', null, malformed)).toBe(false);
    expect(isAnswerText(malformed, 'Blocky')).toBe(false);
    expect(isAnswerText([...malformed, style], 'Blocky')).toBe(true);
  });

  it('only style questions count', () => {
    expect(needsAssetUploads('2', null, [size])).toBe(false);
    expect(needsAssetUploads('smooth walls', null, [size])).toBe(false);
  });
});

describe('style helpers', () => {
  it('recognises style questions and blocky text', () => {
    expect(['art_style', 'style', 'look', 'size'].map((id) => isStyleQuestion({ ...style, id }))).toEqual([true, true, true, false]);
    expect(['Classic Roblox', 'bricks', 'Minecraft-like', 'brickwork', 'low poly'].map(isBlockyText)).toEqual([true, true, true, false, false]);
    expect(optionNeedsUploads(style, 'Blocky (default)')).toBe(false);
    expect(optionNeedsUploads(style, 'Smooth shapes')).toBe(true);
    expect(optionNeedsUploads(size, 'Large')).toBe(false);
  });
});

describe('isAnswerText', () => {
  const cardQuestions: Question[] = [{ id: 'art_style', question: 'Look?', options: ['Low poly (Recommended)', 'Blocky'] }, size];
  it.each<[string, boolean]>([
    ['low poly', true],
    ['Low poly please', false],
    ['use defaults', true],
    ['Use defaults.', true],
    ['Blocky\nLarge', true],
    ['Blocky\n\n  Large  ', true],
    ['Blocky, with towers', true],
    ['Blocky\nLarge\nSmall', false],
    ['   ', false],
  ])('%j', (text, expected) => {
    expect(isAnswerText(cardQuestions, text)).toBe(expected);
  });

  it('needs at least one option title', () => {
    expect(isAnswerText([{ id: 'x', question: 'Name?', options: [] }], 'Bob')).toBe(false);
  });
});

describe('wasAnswered', () => {
  it('reads a non-empty stored value and counts storage failures as not answered', () => {
    expect(wasAnswered('r')).toBe(false);
    localStorage.setItem('answered:r', '');
    expect(wasAnswered('r')).toBe(false);
    localStorage.setItem('answered:r', '[{}]');
    expect(wasAnswered('r')).toBe(true);
    vi.stubGlobal('localStorage', {
      getItem() {
        throw new Error('denied');
      },
    });
    expect(wasAnswered('r')).toBe(false);
  });
});

import { describe, expect, it } from 'vitest';
import {
  answersToMessage,
  defaultOption,
  hasOptionPreviews,
  openQuestionIndex,
  parseOption,
  previewImagePath,
  visibleQuestionCount,
  type ParsedOption,
  type Question,
} from '../../../src/feed';

describe('parseOption', () => {
  it.each<[string, ParsedOption]>([
    ['Low poly (Recommended) - smooth modelled shapes', { title: 'Low poly', detail: 'Smooth modelled shapes', recommended: true, badge: 'Recommended' }],
    ['  Blocky  ', { title: 'Blocky', detail: '', recommended: false }],
    ['Blocky (default)', { title: 'Blocky', detail: '', recommended: true, badge: 'Default' }],
    ['Both (Default) (Recommended)', { title: 'Both', detail: '', recommended: true, badge: 'Recommended' }],
    ['Meshes (asset uploads) — detailed', { title: 'Meshes', detail: 'Detailed', recommended: false }],
    ['Meshes (asset upload)', { title: 'Meshes', detail: '', recommended: false }],
    ['Small – a quick map', { title: 'Small', detail: 'A quick map', recommended: false }],
    ['A - b - c', { title: 'A', detail: 'B - c', recommended: false }],
    ['Well-lit room', { title: 'Well-lit room', detail: '', recommended: false }],
    ['Castle (tall walls)', { title: 'Castle', detail: 'Tall walls', recommended: false }],
    ['Castle (recommended: tall walls)', { title: 'Castle', detail: 'Tall walls', recommended: true, badge: 'Recommended' }],
    ['Castle (default-tall walls)', { title: 'Castle', detail: 'Tall walls', recommended: true, badge: 'Default' }],
    ['(Parenthesised) text', { title: '(Parenthesised) text', detail: '', recommended: false }],
    ['x (y', { title: 'x (y', detail: '', recommended: false }],
  ])('%s', (text, expected) => {
    expect(parseOption(text)).toEqual(expected);
  });
});

const q = (id: string, options: string[], extra: Partial<Question> = {}): Question => ({ id, question: id, options, ...extra });

describe('option helpers', () => {
  it('defaultOption takes the first badged option, else the first', () => {
    expect(defaultOption(q('a', ['One', 'Two (default)', 'Three (recommended)']))).toBe('Two (default)');
    expect(defaultOption(q('a', ['One', 'Two']))).toBe('One');
    expect(defaultOption(q('a', []))).toBeUndefined();
  });

  it('answersToMessage joins titles and own words per question, one line each', () => {
    const questions = [q('style', ['Low poly (Recommended) - smooth']), q('size', ['Small', 'Large']), q('extra', [])];
    const message = answersToMessage(questions, [
      { question_id: 'size', selected: ['Large', 'Small'], text: '  with a moat ' },
      { question_id: 'style', selected: ['Low poly (Recommended) - smooth'], text: '' },
      { question_id: 'extra', selected: [], text: '   ' },
      { question_id: 'unknown', selected: ['X'], text: 'y' },
    ]);
    expect(message).toBe('Low poly\nLarge, Small, with a moat');
  });

  it.each<[string | undefined, string | null]>([
    ['ui_style/low_poly', '/previews/ui_style/low_poly.webp'],
    ['  UI_Style/Blocky ', '/previews/ui_style/blocky.webp'],
    ['ui_style/low-poly', null],
    ['../secret/x', null],
    ['ui_style/a/b', null],
    ['a'.repeat(25) + '/x', null],
    ['x/' + 'b'.repeat(37), null],
    [undefined, null],
  ])('previewImagePath(%s)', (key, expected) => {
    expect(previewImagePath(key === undefined ? {} : { key })).toBe(expected);
  });

  it('hasOptionPreviews needs a non-null preview with a ref or a valid key', () => {
    expect(hasOptionPreviews(q('a', ['x'], { previews: [null, { key: 'bad key' }] }))).toBe(false);
    expect(hasOptionPreviews(q('a', ['x'], { previews: [null, { key: 'ui_style/blocky' }] }))).toBe(true);
    expect(hasOptionPreviews(q('a', ['x'], { previews: [{ ref: { artifact_id: 'a', kind: 'image', manifest_sha256: 's' } }] }))).toBe(true);
    expect(hasOptionPreviews(q('a', ['x']))).toBe(false);
  });

  it.each<[number, boolean[], number]>([
    [0, [], 0],
    [-1, [], 0],
    [3, [false, false, false], 1],
    [3, [true, false, false], 2],
    [3, [true, false, true], 2],
    [3, [true, true, true], 3],
  ])('visibleQuestionCount(%i, %j) = %i', (n, answered, expected) => {
    expect(visibleQuestionCount(n, answered)).toBe(expected);
  });

  it.each<[number, boolean[], number | null, number]>([
    [0, [], null, -1],
    [1, [true], null, 0],
    [1, [false], 5, 0],
    [3, [true, false, false], null, 1],
    [3, [true, false, false], 0, 0],
    [3, [true, false, false], 3, 1],
    [3, [true, true, true], null, -1],
  ])('openQuestionIndex(%i, %j, %s) = %i', (n, answered, chosen, expected) => {
    expect(openQuestionIndex(n, answered, chosen)).toBe(expected);
  });
});

import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { AnswerRecord, Question } from '../../../src/feed/types';
import {
  cardProgress,
  chooseOption,
  defaultsLabel,
  enterFolds,
  fillDefaults,
  nextDraft,
  openDraft,
  questionSuffix,
  sendableRecords,
  startingAnswers,
  stepsLeftText,
  type CardDraft,
  type DraftAction,
} from '../../../src/question/answers';
import { deliverAnswers, readRecords } from '../../../src/question/storage';
import { answeredSummary } from '../../../src/question/summary';

const style: Question = { id: 'art_style', question: 'Which style?', options: ['Blocky', 'Low poly (Recommended)', 'Realistic'] };
const size: Question = { id: 'size', question: 'How big?', options: ['Small', 'Medium (default)', 'Large'] };
const extras: Question = { id: 'extras', question: 'Extras?', options: ['Boats', 'Fish', 'Gulls'], multiple: true, required: false };
const issue = { kind: 'missing_uploads' as const };

describe('stored answers', () => {
  beforeEach(() => localStorage.clear());

  it('keeps only well-formed records; anything unreadable counts as nothing stored', () => {
    localStorage.setItem(
      'answers:r1',
      JSON.stringify([
        { question_id: 'size', selected: ['Small'], text: '' },
        { question_id: 7, selected: [], text: '' },
        { question_id: 'x', selected: 'Small', text: '' },
        { question_id: 'y', selected: [], text: null },
        'junk',
        null,
      ]),
    );
    expect(readRecords('answers:r1')).toEqual([{ question_id: 'size', selected: ['Small'], text: '' }]);
    for (const bad of ['{not json', '{"question_id":"size"}', '""']) {
      localStorage.setItem('answers:r2', bad);
      expect(readRecords('answers:r2')).toEqual([]);
    }
    expect(readRecords('answers:none')).toEqual([]);
  });

  it('matches records to questions by id; selections keep only known options, one for a single choice', () => {
    const stored = [
      { question_id: 'extras', selected: ['Fish', 'Sharks', 'Boats', 'Fish'], text: 'and a pier' },
      { question_id: 'size', selected: ['Huge', 'Large', 'Small'], text: '' },
    ];
    expect(startingAnswers([style, size, extras], stored)).toEqual([
      { question_id: 'art_style', selected: [], text: '' },
      { question_id: 'size', selected: ['Large'], text: '' },
      { question_id: 'extras', selected: ['Fish', 'Boats'], text: 'and a pier' },
    ]);
  });
});

describe('answered, required and ready', () => {
  it('a blocked option or own words do not answer, and keep the card from being ready', () => {
    const cases: [string, { selected: string[]; text: string }, boolean, boolean][] = [
      ['nothing', { selected: [], text: '' }, false, false],
      ['blocky option', { selected: ['Blocky'], text: '' }, true, true],
      ['upload option', { selected: ['Low poly (Recommended)'], text: '' }, false, false],
      ['blocky words', { selected: [], text: 'lego bricks' }, true, true],
      ['low poly words', { selected: [], text: 'Custom low poly look' }, false, false],
      ['blank words', { selected: [], text: '   ' }, false, false],
    ];
    for (const [what, record, answered, ready] of cases) {
      const answers = [{ question_id: 'art_style', ...record }];
      const progress = cardProgress([style], answers, issue);
      expect(progress.answered[0], what).toBe(answered);
      expect(progress.ready, what).toBe(ready);
    }
    // Without an issue nothing is blocked.
    expect(cardProgress([style], [{ question_id: 'art_style', selected: [], text: 'low poly' }], null).ready).toBe(true);
  });

  it('optional questions need no answer; the foot counts the required ones left', () => {
    const answers = startingAnswers([style, size, extras], []);
    expect(cardProgress([style, size, extras], answers, null).stepsLeft).toBe(2);
    expect(stepsLeftText(1)).toBe('1 step left');
    expect(stepsLeftText(3)).toBe('3 steps left');
    expect([extras, { ...extras, required: true }, { ...size, required: false }, size].map(questionSuffix)).toEqual([
      ' · multi · optional',
      ' · pick any',
      ' · optional',
      '',
    ]);
  });
});

describe('choosing', () => {
  it('a single choice replaces the selection or clears it when picked again', () => {
    const record = { question_id: 'size', selected: [] as string[], text: '' };
    const first = chooseOption(size, record, 'Small');
    expect(first).toEqual({ record: { ...record, selected: ['Small'] }, keepChosen: false });
    expect(chooseOption(size, first.record, 'Large').record.selected).toEqual(['Large']);
    expect(chooseOption(size, first.record, 'Small')).toEqual({ record: { ...record, selected: [] }, keepChosen: true });
    // Only a true makes a multiple choice; anything else the service sends is a single one.
    const loose = { ...size, multiple: 'yes' } as unknown as Question;
    expect(chooseOption(loose, first.record, 'Large').record.selected).toEqual(['Large']);
    expect(questionSuffix(loose)).toBe('');
  });

  it('a multiple choice adds at the end or removes, and stays chosen', () => {
    let record: AnswerRecord = { question_id: 'extras', selected: [], text: '' };
    for (const option of ['Fish', 'Boats', 'Fish']) record = chooseOption(extras, record, option).record;
    expect(record.selected).toEqual(['Boats']);
    expect(chooseOption(extras, record, 'Gulls').keepChosen).toBe(true);
  });
});

describe('defaults', () => {
  it('skip blocked options, even a recommended one, and keep answered questions', () => {
    const answers = [
      { question_id: 'art_style', selected: [], text: '' },
      { question_id: 'size', selected: ['Large'], text: '' },
    ];
    expect(fillDefaults([style, size], answers, issue).map((r) => r.selected)).toEqual([['Blocky'], ['Large']]);
    expect(fillDefaults([style, size], answers, null).map((r) => r.selected)).toEqual([['Low poly (Recommended)'], ['Large']]);
  });

  it('are offered while not ready when every required question has an open option', () => {
    const empty = startingAnswers([style, size], []);
    expect(defaultsLabel([style, size], empty, null)).toBe('Use defaults');
    const one = [empty[0]!, { ...empty[1]!, selected: ['Small'] }];
    expect(defaultsLabel([style, size], one, null)).toBe('Defaults for rest');
    const all = [{ ...empty[0]!, selected: ['Blocky'] }, one[1]!];
    expect(defaultsLabel([style, size], all, null)).toBeNull();
    const free: Question = { id: 'name', question: 'Name?', options: [] };
    expect(defaultsLabel([free, size], startingAnswers([free, size], []), null)).toBeNull();
    const allUploads: Question = { id: 'style', question: 'Style?', options: ['Low poly', 'Realistic'] };
    expect(defaultsLabel([allUploads], startingAnswers([allUploads], []), issue)).toBeNull();
    expect(defaultsLabel([extras], startingAnswers([extras], []), null)).toBeNull();
  });

  it('what is sent loses blocked options and blocked words', () => {
    const answers = [{ question_id: 'art_style', selected: ['Realistic', 'Blocky'], text: 'low poly trees' }];
    expect(sendableRecords([style], answers, issue)).toEqual([{ question_id: 'art_style', selected: ['Blocky'], text: '' }]);
  });
});

describe('answered summary', () => {
  it('the answers sent from this window come first', () => {
    const sent = [
      { question_id: 'art_style', selected: ['Low poly (Recommended)'], text: 'with fog' },
      { question_id: 'size', selected: [], text: '' },
    ];
    expect(answeredSummary([style, size], sent, 'ignored')).toEqual({
      summary: 'Low poly, with fog',
      rows: [{ label: 'Which style?', value: 'Low poly, with fog' }],
    });
  });

  it('a free reply that names options puts each line under the question it names', () => {
    const reply = 'medium\n\n  Blocky  ';
    expect(answeredSummary([style, size], [], reply)).toEqual({
      summary: 'medium · Blocky',
      rows: [
        { label: 'How big?', value: 'medium' },
        { label: 'Which style?', value: 'Blocky' },
      ],
    });
    // "Use defaults" reads as answers too; its line goes to the first question not yet used.
    expect(answeredSummary([style, size], [], 'Use defaults').rows).toEqual([{ label: 'Which style?', value: 'Use defaults' }]);
  });

  it('any other reply is one row; nothing at all is "Answered"', () => {
    const reply = 'Low poly please\nand make it big';
    expect(answeredSummary([style], [], reply)).toEqual({
      summary: 'Low poly please · and make it big',
      rows: [{ label: 'Your reply', value: 'Low poly please\nand make it big' }],
    });
    expect(answeredSummary([style], [], '  ')).toEqual({ summary: 'Answered', rows: [] });
    const long = 'x'.repeat(200);
    expect(answeredSummary([style], [], long).summary).toHaveLength(110);
  });
});

describe('the draft of an open card', () => {
  const empty = startingAnswers([style, size, extras], []);
  const draft = (over: Partial<CardDraft> = {}): CardDraft => ({ ...openDraft(empty), ...over });
  const picked = (index: number, ...selected: string[]) => empty.map((r, i) => (i === index ? { ...r, selected } : r));
  const withText = (index: number, text: string) => empty.map((r, i) => (i === index ? { ...r, text } : r));

  it.each<[string, CardDraft, DraftAction, Partial<CardDraft>]>([
    [
      'a single choice picked folds its question',
      draft({ chosen: 1 }),
      { type: 'pick', index: 1, question: size, option: 'Small' },
      { answers: picked(1, 'Small'), chosen: null },
    ],
    [
      'the picked single choice again clears it and keeps it open',
      draft({ answers: picked(1, 'Small') }),
      { type: 'pick', index: 1, question: size, option: 'Small' },
      { answers: empty, chosen: 1 },
    ],
    [
      'a multiple choice stays open while picking',
      draft(),
      { type: 'pick', index: 2, question: extras, option: 'Fish' },
      { answers: picked(2, 'Fish'), chosen: 2 },
    ],
    [
      'words typed open their question and keep its field',
      draft(),
      { type: 'type', index: 0, text: 'lego' },
      { answers: withText(0, 'lego'), chosen: 0, customOpen: new Set([0]) },
    ],
    [
      'a field emptied stays open',
      draft({ answers: withText(0, 'lego'), customOpen: new Set([0]) }),
      { type: 'type', index: 0, text: '' },
      { answers: empty, chosen: 0, customOpen: new Set([0]) },
    ],
    ['"Custom…" opens the field and its question', draft(), { type: 'openCustom', index: 1 }, { chosen: 1, customOpen: new Set([1]) }],
    [
      'new questions read their answers and open none',
      draft({ chosen: 2, customOpen: new Set([0]), sending: true }),
      { type: 'load', answers: picked(1, 'Large') },
      { answers: picked(1, 'Large'), chosen: null, customOpen: new Set(), sending: true },
    ],
    [
      'an issue takes blocked options out',
      draft({ answers: picked(0, 'Low poly (Recommended)', 'Blocky') }),
      { type: 'dropBlocked', questions: [style, size, extras], issue },
      { answers: picked(0, 'Blocky') },
    ],
    [
      'defaults fill what is unanswered',
      draft({ answers: picked(1, 'Large') }),
      { type: 'fillDefaults', questions: [style, size, extras], issue },
      {
        answers: [
          { ...empty[0]!, selected: ['Blocky'] },
          { ...empty[1]!, selected: ['Large'] },
          { ...empty[2]!, selected: ['Boats'] },
        ],
      },
    ],
    ['a send starts', draft(), { type: 'sending', sending: true }, { sending: true }],
    ['a refusal pulses', draft(), { type: 'pulse', pulse: true }, { pulse: true }],
  ])('%s', (_what, before, action, after) => {
    const frozen = structuredClone(before);
    expect(nextDraft(before, action)).toEqual({ ...before, ...after });
    // The draft it came from stays as it was.
    expect(before).toEqual(frozen);
  });

  it.each<[string, CardDraft, DraftAction]>([
    ['a question out of range', draft(), { type: 'pick', index: 7, question: size, option: 'Small' }],
    ['words for a question out of range', draft(), { type: 'type', index: -1, text: 'x' }],
    ['the open question chosen again', draft({ chosen: 1 }), { type: 'choose', index: 1 }],
    ['"Custom…" of the open field again', draft({ chosen: 1, customOpen: new Set([1]) }), { type: 'openCustom', index: 1 }],
    ['an issue that blocks nothing chosen', draft({ answers: picked(0, 'Blocky') }), { type: 'dropBlocked', questions: [style, size, extras], issue }],
    ['a pulse already on', draft({ pulse: true }), { type: 'pulse', pulse: true }],
  ])('%s changes nothing: the same draft comes back', (_what, before, action) => {
    expect(nextDraft(before, action)).toBe(before);
  });

  it('Enter folds an answered question while others are left to do, else sends', () => {
    const progress = (answers: AnswerRecord[]) => cardProgress([style, size], answers, null);
    const one = startingAnswers([style, size], [{ question_id: 'size', selected: ['Small'], text: '' }]);
    expect(enterFolds(2, progress(one), 1)).toBe(true);
    expect(enterFolds(2, progress(one), 0)).toBe(false);
    const both = [{ ...one[0]!, selected: ['Blocky'] }, one[1]!];
    expect(enterFolds(2, progress(both), 1)).toBe(false);
    expect(enterFolds(1, cardProgress([size], [one[1]!], null), 0)).toBe(false);
  });
});

describe('delivering answers', () => {
  beforeEach(() => localStorage.clear());
  const sent = [{ question_id: 'size', selected: ['Small'], text: '' }];

  it.each<[string, () => Promise<boolean>, boolean]>([
    ['delivered', async () => true, true],
    ['refused', async () => false, false],
    ['failed', async () => Promise.reject(new Error('offline')), false],
    [
      'thrown before any answer',
      () => {
        throw new Error('no window');
      },
      false,
    ],
  ])('%s', async (_what, deliver, delivered) => {
    localStorage.setItem('answers:r1', JSON.stringify(sent));
    let seen: unknown = null;
    const spy = vi.fn(() => {
      seen = readRecords('answered:r1');
      return deliver();
    });
    await expect(deliverAnswers('r1', sent, spy)).resolves.toBe(delivered);
    // Marked sent before the send starts, so the answered card can show the answers.
    expect(seen).toEqual(sent);
    expect(readRecords('answered:r1')).toEqual(delivered ? sent : []);
    expect(readRecords('answers:r1')).toEqual(delivered ? [] : sent);
  });
});

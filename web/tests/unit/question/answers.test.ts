import { beforeEach, describe, expect, it } from 'vitest';
import type { AnswerRecord, Question } from '../../../src/feed/types';
import {
  cardProgress,
  chooseOption,
  defaultsLabel,
  fillDefaults,
  questionSuffix,
  sendableRecords,
  startingAnswers,
  stepsLeftText,
} from '../../../src/question/answers';
import { readRecords } from '../../../src/question/storage';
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

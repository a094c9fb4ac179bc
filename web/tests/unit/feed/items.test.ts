import { describe, expect, it, test } from 'vitest';
import { applyFeedEvent, applyFeedEvents, isThinking, OUT_OF_CREDITS_NOTE, STOPPED_NOTE, turnErrorText, type FeedEvent, type Item } from '../../../src/feed';

const NOW = 1_700_000_000;

function reduce(events: FeedEvent[], start: readonly Item[] = []): readonly Item[] {
  return events.reduce<readonly Item[]>((items, event) => applyFeedEvent(items, event, NOW), start);
}

describe('applyFeedEvent', () => {
  it('merges consecutive text pieces into one agent item, keeping the first turn id and seq', () => {
    const items = reduce([
      { kind: 'text', text: 'Hel', seq: 4, at: 10 },
      { kind: 'text', text: 'lo', turn_id: 'T1', seq: 5, at: 11 },
      { kind: 'text', text: '!', turn_id: 'T2', seq: 6 },
    ]);
    expect(items).toEqual([{ t: 'agent', text: 'Hello!', at: 10, turnId: 'T1', seq: 4 }]);
  });

  it('starts a new agent item after a non-blank step, not after a blank one', () => {
    const split = reduce([
      { kind: 'text', text: 'a', turn_id: 'T' },
      { kind: 'plan', text: 'Placing walls', at: 5 },
      { kind: 'text', text: 'b', turn_id: 'T' },
    ]);
    expect(split.map((i) => i.t)).toEqual(['agent', 'step', 'agent']);
    const joined = reduce([
      { kind: 'text', text: 'a' },
      { kind: 'plan', text: '  \n' },
      { kind: 'text', text: 'b' },
    ]);
    expect(joined).toEqual([{ t: 'agent', text: 'ab', at: NOW }]);
  });

  it('keeps the untrimmed step text and dates events without at by now', () => {
    expect(reduce([{ kind: 'plan', text: '  Roof ' }])).toEqual([{ t: 'step', text: '  Roof ', at: NOW }]);
  });

  it('takes a turn id only when non-empty and a seq only when it is a number', () => {
    expect(reduce([{ kind: 'text', text: 'x', turn_id: '', seq: '3' }])).toEqual([{ t: 'agent', text: 'x', at: NOW }]);
  });

  it.each<[string, FeedEvent, boolean]>([
    ['blank plan', { kind: 'plan', text: ' ' }, true],
    ['active thinking', { kind: 'thinking', status: 'active' }, true],
    ['other thinking', { kind: 'thinking', status: 'pondering' }, true],
    ['question without questions', { kind: 'question', request_id: 'r', questions: [] }, true],
    ['empty notice', { kind: 'notice', text: '' }, true],
    ['unknown kind', { kind: 'mystery' }, true],
    ['done', { kind: 'done' }, false],
    ['done thinking', { kind: 'thinking', status: 'done' }, false],
    ['completed turn', { kind: 'turn', status: 'completed' }, false],
    ['non-blank plan', { kind: 'plan', text: 'x' }, false],
  ])('a passing note survives %s: %s', (_name, event, survives) => {
    const start = reduce([{ kind: 'notice', text: 'Saving…' }]);
    const after = applyFeedEvent(start, event, NOW);
    expect(after.some((i) => i.t === 'note' && i.transient)).toBe(survives);
  });

  it('returns the very same list for events that change nothing', () => {
    const start = reduce([{ kind: 'text', text: 'x' }]);
    expect(applyFeedEvent(start, { kind: 'plan', text: '' }, NOW)).toBe(start);
    expect(applyFeedEvent(start, { kind: 'zzz' }, NOW)).toBe(start);
  });

  it('replaces an earlier question of the same request and keeps others', () => {
    const q = (id: string) => [{ id, question: id, options: [] }];
    const items = reduce([
      { kind: 'question', request_id: 'r1', questions: q('a'), at: 1 },
      { kind: 'question', request_id: 'r2', questions: q('b'), at: 2 },
      { kind: 'question', request_id: 'r1', questions: q('c'), at: 3 },
    ]);
    expect(items.map((i) => (i.t === 'question' ? `${i.requestId}:${i.questions[0]!.id}` : i.t))).toEqual(['r2:b', 'r1:c']);
  });

  it('a new passing note replaces the previous one', () => {
    const items = reduce([
      { kind: 'notice', text: 'one' },
      { kind: 'notice', text: 'two' },
    ]);
    expect(items).toEqual([{ t: 'note', text: 'two', transient: true }]);
  });

  it.each<[string, FeedEvent, Item[]]>([
    ['completed', { kind: 'turn', status: 'completed' }, []],
    ['cancelled', { kind: 'turn', status: 'cancelled' }, [{ t: 'note', text: STOPPED_NOTE }]],
    [
      'out of credits wins over cancelled',
      { kind: 'turn', status: 'cancelled', error: 'out_of_credits' },
      [{ t: 'note', text: OUT_OF_CREDITS_NOTE, tone: 'warning' }],
    ],
    ['out of credits when completed', { kind: 'turn', status: 'completed', error: 'out_of_credits' }, []],
    [
      'busy service',
      { kind: 'turn', status: 'failed', error: 'model_service_busy' },
      [{ t: 'note', text: turnErrorText('model_service_busy'), tone: 'warning' }],
    ],
    ['other failure', { kind: 'turn', status: 'failed', error: 'boom' }, [{ t: 'note', text: turnErrorText(), tone: 'warning' }]],
  ])('turn notes: %s', (_name, event, expected) => {
    expect(applyFeedEvent([], event, NOW)).toEqual(expected);
  });

  it('turn error texts', () => {
    expect(turnErrorText('model_service_busy')).toBe('The AI service is too busy right now. Your work so far is saved; please try again in a few minutes.');
    expect(turnErrorText(undefined)).toBe('This reply stopped because of a problem on our side. Your work so far is saved; send a message to try again.');
  });

  it('user, image and done items carry their fields', () => {
    const ref = { artifact_id: 'A', kind: 'image', manifest_sha256: 'ff' };
    const files = [{ name: 'a.png', content_type: 'image/png', bytes: 10 }];
    expect(
      reduce([
        { kind: 'user', text: 'hi', attachments: files, at: 3 },
        { kind: 'image', label: 'Front', ref, at: 4 },
        { kind: 'done', at: 9 },
      ]),
    ).toEqual([
      { t: 'user', text: 'hi', at: 3, files },
      { t: 'image', label: 'Front', ref, at: 4 },
      { t: 'done', at: 9 },
    ]);
  });

  it('never edits the items it is given', () => {
    const start = Object.freeze([Object.freeze({ t: 'agent', text: 'a', at: 1 }) as Item]);
    const next = applyFeedEvent(start, { kind: 'text', text: 'b' }, NOW);
    expect(start[0]).toEqual({ t: 'agent', text: 'a', at: 1 });
    expect(next[0]).toEqual({ t: 'agent', text: 'ab', at: 1 });
  });

  it('reads malformed events as empty', () => {
    expect(reduce([{ kind: 'user', text: 7 } as FeedEvent])).toEqual([{ t: 'user', text: '', at: NOW }]);
    expect(reduce([{ kind: 'notice' }])).toEqual([]);
  });
});

describe('isThinking', () => {
  it.each<[string, Item[], boolean]>([
    ['nothing', [], false],
    ['active thinking last', [{ t: 'thinking', active: true }], true],
    [
      'thinking behind a step',
      [
        { t: 'thinking', active: true },
        { t: 'step', text: 's' },
      ],
      true,
    ],
    ['stopped thinking', [{ t: 'thinking', active: false }], false],
    [
      'agent after thinking',
      [
        { t: 'thinking', active: true },
        { t: 'agent', text: 'x' },
      ],
      false,
    ],
    [
      'user after thinking',
      [
        { t: 'thinking', active: true },
        { t: 'user', text: 'x' },
      ],
      false,
    ],
    [
      'error after thinking',
      [
        { t: 'thinking', active: true },
        { t: 'err', text: 'x' },
      ],
      false,
    ],
  ])('%s', (_name, items, expected) => {
    expect(isThinking(items)).toBe(expected);
  });
});

describe('applyFeedEvents', () => {
  test('a run of events gives what one applyFeedEvent each gives, passing notes and repeated questions included', () => {
    const q = (id: string, text: string) => ({ kind: 'question', request_id: id, questions: [{ id: 'a', question: text, options: ['x'] }] });
    const events: FeedEvent[] = [
      { kind: 'user', text: 'hi', at: 1 },
      { kind: 'notice', text: 'Studio is busy' },
      { kind: 'thinking', status: 'active' },
      { kind: 'thinking', status: 'active' },
      { kind: 'notice', text: 'Still busy' },
      { kind: 'plan', text: '  ' },
      { kind: 'text', text: 'Part ', turn_id: 't1', at: 2 },
      { kind: 'notice', text: 'passing' },
      { kind: 'text', text: 'two', seq: 9 },
      q('r1', 'first'),
      { kind: 'image', label: 'shot', ref: { artifact_id: 'a' }, at: 3 },
      q('r1', 'again'),
      { kind: 'notice', text: '' },
      { kind: 'turn', status: 'failed', error: 'model_service_busy' },
      { kind: 'turn', status: 'completed' },
      { kind: 'unknown' },
      { kind: 'done', at: 4 },
      { kind: 'notice', text: 'last' },
    ];
    const folded = events.reduce<readonly Item[]>((items, event) => applyFeedEvent(items, event, 100), []);
    expect(applyFeedEvents([], events, 100)).toEqual(folded);
    const start = applyFeedEvents([], events.slice(0, 5), 100);
    expect(applyFeedEvents(start, events.slice(5), 100)).toEqual(folded);
    expect(folded.filter((i) => i.t === 'question')).toHaveLength(1);
  });
});

import { afterEach, describe, expect, it } from 'vitest';
import { applyFeedEvent, buildThreadBlocks, type Block, type FeedEvent, type Item, type Question } from '../../../src/feed';

const styleQuestion: Question = { id: 'art_style', question: 'Which look?', options: ['Blocky', 'Low poly (Recommended)'] };
const card = (requestId: string, at = 5, questions: Question[] = [styleQuestion]): Item => ({ t: 'question', requestId, questions, at });

function shape(blocks: Block[]): string[] {
  return blocks.map((b) => b.key);
}

afterEach(() => localStorage.clear());

describe('buildThreadBlocks', () => {
  it('keys blocks by kind letter and position', () => {
    const ref = { artifact_id: 'a', kind: 'image', manifest_sha256: 'x' };
    const items: Item[] = [
      { t: 'user', text: 'make a castle', at: 100 },
      { t: 'thinking', active: true },
      { t: 'step', text: ' Walls ', at: 110 },
      { t: 'agent', text: 'Done.', at: 120, turnId: 'T' },
      { t: 'image', label: 'Front', ref, at: 121 },
      { t: 'note', text: 'Saved', tone: 'success' },
      { t: 'err', text: 'Not delivered', supportCode: 'R1' },
      { t: 'done', at: 160 },
    ];
    const blocks = buildThreadBlocks(items, false);
    expect(shape(blocks)).toEqual(['u0', 'a2', 't3', 'p4', 'n5', 'e6', 'd7']);
    expect(blocks[1]).toEqual({
      b: 'activity',
      key: 'a2',
      steps: [{ key: 's2', label: 'Walls', state: 'done', at: 110 }],
      start: 110,
      end: 110,
      active: false,
    });
    expect(blocks[2]).toMatchObject({ b: 'agent', messageKey: 'T', turnId: 'T', streaming: false });
    expect(blocks[6]).toEqual({ b: 'turn', key: 'd7', seconds: 60 });
  });

  it.each<[string, number, string[]]>([
    ['600 s later joins the block', 600, ['a0']],
    ['601 s later starts a new block', 601, ['a0', 'a1']],
  ])('activity boundary: %s', (_name, gap, keys) => {
    const blocks = buildThreadBlocks(
      [
        { t: 'step', text: 'one', at: 1000 },
        { t: 'step', text: 'two', at: 1000 + gap },
      ],
      false,
    );
    expect(shape(blocks)).toEqual(keys);
  });

  it('measures the gap from the last step of the block, and steps without a time join it', () => {
    const blocks = buildThreadBlocks(
      [
        { t: 'step', text: 'a', at: 0 },
        { t: 'step', text: 'b', at: 500 },
        { t: 'step', text: 'c' },
        { t: 'step', text: 'd', at: 1100 },
      ],
      false,
    );
    expect(blocks).toHaveLength(1);
    expect(blocks[0]).toMatchObject({ start: 0, end: 1100 });
  });

  it('anything shown between steps closes the activity block, a thinking item does not', () => {
    const blocks = buildThreadBlocks(
      [
        { t: 'step', text: 'a', at: 0 },
        { t: 'thinking', active: false },
        { t: 'step', text: 'b', at: 1 },
        { t: 'agent', text: ' ', at: 2 },
        { t: 'step', text: 'c', at: 3 },
      ],
      false,
    );
    expect(shape(blocks)).toEqual(['a0', 'a4']);
  });

  it('places question cards after everything else of their turn', () => {
    const items: Item[] = [
      { t: 'user', text: 'go', at: 0 },
      card('r1', 5),
      { t: 'step', text: 'thinking about it', at: 6 },
      { t: 'agent', text: 'Pick a style', at: 7 },
      { t: 'done', at: 8 },
    ];
    expect(shape(buildThreadBlocks(items, false))).toEqual(['u0', 'a2', 't3', 'q:r1', 'd4']);
  });

  it('an unanswered card at the end stays open; a later card answers an earlier one', () => {
    const open = buildThreadBlocks([card('r1')], false);
    expect(open[0]).toMatchObject({ b: 'question', answered: false });
    expect(open[0]).not.toHaveProperty('replyText');
    const two = buildThreadBlocks([card('r1'), { t: 'agent', text: 'more' }, card('r2')], false);
    expect(two.filter((b) => b.b === 'question').map((b) => [b.key, b.b === 'question' && b.answered])).toEqual([
      ['q:r1', true],
      ['q:r2', false],
    ]);
  });

  it.each<[string, Item, boolean]>([
    ['a typed option title', { t: 'user', text: 'low poly', at: 9 }, true],
    ['an option title with more words', { t: 'user', text: 'Low poly please', at: 9 }, false],
    ['a message sent from the card', { t: 'user', text: 'anything at all', at: 9, fromQuestion: true }, true],
    ['an answer with files', { t: 'user', text: 'low poly', at: 9, files: [{ name: 'a.png', content_type: 'image/png', bytes: 1 }] }, false],
    ['use defaults', { t: 'user', text: 'Use defaults.', at: 9 }, true],
  ])('a reply after a card: %s', (_name, reply, hidden) => {
    const blocks = buildThreadBlocks([{ t: 'user', text: 'build', at: 0 }, card('r1'), reply], false);
    expect(blocks.some((b) => b.key === 'u2')).toBe(!hidden);
    expect(blocks.find((b) => b.b === 'question')).toMatchObject({ answered: true, replyText: (reply as { text: string }).text });
  });

  it('hides the reply to a card whose answers were stored as sent', () => {
    localStorage.setItem('answered:r1', '[]');
    const blocks = buildThreadBlocks([card('r1'), { t: 'user', text: 'free text', at: 9 }], false);
    expect(shape(blocks)).toEqual(['q:r1']);
  });

  it('counts only the first user item after a card', () => {
    const blocks = buildThreadBlocks([card('r1'), { t: 'user', text: 'hello', at: 9 }, { t: 'user', text: 'low poly', at: 10 }], false);
    expect(shape(blocks)).toEqual(['q:r1', 'u1', 'u2']);
  });

  it('message keys: per turn, by seq, by count of earlier replies', () => {
    const items: Item[] = [
      { t: 'agent', text: 'a', turnId: 'T' },
      { t: 'step', text: 's' },
      { t: 'agent', text: 'b', turnId: 'T' },
      { t: 'step', text: 's' },
      { t: 'agent', text: '   ' },
      { t: 'step', text: 's' },
      { t: 'agent', text: 'c', turnId: 'T' },
      { t: 'step', text: 's' },
      { t: 'agent', text: 'd', seq: 41 },
      { t: 'step', text: 's' },
      { t: 'agent', text: 'e' },
    ];
    const keys = buildThreadBlocks(items, false).flatMap((b) => (b.b === 'agent' ? [b.messageKey] : []));
    expect(keys).toEqual(['T', 'T:1', 'T:2', 'seq:41', 'msg:4']);
  });

  it('turn length: from the user item to the done item, absent without a start', () => {
    const blocks = buildThreadBlocks(
      [
        { t: 'user', text: 'a', at: 10 },
        { t: 'done', at: 10.5 },
        { t: 'done', at: 20 },
        { t: 'step', text: 's', at: 30 },
        { t: 'done', at: 50 },
      ],
      false,
    );
    expect(blocks.filter((b) => b.b === 'turn')).toEqual([
      { b: 'turn', key: 'd1', seconds: 0.5 },
      { b: 'turn', key: 'd2' },
      { b: 'turn', key: 'd4', seconds: 20 },
    ]);
  });

  it('passing notes show only while live and do not close the activity block', () => {
    const items: Item[] = [
      { t: 'step', text: 'a', at: 0 },
      { t: 'note', text: 'Saving', transient: true },
      { t: 'step', text: 'b', at: 1 },
    ];
    expect(shape(buildThreadBlocks(items, false))).toEqual(['a0']);
    const live = buildThreadBlocks(items, true);
    expect(shape(live)).toEqual(['a0', 'n1']);
    expect(live[0]).toMatchObject({ active: true });
    expect(live[1]).toMatchObject({ tone: 'info' });
  });

  it('while live: the last reply streams and the running activity is active', () => {
    const items: Item[] = [
      { t: 'user', text: 'go', at: 0 },
      { t: 'step', text: 'a', at: 1 },
      { t: 'step', text: 'b', at: 2 },
      { t: 'agent', text: 'writing', at: 3 },
    ];
    const streaming = buildThreadBlocks(items, true);
    expect(streaming[2]).toMatchObject({ b: 'agent', streaming: true });
    expect(streaming[1]).toMatchObject({ active: false });

    const working = buildThreadBlocks([...items, { t: 'step', text: 'c', at: 4 }, { t: 'note', text: 'n' }], true);
    expect(working[3]).toMatchObject({ b: 'activity', active: true });
    expect((working[3] as Extract<Block, { b: 'activity' }>).steps.map((s) => s.state)).toEqual(['active']);
    expect(working[1]).toMatchObject({ active: false });

    const idle = buildThreadBlocks([...items, { t: 'step', text: 'c', at: 4 }], false);
    expect(idle.some((b) => b.b === 'activity' && b.active)).toBe(false);
  });

  it('a card ends the search for the running activity', () => {
    const blocks = buildThreadBlocks([{ t: 'step', text: 'a', at: 1 }, card('r1')], true);
    expect(blocks[0]).toMatchObject({ active: false });
  });

  it('a card whose questions lack options or previews still builds, and its reply stays shown', () => {
    const broken = [
      { id: 'style', question: 'Look?' },
      { id: 'x', question: 'Y?', options: [7, null], previews: 'none' },
    ] as unknown as Question[];
    const blocks = buildThreadBlocks([card('r1', 5, broken), { t: 'user', text: 'anything', at: 9 }], false);
    expect(shape(blocks)).toEqual(['q:r1', 'u1']);
  });

  it.each<[string, unknown[], number]>([
    ['null', [null, { id: 'art_style', question: 'Look?', options: ['Blocky'] }], 1],
    ['text and a list', ['art_style', ['Blocky']], 0],
    ['options that are not a list', [{ id: 'art_style', question: 'Look?', options: 'Blocky' }], 1],
  ])('a question event holding %s: entries that are not objects are skipped', (_name, questions, kept) => {
    const items = applyFeedEvent([], { kind: 'question', request_id: 'r1', questions } as FeedEvent, 1);
    expect(items.flatMap((item) => (item.t === 'question' ? item.questions : []))).toHaveLength(kept);
    // Even given such a list directly, the thread builds and the reply answers the card.
    const raw: Item[] = [
      { t: 'question', requestId: 'r1', questions: questions as Question[], at: 1 },
      { t: 'user', text: 'Blocky', at: 2 },
    ];
    expect(buildThreadBlocks(raw, false).find((b) => b.b === 'question')).toMatchObject({ answered: true });
  });
});

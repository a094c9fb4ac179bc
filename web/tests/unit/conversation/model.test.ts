import { describe, expect, it } from 'vitest';
import { sha256Hex, sha256HexOfBlob } from '../../../src/cloud/digest';
import type { BlockOf } from '../../../src/feed/types';
import { addAttachmentFiles, attachmentRefusal, attachmentType, type PendingAttachment } from '../../../src/conversation/attachments';
import {
  activityHeading,
  composerDisabled,
  composerPlaceholder,
  isClamped,
  latestAgentIndex,
  turnFooterText,
  visibleSteps,
  type PlaceholderInputs,
} from '../../../src/conversation/model';
import { conversationName, scopeMatches } from '../../../src/conversation/scope';

/** A file of a given size without holding its bytes. */
function sizedFile(name: string, type: string, size: number): File {
  const file = new File(['x'], name, { type });
  Object.defineProperty(file, 'size', { value: size });
  return file;
}

describe('clamping a user message', () => {
  it.each([
    ['700 characters on 12 lines', Array.from({ length: 12 }, (_, i) => (i === 0 ? 'a'.repeat(700 - 11) : '')).join('\n'), false],
    ['701 characters', 'a'.repeat(701), true],
    ['13 short lines', Array.from({ length: 13 }, () => 'x').join('\n'), true],
    ['700 characters with an emoji counted once', '😀' + 'a'.repeat(699), false],
  ])('%s', (_name, text, clamped) => {
    if (_name.startsWith('700 characters on')) expect(Array.from(text)).toHaveLength(700);
    expect(isClamped(text)).toBe(clamped);
  });
});

describe('scope menu and conversation names', () => {
  it.each([
    ['/', 9],
    ['/a', ['asset', 'avatar', 'animate'].length],
    ['/x', 0],
    ['/asset big', 0],
    ['/an', 1],
    ['asset', 0],
    ['/ASSET', 0],
  ])('"%s" offers %i commands', (text, n) => {
    expect(scopeMatches(text)).toHaveLength(n);
  });

  it('/a offers /asset and /avatar first, in the list order', () => {
    expect(scopeMatches('/a').map((c) => c.name)).toEqual(['asset', 'avatar', 'animate']);
  });

  it.each([
    ['/scene A snowy harbour at dusk', 'A snowy harbour at dusk'],
    ['/SCENE\tA harbour', 'A harbour'],
    ['/scene', '/scene'],
    ['  \n Castle with moat\nand towers', 'Castle with moat'],
    ['x'.repeat(80), 'x'.repeat(59) + '…'],
  ])('"%s" names the conversation "%s"', (text, name) => {
    expect(conversationName(text)).toBe(name);
  });
});

describe('turn footers and activity', () => {
  it.each([
    [0.8, null],
    [1, '1s'],
    [21_599, '5h 59m'],
    [21_600, null],
    [undefined, null],
  ])('%s seconds show %s', (seconds, text) => {
    expect(turnFooterText(seconds)).toBe(text);
  });

  const block = (over: Partial<BlockOf<'activity'>> = {}): BlockOf<'activity'> => ({
    b: 'activity',
    key: 'a0',
    steps: [
      { key: 's0', label: 'Reading', state: 'done' },
      { key: 's1', label: 'Placing', state: 'done' },
      { key: 's2', label: 'Placing', state: 'active' },
    ],
    start: 100,
    end: 190,
    active: false,
    ...over,
  });

  it('headings: the live label or last step while active, "Worked for" or "Done" after', () => {
    expect(activityHeading(block({ active: true }), 130, 'Working in Studio…')).toBe('Working in Studio…');
    expect(activityHeading(block({ active: true }), 130, null)).toBe('Placing');
    expect(activityHeading(block({ active: true, steps: [] }), 130, null)).toBe('Working…');
    expect(activityHeading(block(), 999, null)).toBe('Worked for 1m 30s');
    expect(activityHeading(block({ end: 100.4 }), 999, null)).toBe('Done');
    expect(activityHeading(block({ start: undefined }), 999, null)).toBe('Done');
  });

  it('consecutive steps of one label show once, with the later state', () => {
    expect(visibleSteps(block()).map((s) => [s.label, s.state])).toEqual([
      ['Reading', 'done'],
      ['Placing', 'active'],
    ]);
  });

  it('the latest agent message is the last one not streaming and not followed by a user message', () => {
    expect(latestAgentIndex([{ b: 'agent' }, { b: 'note' }])).toBe(0);
    expect(latestAgentIndex([{ b: 'agent' }, { b: 'user' }])).toBe(-1);
    expect(latestAgentIndex([{ b: 'agent' }, { b: 'agent', streaming: true }])).toBe(0);
  });
});

describe('the composer placeholder', () => {
  const inputs = (over: Partial<PlaceholderInputs> = {}): PlaceholderInputs => ({
    placeChosen: true,
    pausedLowPoly: false,
    uploads: true,
    mismatch: false,
    username: 'ana',
    hasBlocks: true,
    ...over,
  });
  it.each<[Partial<PlaceholderInputs>, string]>([
    [{ placeChosen: false, pausedLowPoly: true }, 'Connect Roblox Studio to start'],
    [{ pausedLowPoly: true, mismatch: true }, 'Low-poly project paused — sign into ana in Roblox Studio'],
    [{ pausedLowPoly: true, uploads: false }, 'Low-poly project paused — click Redo sign-in above and select ana'],
    [{ uploads: false }, 'Ask for a Blocky change…'],
    [{ mismatch: true, hasBlocks: false }, 'Describe what to build (Blocky available)…'],
    [{}, 'Ask for a change…'],
    [{ hasBlocks: false }, 'Describe what to build…'],
  ])('%o gives "%s"', (over, text) => {
    expect(composerPlaceholder(inputs(over))).toBe(text);
  });

  it('is disabled while loading, without a listed place, or paused', () => {
    expect(composerDisabled({ loading: false, placeChosen: true, pausedLowPoly: false })).toBe(false);
    expect(composerDisabled({ loading: true, placeChosen: true, pausedLowPoly: false })).toBe(true);
    expect(composerDisabled({ loading: false, placeChosen: false, pausedLowPoly: false })).toBe(true);
    expect(composerDisabled({ loading: false, placeChosen: true, pausedLowPoly: true })).toBe(true);
  });
});

describe('attachments', () => {
  it.each([
    ['clip.mp4', 'video/mp4', 'video/mp4'],
    ['take.MKV', '', 'video/x-matroska'],
    ['take.m4v', '', 'video/x-m4v'],
    ['shot.JPG', '', 'image/jpeg'],
    ['notes.txt', '', ''],
    ['noextension', '', ''],
    ['photo.png', 'IMAGE/PNG', 'image/png'],
  ])('%s typed "%s" is judged %s', (name, type, judged) => {
    expect(attachmentType({ name, type })).toBe(judged);
  });

  it.each([
    [sizedFile('big.png', 'image/png', 25_000_000), 'big.png is 25.0 MB; a picture can be 20.0 MB at most.'],
    [sizedFile('long.mp4', 'video/mp4', 95_000_000), 'long.mp4 is 95.0 MB; a video can be 90.0 MB at most. Trim it or lower its resolution.'],
    [sizedFile('doc.pdf', 'application/pdf', 10), 'doc.pdf is not a video (MP4, MOV, M4V, WebM) or a picture (PNG, JPEG, WebP, GIF).'],
    [sizedFile('anim.avi', 'video/x-msvideo', 10), 'anim.avi is not a video (MP4, MOV, M4V, WebM) or a picture (PNG, JPEG, WebP, GIF).'],
    [sizedFile('take.mkv', 'video/x-matroska', 50_000_000), null],
    [sizedFile('take.mkv', '', 50_000_000), null],
    [sizedFile('edge.png', 'image/png', 20_000_000), null],
  ])('%o', (file, refusal) => {
    expect(attachmentRefusal(file)).toBe(refusal);
  });

  it('five files onto three keep six, with one toast; refused files are told first, in order', () => {
    const pending: PendingAttachment[] = [1, 2, 3].map((n) => ({
      file: sizedFile(`p${n}.png`, 'image/png', 10),
      note: { name: `p${n}.png`, content_type: 'image/png', bytes: 10 },
      busy: false,
    }));
    const files = [sizedFile('bad.txt', 'text/plain', 1), ...[4, 5, 6, 7, 8].map((n) => sizedFile(`p${n}.png`, 'image/png', 10))];
    const added = addAttachmentFiles(pending, files);
    expect(added.pending.map((p) => p.note.name)).toEqual(['p1.png', 'p2.png', 'p3.png', 'p4.png', 'p5.png', 'p6.png']);
    expect(added.refusals).toEqual(['bad.txt is not a video (MP4, MOV, M4V, WebM) or a picture (PNG, JPEG, WebP, GIF).']);
    expect(added.tooMany).toBe(true);
    expect(addAttachmentFiles(pending, files.slice(0, 4)).tooMany).toBe(false);
    expect(pending).toHaveLength(3);
  });

  it('a file typed by its extension keeps that type for the upload', () => {
    const [added] = addAttachmentFiles([], [sizedFile('take.mkv', '', 50_000_000)]).pending;
    expect(added!.note).toEqual({ name: 'take.mkv', content_type: 'video/x-matroska', bytes: 50_000_000 });
  });
});

describe('the digest of a file, a chunk at a time', () => {
  it.each([0, 1, 63, 64, 1000, 4096 * 3 + 17])('%i bytes hash as the whole does', async (size) => {
    const bytes = new Uint8Array(size);
    for (let i = 0; i < size; i++) bytes[i] = (i * 31 + 7) & 0xff;
    const blob = new Blob([bytes]);
    expect(await sha256HexOfBlob(blob, 4096)).toBe(await sha256Hex(bytes));
  });
});

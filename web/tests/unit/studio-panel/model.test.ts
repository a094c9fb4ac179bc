import { describe, expect, it, vi } from 'vitest';
import type { Conversation } from '../../../src/cloud/api';
import {
  chipModel,
  isPausedLowPoly,
  issuePillLabel,
  loginCheckToast,
  loginMismatch,
  lowPolyRefusal,
  placeForNewConversation,
  placeLabel,
  placesInUse,
  placesOf,
  popoverHelpText,
  studioLoginLabel,
  uploadIssueOf,
  type ChipInputs,
  type UploadIssueInputs,
} from '../../../src/studio-panel/model';

const HARBOUR = { id: 'p1', name: 'Harbour Obby (placeId: 12345)' };
const KEEP = { id: 'p2', name: 'Castle Keep' };
const conv = (id: string, fields: Partial<Conversation> = {}): Conversation => ({
  id,
  title: `Game ${id}`,
  updated: 1,
  working: false,
  studio: undefined,
  ...fields,
});

describe('place labels', () => {
  it.each([
    [
      { id: 'p1', name: 'Harbour Obby (placeId: 12345)' },
      { name: 'Harbour Obby', detail: 'Place 12345' },
    ],
    [
      { id: 'p7', name: '(placeId: 7)' },
      { name: 'Untitled place', detail: 'Place 7' },
    ],
    [
      { id: 'p8', name: 'Obby  (placeId:99)  ' },
      { name: 'Obby', detail: 'Place 99' },
    ],
    [
      { id: 'p9', name: 'Plain name' },
      { name: 'Plain name', detail: 'p9' },
    ],
    [
      { id: 'p0', name: '' },
      { name: 'Untitled place', detail: 'p0' },
    ],
    [
      { id: 'p3', name: 'Obby\n(placeId: 5)' },
      { name: 'Obby', detail: 'Place 5' },
    ],
    [
      { id: 'p4', name: 'Two\nlines (placeId: 5)' },
      { name: 'Two\nlines (placeId: 5)', detail: 'p4' },
    ],
  ])('%o', (place, label) => {
    expect(placeLabel(place)).toEqual(label);
  });

  it('a listing keeps only entries with a text id, and a missing name is empty', () => {
    expect(placesOf({ studios: [{ id: 'a', name: 'A', extra: 1 }, { id: 3 }, null, { id: 'b' }] })).toEqual([
      { id: 'a', name: 'A' },
      { id: 'b', name: '' },
    ]);
    expect(placesOf({ studios: 'nope' })).toEqual([]);
    expect(placesOf(null)).toEqual([]);
  });
});

describe('places in use and the choice for a new conversation', () => {
  const list = [
    conv('open', { working: true, studio: 'p1' }),
    conv('other', { working: true, studio: 'p2', title: 'Castle siege' }),
    conv('idle', { studio: 'p3' }),
  ];

  it('maps the place of every other working conversation to its title', () => {
    expect([...placesInUse(list, 'open')]).toEqual([['p2', 'Castle siege']]);
    expect([...placesInUse(null, null)]).toEqual([]);
  });

  it.each<[string, string | null, string[], string | null]>([
    ['a listed free place stays', 'p1', ['p1', 'p3'], 'p1'],
    ['an unlisted place gives way to the only free one', 'gone', ['p1', 'p2'], 'p1'],
    ['a place in use gives way to the only free one', 'p2', ['p1', 'p2'], 'p1'],
    ['with two free places nothing is chosen', 'gone', ['p1', 'p3'], null],
    ['with none chosen nothing changes', null, ['p1'], null],
  ])('%s', (_name, chosen, listed, expected) => {
    const places = listed.map((id) => ({ id, name: id }));
    expect(placeForNewConversation(places, chosen, placesInUse(list, 'open'))).toBe(expected);
  });
});

describe('the Studio login', () => {
  it.each([
    [null, 'another Roblox account'],
    [{ userId: '0', username: null }, 'signed out'],
    [{ userId: '5', username: 'ana' }, '@ana'],
    [{ userId: '5', username: null }, 'account #5'],
  ])('%o is "%s"', (account, label) => {
    expect(studioLoginLabel(account)).toBe(label);
  });

  it('a mismatch needs both ids known and different ("0" differs too)', () => {
    expect(loginMismatch('5', { userId: '5', username: null })).toBe(false);
    expect(loginMismatch('5', { userId: '0', username: null })).toBe(true);
    expect(loginMismatch('5', { userId: '6', username: null })).toBe(true);
    expect(loginMismatch(null, { userId: '6', username: null })).toBe(false);
    expect(loginMismatch('5', null)).toBe(false);
  });

  it.each([
    [{ userId: '5', username: 'ana' }, 'ana', { text: 'Studio login matches ana. Low-poly builds are unlocked.', tone: 'success' }],
    [{ userId: '5', username: 'ana' }, null, { text: 'Studio login matches your account. Low-poly builds are unlocked.', tone: 'success' }],
    [{ userId: '0', username: null }, 'ana', { text: 'Roblox Studio is signed out. Sign into ana in Roblox Studio first.', tone: 'error' }],
    [{ userId: '8', username: 'bo' }, 'ana', { text: 'Studio is still signed into @bo. Sign into ana in Roblox Studio first.', tone: 'error' }],
    [
      { userId: '8', username: null },
      null,
      { text: 'Studio is still signed into account #8. Sign into the same account in Roblox Studio first.', tone: 'error' },
    ],
  ])('a manual check of %o tells', (account, username, toast) => {
    expect(loginCheckToast(account, '5', username)).toEqual(toast);
  });

  it('a manual check says nothing without an answer or a known Roblox id', () => {
    expect(loginCheckToast(null, '5', 'ana')).toBeNull();
    expect(loginCheckToast({ userId: '0', username: null }, null, 'ana')).toBeNull();
  });
});

describe('the upload issue', () => {
  const inputs = (over: Partial<UploadIssueInputs> = {}): UploadIssueInputs => ({
    uploads: true,
    unselected: false,
    signingIn: false,
    signInError: '',
    username: 'ana',
    robloxUserId: '5',
    studioAccount: null,
    checkingLogin: false,
    redoSignIn: vi.fn(),
    checkLogin: vi.fn(),
    ...over,
  });

  it('missing permission comes first, then a login mismatch, else none', () => {
    const mismatch = { userId: '0', username: null };
    expect(uploadIssueOf(inputs({ uploads: false, studioAccount: mismatch, unselected: true }))).toMatchObject({
      kind: 'missing_uploads',
      unselected: true,
      username: 'ana',
    });
    expect(uploadIssueOf(inputs({ studioAccount: mismatch, checkingLogin: true }))).toMatchObject({
      kind: 'studio_mismatch',
      studioLogin: 'signed out',
      checking: true,
    });
    expect(uploadIssueOf(inputs({ studioAccount: { userId: '5', username: 'ana' } }))).toBeNull();
  });

  it('a project is paused for Low-poly only with an issue and a style other than blocky', () => {
    expect(isPausedLowPoly(true, { art_style: ' Low_Poly ' })).toBe(true);
    expect(isPausedLowPoly(true, { art_style: ' BLOCKY ' })).toBe(false);
    expect(isPausedLowPoly(true, { art_style: '' })).toBe(false);
    expect(isPausedLowPoly(true, { art_style: '  ' })).toBe(true);
    expect(isPausedLowPoly(false, { art_style: 'low_poly' })).toBe(false);
    expect(isPausedLowPoly(true, null)).toBe(false);
  });

  it('the refusal texts name the account and what Studio is signed into', () => {
    expect(lowPolyRefusal('missing_uploads', 'ana', null)).toBe(
      'Rejected: Low poly (asset upload) needs Roblox upload permission — click Redo sign-in and select ana (and/or your Group for group games), or choose Blocky.',
    );
    expect(lowPolyRefusal('studio_mismatch', null, { userId: '0', username: null })).toBe(
      'Rejected: Low poly (asset upload) requires Studio to be signed into the same Roblox account (currently signed out). Switch accounts in Studio or choose Blocky.',
    );
    expect(lowPolyRefusal('studio_mismatch', 'ana', { userId: '8', username: 'bo' })).toContain('(currently signed into @bo)');
    expect(lowPolyRefusal('studio_mismatch', 'ana', { userId: '8', username: null })).toContain('(currently signed into a different Roblox account)');
  });

  it('the pill names the Studio login, else the status', () => {
    const base = { kind: 'studio_mismatch' as const, username: 'ana', checking: false, fix: () => {} };
    expect(issuePillLabel({ ...base, studioLogin: 'signed out' }, 'Different Studio login')).toBe('Studio signed out');
    expect(issuePillLabel({ ...base, studioLogin: '@bo' }, 'Different Studio login')).toBe('Studio signed into @bo');
    expect(issuePillLabel({ ...base, studioLogin: 'account #8' }, 'Different Studio login')).toBe('Different Studio login');
  });
});

describe('the Studio chip', () => {
  const chip = (over: Partial<ChipInputs> = {}) =>
    chipModel({ probing: false, probed: true, places: [HARBOUR, KEEP], chosenId: 'p1', mismatch: false, studioAccount: null, username: 'ana', ...over });

  it.each<[string, Partial<ChipInputs>, string, string, boolean]>([
    ['probing before the first refresh', { probing: true, probed: false }, 'Looking for Studio…', 'Roblox Studio connection', false],
    [
      'signed out in Studio',
      { mismatch: true, studioAccount: { userId: '0', username: null } },
      'Studio · Harbour Obby · Signed out',
      'Studio is signed into no account (signed out) (Corvane is signed into ana) — click for details',
      true,
    ],
    [
      'another login',
      { mismatch: true, studioAccount: { userId: '8', username: 'bo' } },
      'Studio · Harbour Obby · @bo',
      'Studio is signed into @bo (Corvane is signed into ana) — click for details',
      true,
    ],
    [
      'another login without a name',
      { mismatch: true, studioAccount: { userId: '8', username: null } },
      'Studio · Harbour Obby · Different login',
      'Studio is signed into account #8 (Corvane is signed into ana) — click for details',
      true,
    ],
    ['building', { probing: true }, 'Studio · Harbour Obby', 'Building in Harbour Obby', false],
    ['disconnected', { chosenId: 'gone' }, 'Studio disconnected', 'Roblox Studio connection', true],
    ['places to choose', { chosenId: null }, 'Choose a Studio place', 'Roblox Studio connection', false],
    ['nothing listed', { chosenId: null, places: [] }, 'Connect Studio', 'Roblox Studio connection', false],
  ])('%s', (_name, over, label, tooltip, warning) => {
    expect(chip(over)).toMatchObject({ label, tooltip, warning });
  });

  it('the popover help follows the chip, then the listing error and issue', () => {
    const none = chip({ chosenId: null, places: [] });
    expect(popoverHelpText(none, 'StudioMCP was not found at C:\\x', null, null, 'ana')).toMatch(
      /^Corvane couldn’t find Roblox Studio’s MCP connector automatically/,
    );
    expect(popoverHelpText(none, 'Roblox Studio is not installed', null, null, 'ana')).toMatch(/^Corvane couldn’t find/);
    expect(popoverHelpText(none, null, 'auth_rejected', null, 'ana')).toBe(
      'Roblox Studio rejected the MCP connection after a recent Studio update. Fully quit and reopen Roblox Studio, open a place, then click Look again.',
    );
    expect(popoverHelpText(none, 'pipe broke', null, null, 'ana')).toMatch(/^No Studio place detected\./);
    // The first listing still running, with or without a chosen place: what the chip says.
    expect(popoverHelpText(chip({ probing: true, probed: false }), null, null, null, 'ana')).toBe('Looking for Studio…');
    expect(popoverHelpText(chip({ probing: true, probed: false, places: [] }), null, null, null, 'ana')).toBe('Looking for Studio…');
    expect(popoverHelpText(chip(), null, null, { userId: '5', username: 'ana' }, 'ana')).toBe(
      'Signed in as ana. Builds, captures and scripts go to this place.',
    );
    expect(popoverHelpText(chip(), null, null, null, 'ana')).toBe('Builds, captures and scripts go to this place.');
    expect(popoverHelpText(chip({ chosenId: null }), null, null, null, 'ana')).toBe('Choose the place this conversation builds in.');
    expect(popoverHelpText(chip({ chosenId: 'gone' }), null, null, null, 'ana')).toBe('The place you were building in is no longer open.');
    const s = chip({ mismatch: true, studioAccount: { userId: '8', username: 'bo' } });
    expect(popoverHelpText(s, null, null, { userId: '8', username: 'bo' }, 'ana')).toBe(
      'Studio is signed into @bo, while Corvane is signed into ana. Sign into ana in Studio for Low-poly builds (Blocky builds still work).',
    );
  });
});

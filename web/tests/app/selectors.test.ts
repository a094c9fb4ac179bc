import { describe, expect, test, vi } from 'vitest';
import { conversationTitleOf, liveLabel, mainColumnOf, shownBalance, statusPill, threadBlocks } from '../../src/app/selectors';
import { readSetting, writeSetting } from '../../src/settings-storage';
import { initialState, type AppState } from '../../src/app/state';
import type { Item } from '../../src/feed/types';
import { startValues } from './support';

type Patch = { [K in keyof AppState]?: Partial<AppState[K]> };

function stateWith(patch: Patch): AppState {
  const s = initialState(startValues());
  for (const [group, values] of Object.entries(patch)) Object.assign((s as unknown as Record<string, object>)[group]!, values);
  return s;
}

const agent: Item = { t: 'agent', text: 'Done.', at: 1 };
const thinking: Item[] = [
  { t: 'user', text: 'go', at: 1 },
  { t: 'thinking', active: true },
];

describe('the main column', () => {
  test.each<[string, Patch, string]>([
    ['offline without blocks', { conversations: { offline: true } }, 'offline'],
    ['offline with blocks', { conversations: { offline: true, items: [agent] } }, 'thread'],
    ['loading', { conversations: { loading: true } }, 'loading'],
    ['loading while offline with nothing', { conversations: { loading: true, offline: true } }, 'offline'],
    ['nothing and not working', {}, 'welcome'],
    ['nothing but a running job', { conversations: { runningJob: 'j' } }, 'thread'],
    ['nothing but working in Studio', { conversations: { openId: 'c' }, studio: { workingInStudio: new Set(['c']) } }, 'thread'],
    ['blocks', { conversations: { items: [agent] } }, 'thread'],
  ])('%s: %s', (_what, patch, column) => {
    expect(mainColumnOf(stateWith(patch))).toBe(column);
  });
});

describe('labels', () => {
  test.each<[string, Patch, string | null]>([
    [
      'working in Studio wins',
      { conversations: { openId: 'c', sending: true, items: thinking }, studio: { workingInStudio: new Set(['c']) } },
      'Working in Studio…',
    ],
    ['another conversation in Studio', { conversations: { openId: 'c' }, studio: { workingInStudio: new Set(['d']) } }, null],
    ['thinking while a send runs', { conversations: { sending: true, items: thinking } }, 'Thinking…'],
    ['thinking without a reply running', { conversations: { items: thinking } }, null],
    ['busy but not thinking', { conversations: { runningJob: 'j', items: [agent] } }, null],
  ])('%s', (_what, patch, label) => {
    expect(liveLabel(stateWith(patch))).toBe(label);
  });

  test.each<[string, Patch, string]>([
    [
      'the project name',
      {
        conversations: {
          openId: 'c',
          project: { name: 'castle_siege-v2' },
          list: [{ id: 'c', title: 'other', updated: 0, working: false, studio: undefined }],
        },
      },
      'Castle Siege V2',
    ],
    [
      'the list title',
      { conversations: { openId: 'c', list: [{ id: 'c', title: 'harbour at dusk', updated: 0, working: false, studio: undefined }] } },
      'Harbour at dusk',
    ],
    [
      'a new one in the list',
      { conversations: { openId: 'c', list: [{ id: 'c', title: 'New conversation', updated: 0, working: false, studio: undefined }] } },
      'New conversation',
    ],
    ['none open', {}, 'New conversation'],
  ])('the title from %s', (_what, patch, title) => {
    expect(conversationTitleOf(stateWith(patch))).toBe(title);
  });

  test('the status pill follows offline, loading, working, uploads and the project', () => {
    expect(statusPill(stateWith({ conversations: { offline: true, loading: true } })).label).toBe('Offline');
    expect(statusPill(stateWith({ conversations: { loading: true } })).label).toBe('Connecting…');
    expect(statusPill(stateWith({ conversations: { sending: true } }))).toMatchObject({ label: 'Working', live: true });
    expect(statusPill(stateWith({ account: { uploads: false } })).label).toBe('Can’t upload assets');
    expect(statusPill(stateWith({ conversations: { project: { status: 'paused' } } })).label).toBe('Paused');
    expect(statusPill(stateWith({})).label).toBe('Ready');
  });

  test('the balance shown is at least 2 while any conversation works', () => {
    const list = [{ id: 'x', title: 't', updated: 0, working: true, studio: undefined }];
    expect(shownBalance(stateWith({ credits: { balance: { available_units: 0 } }, conversations: { list } }))?.available_units).toBe(2);
    expect(shownBalance(stateWith({ credits: { balance: { available_units: 0 } } }))?.available_units).toBe(0);
    expect(shownBalance(stateWith({}))).toBeNull();
  });

  test('derived records stay the same object while what they come from stands, and only then', () => {
    const items: Item[] = [agent];
    const balance = { available_units: 5 };
    const base = stateWith({ conversations: { items }, credits: { balance } });
    const cases: [string, AppState, boolean][] = [
      ['another group changed', { ...base, layout: { ...base.layout, windowWidth: 900 } }, true],
      ['equal items in a new list', { ...base, conversations: { ...base.conversations, items: [agent] } }, false],
      ['a send started', { ...base, conversations: { ...base.conversations, sending: true } }, false],
    ];
    for (const [what, next, same] of cases) {
      // Each pair is read in turn, as a view reads the state before and after a change.
      const blocks = threadBlocks(base);
      expect(threadBlocks(next) === blocks, what).toBe(same);
    }
    const shown = shownBalance(base);
    expect(shownBalance({ ...base, layout: { ...base.layout, windowWidth: 900 } })).toBe(shown);
    expect(shownBalance({ ...base, credits: { balance: { available_units: 5 } } })).not.toBe(shown);
    const running = { ...base, conversations: { ...base.conversations, list: [{ id: 'x', title: 't', updated: 0, working: true, studio: undefined }] } };
    expect(shownBalance(running)).not.toBe(shown);
    expect(shownBalance(running)).toBe(shownBalance(running));
  });
});

describe('local storage', () => {
  test('a refusing storage gives the defaults and skips writes', () => {
    const spies = [
      vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
        throw new DOMException('denied', 'SecurityError');
      }),
      vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
        throw new DOMException('full', 'QuotaExceededError');
      }),
    ];
    try {
      expect(readSetting('theme', 'system')).toBe('system');
      expect(readSetting('sid')).toBeUndefined();
      expect(() => writeSetting('theme', 'dark')).not.toThrow();
    } finally {
      for (const spy of spies) spy.mockRestore();
    }
  });

  test('no value removes the key', () => {
    writeSetting('draft:c', 'text');
    expect(readSetting('draft:c')).toBe('text');
    writeSetting('draft:c', null);
    expect(localStorage.getItem('draft:c')).toBeNull();
  });
});

// The main column with the conversation's views in their slots: where the upload-issue banner
// and the paused-project callout stand, and the composer's placeholder and state.
import { fireEvent, screen } from '@testing-library/preact';
import { describe, expect, test } from 'vitest';
import type { ControllerContext } from '../../src/app/context';
import { MainColumn } from '../../src/app/MainColumn';
import type { Item } from '../../src/feed/types';
import { drawWithController } from './draw';
import { scriptedApi, testContext } from './support';

const HARBOUR = { id: 'p1', name: 'Harbour Obby' };
const thread: Item[] = [
  { t: 'user', text: 'Build a harbour', at: 1 },
  { t: 'agent', text: 'Built it.', at: 2 },
];

function drawWindow(setup: (ctx: ControllerContext) => void) {
  const ctx = testContext(scriptedApi());
  ctx.store.patch('account', { user: { username: 'ana' }, robloxUserId: '5' });
  ctx.store.patch('studio', { places: [HARBOUR], chosenPlace: 'p1', probed: true, probing: false });
  ctx.store.patch('conversations', { openId: 'c', items: thread });
  setup(ctx);
  drawWithController(ctx, <MainColumn />);
  return ctx;
}

const composer = () => screen.getByRole('textbox', { name: 'Message' }) as HTMLTextAreaElement;
const banner = () => document.querySelector('.thread-banner');
const paused = () => document.querySelector('.paused-callout');

describe('the conversation in the main column', () => {
  test('without upload permission: the banner above the thread and a Blocky placeholder', () => {
    drawWindow((ctx) => ctx.store.patch('account', { uploads: false }));
    expect(banner()!.textContent).toContain('Asset upload permission needed for Low-poly builds');
    expect(paused()).toBeNull();
    expect(composer().placeholder).toBe('Ask for a Blocky change…');
    expect(composer().disabled).toBe(false);
  });

  test('an unanswered question card keeps the banner away', () => {
    drawWindow((ctx) => {
      ctx.store.patch('account', { uploads: false });
      ctx.store.patch('conversations', {
        items: [
          ...thread,
          { t: 'question', requestId: 'r', questions: [{ id: 'art_style', question: 'Which look?', options: ['Blocky', 'Low poly'] }], at: 3 },
        ],
      });
    });
    expect(banner()).toBeNull();
  });

  test('a paused Low-poly project: the callout above a disabled composer, and no banner', () => {
    drawWindow((ctx) => {
      ctx.store.patch('account', { studioAccount: { userId: '0', username: null } });
      ctx.store.patch('conversations', { project: { name: 'harbour', art_style: 'low_poly' } });
    });
    expect(banner()).toBeNull();
    expect(paused()!.textContent).toContain('Low-poly project paused — Studio is signed out');
    expect(composer().disabled).toBe(true);
    expect(composer().placeholder).toBe('Low-poly project paused — sign into ana in Roblox Studio');
  });

  test('without a listed place the composer waits for Studio', () => {
    drawWindow((ctx) => ctx.store.patch('studio', { places: [] }));
    expect(composer().disabled).toBe(true);
    expect(composer().placeholder).toBe('Connect Roblox Studio to start');
  });

  test('offline, the banners and the composer are hidden', () => {
    drawWindow((ctx) => ctx.store.patch('conversations', { offline: true }));
    expect(screen.queryByRole('textbox', { name: 'Message' })).toBeNull();
    expect(banner()).toBeNull();
  });
});

describe("the thread's scrolling", () => {
  /** Scrolls the drawn thread to `top` of a 2000 px log in a 400 px window. */
  function scrollThreadTo(top: number) {
    const log = screen.getByRole('log', { name: 'Conversation' });
    Object.defineProperty(log, 'scrollHeight', { configurable: true, value: 2000 });
    Object.defineProperty(log, 'clientHeight', { configurable: true, value: 400 });
    log.scrollTop = top;
    fireEvent.scroll(log);
  }
  const jumpButton = () => screen.queryByRole('button', { name: 'Jump to latest' });

  test('"Jump to latest" shows while the user reads above the end, and the scroll agrees with it', () => {
    const ctx = drawWindow(() => {});
    expect(jumpButton()).toBeNull();
    scrollThreadTo(100);
    expect(jumpButton()).not.toBeNull();
    expect(ctx.threadScroll.sticky.current).toBe(false);
    fireEvent.click(jumpButton()!);
    expect(jumpButton()).toBeNull();
    expect(ctx.threadScroll.sticky.current).toBe(true);
    // Back near the end by the user's own scroll, the button goes as well.
    scrollThreadTo(100);
    scrollThreadTo(1500);
    expect(jumpButton()).toBeNull();
  });
});

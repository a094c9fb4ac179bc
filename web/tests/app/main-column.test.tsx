import { fireEvent, screen, waitFor } from '@testing-library/preact';
import { describe, expect, test } from 'vitest';
import { CONNECTION_LOST, MainColumn } from '../../src/app/MainColumn';
import type { ControllerContext } from '../../src/app/context';
import { drawWithController } from './draw';
import { scriptedApi, testContext } from './support';

function drawn(ctx: ControllerContext) {
  return drawWithController(ctx, <MainColumn />);
}

describe('the main column', () => {
  test('the loading placeholder: a busy region named "Loading conversation" with four bars', () => {
    const ctx = testContext(scriptedApi());
    ctx.store.patch('conversations', { loading: true, openId: 'c' });
    drawn(ctx);
    const region = screen.getByRole('status', { name: 'Loading conversation' });
    expect(region.getAttribute('aria-busy')).toBe('true');
    const bars = [...region.querySelectorAll<HTMLElement>('.shimmer-bar')].map((b) => [b.style.height, b.style.width]);
    expect(bars).toEqual([
      ['40px', '46%'],
      ['14px', '30%'],
      ['14px', '92%'],
      ['14px', '84%'],
    ]);
  });

  test('offline with nothing drawn: "Try again" loads the list and opens the conversation again', async () => {
    const scripted = scriptedApi();
    const ctx = testContext(scripted);
    const scope = ctx.timers.child();
    ctx.setSignedInScope(scope);
    ctx.book.currentId = 'c';
    ctx.store.patch('conversations', { offline: true, offlineSupportCode: 'req_7', openId: 'c' });
    scripted.on('conversations', async () => [{ id: 'c', title: 't', updated: 0, working: false, studio: undefined }]);
    scripted.on('feed', async (_id: string, _s: number, _w: boolean, onEvent: (e: unknown) => void) => onEvent({ seq: 1, kind: 'text', text: 'back again' }));
    drawn(ctx);
    expect(screen.getByRole('heading').textContent).toBe('Corvane can’t reach its service');
    expect(screen.getByRole('button', { name: 'Copy support code' }).title).toBe('req_7');
    expect(document.querySelector('.composer')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    await waitFor(() => expect(ctx.store.get().conversations.items).toMatchObject([{ text: 'back again' }]));
    expect(ctx.store.get().conversations.offline).toBe(false);
    scope.dispose();
  });

  test('offline with a thread: the thread stays under the connection-lost banner, without the composer', () => {
    const ctx = testContext(scriptedApi());
    ctx.store.patch('conversations', { offline: true, offlineSupportCode: 'req_8', items: [{ t: 'agent', text: 'Kept here.', at: 1 }] });
    drawn(ctx);
    expect(screen.getByText('Kept here.')).toBeTruthy();
    expect(screen.getByText(CONNECTION_LOST).closest('.banner')!.querySelector('.support-code')!.getAttribute('title')).toBe('req_8');
    expect(document.querySelector('.composer')).toBeNull();
  });
});

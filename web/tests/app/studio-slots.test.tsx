// The window's two Studio views, the top bar's chip and the welcome checklist's Studio row, drawn
// from the same state: they agree on the place and the login, and either one's steps act on the
// window.
import { act, fireEvent, screen, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, test } from 'vitest';
import type { ControllerContext } from '../../src/app/context';
import { AppWindow } from '../../src/app/Window';
import { drawWithController } from './draw';
import { scriptedApi, testContext, type ScriptedApi } from './support';

const HARBOUR = { id: 'p1', name: 'Harbour Obby (placeId: 12345)' };
const CASTLE = { id: 'p2', name: 'Castle' };

let ctx: ControllerContext;
let scripted: ScriptedApi;

function drawWindow() {
  scripted = scriptedApi();
  ctx = testContext(scripted);
  ctx.setSignedInScope(ctx.timers.child());
  ctx.store.patch('account', { user: { username: 'ana' }, robloxUserId: '5' });
  ctx.store.patch('conversations', { list: [] });
  ctx.store.patch('studio', { places: [HARBOUR, CASTLE], probed: true, probing: false });
  drawWithController(ctx, <AppWindow />);
}

afterEach(() => ctx.timers.dispose());

const chipLabel = () => document.querySelector('.studio-chip-wrap .chip-label')!.textContent;
const studioRow = () => screen.getByText('Roblox Studio', { selector: '.check-title' }).closest('li')!.querySelector('.check-text')!.textContent;

describe('the Studio chip and the welcome checklist', () => {
  test("a place picked in the checklist is the chip's place too; a Studio login of another user shows in both", () => {
    drawWindow();
    expect(chipLabel()).toBe('Choose a Studio place');
    expect(studioRow()).toContain('Choose the place to build in:');

    fireEvent.click(screen.getByRole('button', { name: 'Castle' }));
    expect(ctx.store.get().studio.chosenPlace).toBe('p2');
    expect(chipLabel()).toBe('Studio · Castle');
    expect(studioRow()).toContain('Building in Castle');

    act(() => ctx.store.patch('account', { studioAccount: { userId: '9', username: 'other' } }));
    expect(chipLabel()).toBe('Studio · Castle · @other');
    expect(studioRow()).toContain('Studio is signed into @other instead of ana');
  });

  test('"Check login" of the checklist asks Studio about the chosen place for the signed-in account', async () => {
    drawWindow();
    act(() => {
      ctx.store.patch('studio', { chosenPlace: 'p1' });
      ctx.store.patch('account', { studioAccount: { userId: '0', username: null } });
    });
    fireEvent.click(screen.getByRole('button', { name: 'Check login' }));
    await waitFor(() => expect(scripted.requests.some((r) => r.name === 'studioAccount')).toBe(true));
    expect(scripted.requests.find((r) => r.name === 'studioAccount')!.args).toEqual(['p1', '5']);
  });
});

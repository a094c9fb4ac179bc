// The Studio views' fields as selected from the window's state, and the steps bound to a window.
import { describe, expect, it } from 'vitest';
import { initialState, type AppState } from '../../../src/app/state';
import { studioView, type StudioView } from '../../../src/studio-panel/view-model';
import { scriptedApi, startValues, testContext } from '../../app/support';

const HARBOUR = { id: 'p1', name: 'Harbour Obby (placeId: 12345)' };

type Groups = { account?: Partial<AppState['account']>; studio?: Partial<AppState['studio']> };

function stateWith({ account = {}, studio = {} }: Groups): AppState {
  const s = initialState(startValues());
  return { ...s, account: { ...s.account, ...account }, studio: { ...s.studio, ...studio } };
}

describe('the Studio view', () => {
  it.each<[string, Groups, Partial<StudioView>]>([
    ['a chosen place that is listed', { studio: { places: [HARBOUR], chosenPlace: 'p1' } }, { chosenId: 'p1', chosen: HARBOUR }],
    ['a chosen place no longer listed', { studio: { places: [], chosenPlace: 'p1' } }, { chosenId: 'p1', chosen: null }],
    ["the listing's sentences", { studio: { error: 'No Studio found', issue: 'auth_rejected' } }, { error: 'No Studio found', issue: 'auth_rejected' }],
    ['a listing error that is no sentence', { studio: { error: { code: 5 }, issue: 7 } }, { error: null, issue: null }],
    ['Studio signed out under a known account', { account: { robloxUserId: '5', studioAccount: { userId: '0', username: null } } }, { mismatch: true }],
    ['the same account in Studio', { account: { robloxUserId: '5', studioAccount: { userId: '5', username: 'ana' } } }, { mismatch: false }],
    ['an account whose Roblox id is unknown', { account: { robloxUserId: null, studioAccount: { userId: '9', username: 'x' } } }, { mismatch: false }],
    ['a user without a name', { account: { user: { username: '' } } }, { username: null }],
    ['a named user', { account: { user: { username: 'ana' } } }, { username: 'ana' }],
  ])('%s', (_what, groups, view) => {
    expect(studioView(stateWith(groups))).toMatchObject(view);
  });

  it('stays equal field by field while the state it reads stands', () => {
    const s = stateWith({ studio: { places: [HARBOUR], chosenPlace: 'p1' } });
    const next = { ...s, layout: { ...s.layout, windowWidth: 700 } };
    const [a, b] = [studioView(s), studioView(next)];
    for (const key of Object.keys(a) as (keyof StudioView)[]) expect(Object.is(a[key], b[key]), key).toBe(true);
  });
});

describe("a window's Studio steps", () => {
  it('act on their own window only', () => {
    const one = testContext(scriptedApi());
    const two = testContext(scriptedApi());
    // With no conversation open, a pick only chooses the place.
    one.studio.pick(HARBOUR);
    expect(one.store.get().studio.chosenPlace).toBe('p1');
    expect(two.store.get().studio.chosenPlace).toBeNull();
  });
});

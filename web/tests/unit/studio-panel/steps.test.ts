import { describe, expect, it, vi } from 'vitest';
import { diagnosticIsWarning, diagnosticKey } from '../../../src/telemetry/filters';
import {
  forgetListingReports,
  probeStudioAccount,
  refreshPlaces,
  uploadGate,
  type StudioEvent,
  type StudioListPatch,
  type StudioListingBook,
  type UploadGateDeps,
} from '../../../src/studio-panel/steps';
import { deferred } from '../../support/deferred';

function listing(studios: (reset: boolean) => Promise<unknown>, chosen: string | null = null) {
  const book: StudioListingBook = { listingGeneration: 0, listingRunning: false, unreachableReported: false, lastDiagnosticKey: null, lastListingCount: null };
  const state: StudioListPatch & { chosenPlace: string | null } = { chosenPlace: chosen };
  const events: StudioEvent[] = [];
  let alive = true;
  const deps = {
    studios: vi.fn(studios),
    chosenPlace: () => state.chosenPlace,
    update: (patch: StudioListPatch) => Object.assign(state, patch),
    report: (e: StudioEvent) => events.push(e),
    diagnosticKey,
    diagnosticIsWarning,
    alive: () => alive,
  };
  return { book, state, events, deps, refresh: (o?: { quiet?: boolean; reset?: boolean }) => refreshPlaces(book, deps, o), end: () => (alive = false) };
}

describe('refreshing the places', () => {
  it('one listed place is chosen at the first listing; two are not', async () => {
    const one = listing(async () => ({ studios: [{ id: 'p1', name: 'Obby' }] }));
    await one.refresh();
    expect(one.state).toMatchObject({ chosenPlace: 'p1', probing: false, probed: true, error: null, issue: null });
    expect(one.book.lastListingCount).toBe(1);

    const two = listing(async () => ({ studios: [{ id: 'p1' }, { id: 'p2' }] }));
    await two.refresh();
    expect(two.state.chosenPlace).toBeNull();
    expect(two.state.places).toHaveLength(2);
  });

  it('a visible refresh shows probing; a quiet one does not, and is skipped while another runs', async () => {
    const answers = [deferred<unknown>(), deferred<unknown>()];
    let n = 0;
    const l = listing(() => answers[n++]!.promise);
    const first = l.refresh();
    expect(l.state.probing).toBe(true);
    await l.refresh({ quiet: true });
    expect(l.deps.studios).toHaveBeenCalledTimes(1);
    // With reset it runs anyway, and the older answer is dropped.
    const second = l.refresh({ quiet: true, reset: true });
    expect(l.deps.studios).toHaveBeenLastCalledWith(true);
    answers[1]!.resolve({ studios: [{ id: 'new', name: 'New' }] });
    await second;
    answers[0]!.resolve({ studios: [{ id: 'old', name: 'Old' }] });
    await first;
    expect(l.state.places).toEqual([{ id: 'new', name: 'New' }]);
    expect(l.state).toMatchObject({ probing: false, probed: true });
    expect(l.book.listingRunning).toBe(false);
  });

  it('an empty listing keeps its issue and reports a diagnostic once per key', async () => {
    let answer: unknown = { studios: [], program: 'C:\\mcp.exe', issue: 'auth_rejected', diagnostic: 'rejected at 2026-01-01T10:00:00Z' };
    const l = listing(async () => answer);
    await l.refresh();
    expect(l.state).toMatchObject({ places: [], issue: 'auth_rejected', error: null });
    expect(l.events).toEqual([{ code: 'studio_list_diagnostic', level: 'warning', message: 'C:\\mcp.exe: rejected at 2026-01-01T10:00:00Z' }]);
    // Only the time differs: the same key, not reported again.
    answer = { studios: [], program: 'C:\\mcp.exe', issue: 'auth_rejected', diagnostic: 'rejected at 2026-02-02T11:11:11Z' };
    await l.refresh({ quiet: true });
    expect(l.events).toHaveLength(1);
    // A listing with places forgets the key.
    answer = { studios: [{ id: 'p1' }] };
    await l.refresh({ quiet: true });
    expect(l.state.issue).toBeNull();
    answer = { studios: [], diagnostic: 'pipe closed' };
    await l.refresh({ quiet: true });
    expect(l.events.at(-1)).toEqual({ code: 'studio_list_diagnostic', level: 'error', message: 'pipe closed' });
  });

  it('a failure empties the list and is reported once until a listing succeeds', async () => {
    let fail = true;
    const l = listing(async () => {
      if (fail) throw new Error('StudioMCP was not found at C:\\x');
      return { studios: [] };
    });
    await l.refresh();
    await l.refresh({ quiet: true });
    expect(l.state).toMatchObject({ places: [], error: 'StudioMCP was not found at C:\\x', issue: null });
    expect(l.book.lastListingCount).toBeNull();
    expect(l.events).toEqual([{ code: 'studio_unreachable', level: 'error', message: 'StudioMCP was not found at C:\\x' }]);
    fail = false;
    await l.refresh({ quiet: true });
    fail = true;
    await l.refresh({ quiet: true });
    expect(l.events.filter((e) => e.code === 'studio_unreachable')).toHaveLength(2);
    forgetListingReports(l.book);
    await l.refresh({ quiet: true });
    expect(l.events.filter((e) => e.code === 'studio_unreachable')).toHaveLength(3);
  });

  it('after the user has gone, a late answer changes nothing', async () => {
    const answer = deferred<unknown>();
    const l = listing(() => answer.promise);
    const run = l.refresh();
    l.end();
    answer.resolve({ studios: [{ id: 'p1' }] });
    await run;
    expect(l.state.places).toBeUndefined();
    expect(l.state.probed).toBeUndefined();
  });
});

describe('checking the Studio login', () => {
  it('without a place the account is none; a manual check is "checking" meanwhile; a failure is unknown', async () => {
    const set = vi.fn();
    const checking: boolean[] = [];
    const deps = { studioAccount: vi.fn(async () => ({ userId: '0', username: null })), setAccount: set, setChecking: (c: boolean) => checking.push(c) };
    expect(await probeStudioAccount(deps, null, '5', true)).toBeNull();
    expect(set).toHaveBeenLastCalledWith(null);
    expect(deps.studioAccount).not.toHaveBeenCalled();

    expect(await probeStudioAccount(deps, 'p1', '5', true)).toEqual({ userId: '0', username: null });
    expect(deps.studioAccount).toHaveBeenLastCalledWith('p1', '5');
    expect(checking).toEqual([true, false]);

    deps.studioAccount.mockRejectedValueOnce(new Error('studio_timeout'));
    expect(await probeStudioAccount(deps, 'p1', null, false)).toBeNull();
    expect(set).toHaveBeenLastCalledWith(null);
    expect(checking).toEqual([true, false]);
  });
});

describe('the upload gate', () => {
  const gate = (over: Partial<UploadGateDeps> = {}) => {
    const learnt: unknown[] = [];
    const deps: UploadGateDeps = {
      uploads: () => true,
      mismatch: () => false,
      me: async () => ({ roblox_uploads: true, roblox_user_id: '5' }),
      studioAccount: async () => ({ userId: '5', username: 'ana' }),
      lastStudioAccount: () => null,
      robloxUserId: () => '5',
      learn: (f) => learnt.push(f),
      setChecking: vi.fn(),
      ...over,
    };
    return { run: () => uploadGate(deps), deps, learnt };
  };

  it('refuses at once without permission or with a known mismatch', async () => {
    const none = gate({ uploads: () => false });
    expect(await none.run()).toBe('missing_uploads');
    expect(none.deps.setChecking).not.toHaveBeenCalled();
    expect(await gate({ mismatch: () => true }).run()).toBe('studio_mismatch');
  });

  it('else checks afresh: the answer of the service and of Studio decide', async () => {
    const ok = gate();
    expect(await ok.run()).toBeNull();
    expect(ok.deps.setChecking).toHaveBeenCalledWith(true);
    expect(ok.learnt).toEqual([{ uploads: true, robloxUserId: '5' }, { studioAccount: { userId: '5', username: 'ana' } }]);

    expect(await gate({ me: async () => ({ roblox_uploads: false, roblox_user_id: '5' }) }).run()).toBe('missing_uploads');
    expect(await gate({ studioAccount: async () => ({ userId: '0', username: null }) }).run()).toBe('studio_mismatch');
  });

  it('a failed answer counts as none: the last Studio account is used', async () => {
    const g = gate({
      me: async () => {
        throw new Error('offline');
      },
      studioAccount: async () => {
        throw new Error('studio_timeout');
      },
      lastStudioAccount: () => ({ userId: '9', username: null }),
    });
    expect(await g.run()).toBe('studio_mismatch');
    expect(g.learnt).toEqual([]);
    expect(await gate({ studioAccount: async () => null }).run()).toBeNull();
  });
});

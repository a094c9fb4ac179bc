import { describe, expect, it } from 'vitest';
import { applyLiveEvent, emptyFeedState, openedFeedState, type FeedEvent, type FeedState } from '../../../src/feed';

const ref = (id: string) => ({ artifact_id: id, kind: 'image', manifest_sha256: 'x' });

function run(events: FeedEvent[], start: FeedState = emptyFeedState()) {
  let state = start;
  const flags: string[] = [];
  for (const event of events) {
    const outcome = applyLiveEvent(state, event, 50);
    if (outcome.turnEnded) flags.push('turn');
    if (outcome.outOfCredits) flags.push('credits');
    state = outcome.state;
  }
  return { state, flags };
}

describe('applyLiveEvent', () => {
  it('drops events whose seq is not above the last one seen', () => {
    const { state } = run([
      { kind: 'text', text: 'a', seq: 2 },
      { kind: 'text', text: 'b', seq: 2 },
      { kind: 'text', text: 'c', seq: 1 },
      { kind: 'text', text: 'd' },
      { kind: 'text', text: 'e', seq: 3 },
    ]);
    expect(state.lastSeq).toBe(3);
    expect(state.items).toEqual([{ t: 'agent', text: 'ade', at: 50, seq: 2 }]);
  });

  it('a project event replaces the project record and adds no item', () => {
    const { state } = run([{ kind: 'project', project: { name: 'castle', status: 'active', art_style: 'blocky' } }]);
    expect(state.project).toEqual({ name: 'castle', status: 'active', art_style: 'blocky' });
    expect(state.items).toEqual([]);
  });

  it('images go in front of the screenshots, replacing one of the same label, and into the thread', () => {
    const { state } = run([
      { kind: 'image', label: 'Front', ref: ref('1') },
      { kind: 'image', label: 'Side', ref: ref('2') },
      { kind: 'image', label: 'Front', ref: ref('3') },
    ]);
    expect(state.screenshots.map((s) => s.ref.artifact_id)).toEqual(['3', '2']);
    expect(state.items).toHaveLength(3);
  });

  it('a user event of a job this window sent marks the job running without a second item', () => {
    const start = { ...emptyFeedState(), sentJobs: new Set(['J1']) };
    const { state } = run([{ kind: 'user', text: 'mine', job_id: 'J1' }], start);
    expect(state.runningJob).toBe('J1');
    expect(state.items).toEqual([]);
    const other = run([{ kind: 'user', text: 'theirs', job_id: 'J2' }], start).state;
    expect(other.runningJob).toBe('J2');
    expect(other.items).toHaveLength(1);
  });

  it('a turn ends its running job only, asks for a refresh, and opens credits when out of them', () => {
    const start = { ...emptyFeedState(), runningJob: 'J1' };
    expect(run([{ kind: 'turn', status: 'completed', job_id: 'J0' }], start)).toMatchObject({ state: { runningJob: 'J1' }, flags: ['turn'] });
    expect(run([{ kind: 'turn', status: 'failed', error: 'out_of_credits', job_id: 'J1' }], start)).toMatchObject({
      state: { runningJob: null },
      flags: ['turn', 'credits'],
    });
  });
});

describe('openedFeedState', () => {
  it('reads the whole feed without the job filter, keeping the largest seq and the project', () => {
    const state = openedFeedState(
      [
        { kind: 'user', text: 'go', job_id: 'J', seq: 1, at: 1 },
        { kind: 'project', project: { name: 'p' }, seq: 5 },
        { kind: 'text', text: 'ok', seq: 3, at: 2 },
      ],
      9,
    );
    expect(state.lastSeq).toBe(5);
    expect(state.project).toEqual({ name: 'p' });
    expect(state.items.map((i) => i.t)).toEqual(['user', 'agent']);
  });
});

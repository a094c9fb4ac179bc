// The controller's step for each feed event of the open conversation, as a pure function of
// its feed state: the controller keeps the state and acts on the outcome's flags.
import { applyFeedEvent, applyFeedEvents } from './items';
import { artifactRefOf, numberField, projectRecordOf, textField } from './read';
import type { FeedEvent, Item, ProjectRecord, Screenshot } from './types';

export interface FeedState {
  readonly items: readonly Item[];
  /** Largest `seq` seen; events at or below it are repeats. */
  readonly lastSeq: number;
  readonly project: ProjectRecord | null;
  readonly screenshots: readonly Screenshot[];
  readonly runningJob: string | null;
  /** Jobs this window sent itself: their "user" events were shown when sent. */
  readonly sentJobs: ReadonlySet<string>;
}

export interface LiveEventOutcome {
  readonly state: FeedState;
  /** A turn ended: the balance, the conversation list and the user are to be fetched again. */
  readonly turnEnded: boolean;
  /** The turn ended for lack of credits: the credits dialog opens. */
  readonly outOfCredits: boolean;
}

export function emptyFeedState(): FeedState {
  return { items: [], lastSeq: 0, project: null, screenshots: [], runningJob: null, sentJobs: new Set() };
}

function projectOf(event: FeedEvent): ProjectRecord | null {
  return projectRecordOf(event.project);
}

export function applyLiveEvent(state: FeedState, event: FeedEvent, now: number): LiveEventOutcome {
  const unchanged = { state, turnEnded: false, outOfCredits: false };
  let next: FeedState = state;

  const seq = numberField(event.seq);
  if (seq !== undefined) {
    if (seq <= state.lastSeq) return unchanged;
    next = { ...next, lastSeq: seq };
  }

  switch (event.kind) {
    case 'project':
      return { state: { ...next, project: projectOf(event) }, turnEnded: false, outOfCredits: false };
    case 'image': {
      const label = textField(event.label);
      const ref = artifactRefOf(event.ref);
      if (!ref) break;
      const shot: Screenshot = { label, ref };
      next = { ...next, screenshots: [shot, ...next.screenshots.filter((s) => s.label !== label)] };
      break;
    }
    case 'user': {
      const job = textField(event.job_id);
      if (job) {
        next = { ...next, runningJob: job };
        if (next.sentJobs.has(job)) return { state: next, turnEnded: false, outOfCredits: false };
      }
      break;
    }
    case 'turn': {
      const job = textField(event.job_id);
      const runningJob = next.runningJob !== null && next.runningJob === job ? null : next.runningJob;
      next = { ...next, runningJob, items: applyFeedEvent(next.items, event, now) };
      return { state: next, turnEnded: true, outOfCredits: event.error === 'out_of_credits' };
    }
  }
  return { state: { ...next, items: applyFeedEvent(next.items, event, now) }, turnEnded: false, outOfCredits: false };
}

/**
 * The whole feed of a conversation being opened: every event in order, no job filter; the
 * largest `seq` becomes the last one seen and "project" events set the project record.
 */
export function openedFeedState(events: readonly FeedEvent[], now: number): FeedState {
  const itemEvents: FeedEvent[] = [];
  let lastSeq = 0;
  let project: ProjectRecord | null = null;
  for (const event of events) {
    const seq = numberField(event.seq);
    if (seq !== undefined && seq > lastSeq) lastSeq = seq;
    if (event.kind === 'project') project = projectOf(event);
    else itemEvents.push(event);
  }
  const items = applyFeedEvents([], itemEvents, now);
  return { items, lastSeq, project, screenshots: [], runningJob: null, sentJobs: new Set() };
}

// Feed events with wrong types in every field, through the feed model, the selectors and the
// thread's drawing: nothing throws, and every block draws.
import { cleanup } from '@testing-library/preact';
import fc from 'fast-check';
import { describe, expect, test } from 'vitest';
import type { AppState } from '../../../src/app/state';
import { conversationTitleOf, isWorking, liveLabel, mainColumnOf, shownBalance, statusPill, threadBlocks } from '../../../src/app/selectors';
import { ThreadSlot } from '../../../src/app/slots/ThreadSlot';
import { isComposerDisabled, openQuestions, placeholderOf } from '../../../src/conversation/controller';
import { BLOCK_FAILED } from '../../../src/conversation/BlockBoundary';
import { applyLiveEvent, emptyFeedState, openedFeedState, type FeedState } from '../../../src/feed/live';
import type { FeedEvent } from '../../../src/feed/types';
import { drawWithController } from '../../app/draw';
import { scriptedApi, testContext } from '../../app/support';

const KINDS = ['user', 'text', 'plan', 'thinking', 'question', 'done', 'image', 'notice', 'turn', 'project'];

/** Any value, now and then of the shape a field expects, with wrong types inside. */
const any = fc.anything({ maxDepth: 2, withNullPrototype: true, withBigInt: true, withDate: true, withMap: true, withSet: true });
const partial = (fields: Record<string, fc.Arbitrary<unknown>>) => fc.record(fields, { requiredKeys: [] });
const text = fc.oneof(fc.string(), any);
const ref = fc.oneof(any, partial({ artifact_id: text, kind: text, manifest_sha256: text }));
const question = fc.oneof(
  any,
  partial({
    id: text,
    question: text,
    options: fc.oneof(any, fc.array(text, { maxLength: 4 })),
    multiple: any,
    required: any,
    previews: fc.oneof(any, fc.array(fc.oneof(any, partial({ ref, key: text, alt: text })), { maxLength: 3 })),
  }),
);

const event: fc.Arbitrary<FeedEvent> = partial({
  kind: fc.oneof(fc.constantFrom(...KINDS), any),
  seq: fc.oneof(fc.integer({ min: -5, max: 50 }), any),
  at: fc.oneof(fc.integer(), fc.double(), any),
  text,
  label: text,
  status: fc.oneof(fc.constantFrom('active', 'done', 'completed', 'cancelled', 'failed'), any),
  error: fc.oneof(fc.constantFrom('out_of_credits', 'model_service_busy'), any),
  job_id: text,
  turn_id: text,
  request_id: text,
  ref,
  project: fc.oneof(any, partial({ name: text, status: text, art_style: text })),
  attachments: fc.oneof(any, fc.array(fc.oneof(any, partial({ name: text, content_type: text, bytes: any })), { maxLength: 3 })),
  questions: fc.oneof(any, fc.array(question, { maxLength: 3 })),
}) as fc.Arbitrary<FeedEvent>;

const events = fc.array(event, { maxLength: 12 });

/** The feed as opened, then each further event as it comes live. */
function fold(opening: readonly FeedEvent[], live: readonly FeedEvent[]): FeedState {
  let state = openedFeedState(opening, 1_700_000_000);
  for (const e of live) state = applyLiveEvent(state, e, 1_700_000_100).state;
  return state;
}

function windowState(feed: FeedState, working: boolean): AppState {
  const ctx = testContext(scriptedApi());
  const s = ctx.store.get();
  return {
    ...s,
    conversations: {
      ...s.conversations,
      openId: 'c1',
      items: feed.items,
      project: feed.project,
      screenshots: feed.screenshots,
      runningJob: working ? 'job-1' : null,
    },
  };
}

describe('events with wrong types in every field', () => {
  test('the feed model and the selectors never throw', () => {
    fc.assert(
      fc.property(events, events, fc.boolean(), (opening, live, working) => {
        const feed = fold(opening, live);
        fold([], [...opening, ...live]);
        applyLiveEvent(emptyFeedState(), opening[0] ?? {}, 1_700_000_000);
        const s = windowState(feed, working);
        threadBlocks(s);
        statusPill(s);
        conversationTitleOf(s);
        mainColumnOf(s);
        liveLabel(s);
        isWorking(s);
        shownBalance(s);
        openQuestions(threadBlocks(s));
        placeholderOf(s, threadBlocks(s));
        isComposerDisabled(s);
        // Every item and block has the types its views read.
        for (const item of feed.items) {
          if ('text' in item) expect(typeof item.text).toBe('string');
          if (item.t === 'user' && item.files)
            for (const f of item.files) expect([typeof f.name, typeof f.content_type, typeof f.bytes]).toEqual(['string', 'string', 'number']);
          if (item.t === 'image') expect(typeof item.ref.artifact_id).toBe('string');
        }
        for (const value of Object.values(feed.project ?? {})) expect(typeof value).toBe('string');
      }),
      { numRuns: 400 },
    );
  });

  test('the thread draws them all, every block in its place', () => {
    fc.assert(
      fc.property(events, fc.boolean(), (list, working) => {
        const ctx = testContext(scriptedApi());
        const feed = fold(list, []);
        ctx.store.patch('conversations', { openId: 'c1', items: feed.items, project: feed.project, runningJob: working ? 'job-1' : null });
        const view = drawWithController(ctx, <ThreadSlot />);
        try {
          expect(view.container.textContent).not.toContain(BLOCK_FAILED);
        } finally {
          cleanup();
        }
      }),
      { numRuns: 60 },
    );
  });
});

// Opening a conversation of 500 and of 5,000 feed events: the opening's reduction, the thread
// blocks and the first drawing of the thread in happy-dom. Goal: 5,000 in at most 12 times the
// time of 500.
import { h, render } from 'preact';
import { bench, describe } from 'vitest';
import type { CloudApi } from '../src/cloud/api';
import { createAppContext } from '../src/app/context';
import { AppContextHolder } from '../src/app/hooks';
import { ThreadSlot } from '../src/app/slots/ThreadSlot';
import { openConversation } from '../src/app/steps/conversations';
import { feedEvents } from './fixtures';

function apiWith(events: readonly Record<string, unknown>[]): CloudApi {
  return {
    feed: async (_id: string, _since: number, _wait: boolean, onEvent: (e: unknown) => void) => {
      for (const event of events) onEvent(event);
    },
    turns: async () => [],
    studioTarget: async () => null,
    images: async () => [],
    sessionFeedback: async () => [],
  } as unknown as CloudApi;
}

const start = { theme: 'dark', windowWidth: 1280, sidebarOpen: true, inspectorOpen: true, sidebarWidth: 260, inspectorWidth: 336, now: 1_700_100_000 } as const;
const container = document.createElement('div');
document.body.append(container);

async function openAndDraw(api: CloudApi): Promise<void> {
  const ctx = createAppContext({ start, api, reports: { crash() {}, event() {} } });
  await openConversation(ctx, 'c');
  render(h(AppContextHolder.Provider, { value: ctx }, h(ThreadSlot, {})), container);
  render(null, container);
}

const small = apiWith(feedEvents(500));
const large = apiWith(feedEvents(5_000));
const options = { time: 4000, warmupTime: 1000 };

describe('opening a conversation', () => {
  bench('500 feed events', () => openAndDraw(small), options);
  bench('5,000 feed events', () => openAndDraw(large), options);
});

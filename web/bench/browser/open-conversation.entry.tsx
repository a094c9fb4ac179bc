// Page entry of the browser benchmark: opening a conversation and its first drawing, in the
// browser's own engine. The benchmark calls `openAndDraw(count)` through Playwright.
import { h, render } from 'preact';
import type { CloudApi } from '../../src/cloud/api';
import { createAppContext } from '../../src/app/context';
import { AppContextHolder } from '../../src/app/hooks';
import { ThreadSlot } from '../../src/app/slots/ThreadSlot';
import { openConversation } from '../../src/app/steps/conversations';
import { feedEvents } from '../fixtures';

const feeds = new Map<number, Record<string, unknown>[]>();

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

async function openAndDraw(count: number): Promise<number> {
  let events = feeds.get(count);
  if (!events) feeds.set(count, (events = feedEvents(count)));
  const container = document.getElementById('root')!;
  const ctx = createAppContext({ start, api: apiWith(events), reports: { crash() {}, event() {} } });
  await openConversation(ctx, 'c');
  render(h(AppContextHolder.Provider, { value: ctx }, h(ThreadSlot, {})), container);
  // The drawing is done once the engine has laid it out.
  const height = container.getBoundingClientRect().height;
  render(null, container);
  return height;
}

(globalThis as { openAndDraw?: typeof openAndDraw }).openAndDraw = openAndDraw;

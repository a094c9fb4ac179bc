// The steps the opening benchmarks time, in happy-dom and in the browser alike: a conversation
// opened over a cloud client that answers with the given feed, and its thread drawn once.
import { h, render } from 'preact';
import type { CloudApi } from '../src/cloud/api';
import { createCloudCore } from '../src/cloud/core';
import { shellDesktop } from '../src/desktop';
import { createAppContext } from '../src/app/create-context';
import { WindowHolders } from '../src/app/Root';
import { ThreadSlot } from '../src/app/slots/ThreadSlot';
import { openConversation } from '../src/conversation/conversations';

export function feedApi(events: readonly Record<string, unknown>[]): CloudApi {
  return {
    core: createCloudCore(shellDesktop()),
    feed: async (_id: string, _since: number, _wait: boolean, onEvent: (e: unknown) => void) => {
      for (const event of events) onEvent(event);
    },
    turns: async () => [],
    studioTarget: async () => null,
    images: async () => [],
    sessionFeedback: async () => [],
    image: async () => {
      throw new Error('no pictures in the benchmark');
    },
  } as unknown as CloudApi;
}

const start = { theme: 'dark', windowWidth: 1280, sidebarOpen: true, inspectorOpen: true, sidebarWidth: 260, inspectorWidth: 336, now: 1_700_100_000 } as const;

/** Opens the conversation, draws its thread into `container`, measures the drawing and clears it. */
export async function openAndDraw<T>(api: CloudApi, container: HTMLElement, measure: (drawn: HTMLElement) => T): Promise<T> {
  const ctx = createAppContext({ start, api, reports: { crash() {}, event() {} } });
  await openConversation(ctx, 'c');
  render(h(WindowHolders, { ctx }, h(ThreadSlot, {})), container);
  const measured = measure(container);
  render(null, container);
  return measured;
}

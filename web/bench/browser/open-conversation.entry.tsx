// Page entry of the browser benchmark: opening a conversation and its first drawing, in the
// browser's own engine. The benchmark calls `openAndDraw(count)` through Playwright.
import { feedEvents } from '../fixtures';
import { feedApi, openAndDraw } from '../opening';

const feeds = new Map<number, Record<string, unknown>[]>();

async function openAndDrawCount(count: number): Promise<number> {
  let events = feeds.get(count);
  if (!events) feeds.set(count, (events = feedEvents(count)));
  // The drawing is done once the engine has laid it out.
  return openAndDraw(feedApi(events), document.getElementById('root')!, (drawn) => drawn.getBoundingClientRect().height);
}

(globalThis as { openAndDraw?: typeof openAndDrawCount }).openAndDraw = openAndDrawCount;

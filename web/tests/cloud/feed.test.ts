import { beforeEach, describe, expect, test } from 'vitest';
import { readJsonLines } from '../../src/cloud/feed-stream';
import { cloud, freshPage, signedIn, until, page } from '../support/page';

function streamOf(chunks: Uint8Array[]): ReadableStream<Uint8Array> {
  return new ReadableStream({
    start(controller) {
      for (const chunk of chunks) controller.enqueue(chunk);
      controller.close();
    },
  });
}

/** The bytes of the text cut at the given byte offsets. */
function cut(text: string, offsets: number[]): Uint8Array[] {
  const bytes = new TextEncoder().encode(text);
  const edges = [0, ...offsets, bytes.length];
  return edges.slice(1).map((end, i) => bytes.slice(edges[i], end));
}

async function linesOf(chunks: Uint8Array[]): Promise<unknown[]> {
  const values: unknown[] = [];
  await readJsonLines(streamOf(chunks), (v) => values.push(v));
  return values;
}

describe('newline-delimited JSON', () => {
  test('a line split across chunks is handed on once, whole; blank lines are skipped', async () => {
    const text = '{"seq":1,"text":"hello"}\n\n  \n{"seq":2}\n';
    expect(await linesOf(cut(text, [5, 12, 25, 27]))).toEqual([{ seq: 1, text: 'hello' }, { seq: 2 }]);
  });

  test('a multi-byte character split between chunks survives', async () => {
    const text = '{"text":"ü€😀 ok"}\n';
    const bytes = new TextEncoder().encode(text);
    // Every cut position inside the three characters.
    for (let at = 10; at < bytes.length - 5; at += 1) {
      expect(await linesOf(cut(text, [at]))).toEqual([{ text: 'ü€😀 ok' }]);
    }
    // One byte per chunk.
    expect(
      await linesOf(
        cut(
          text,
          Array.from({ length: bytes.length - 1 }, (_, i) => i + 1),
        ),
      ),
    ).toEqual([{ text: 'ü€😀 ok' }]);
  });

  test('text after the last line feed is not handed on', async () => {
    expect(await linesOf(cut('{"a":1}\n{"b":', [3]))).toEqual([{ a: 1 }]);
  });

  test('a line that is not JSON ends the read with the parse error', async () => {
    const values: unknown[] = [];
    await expect(readJsonLines(streamOf(cut('{"a":1}\nnope\n{"b":2}\n', [])), (v) => values.push(v))).rejects.toThrow(SyntaxError);
    expect(values).toEqual([{ a: 1 }]);
  });
});

describe('page().api.feed against the service', () => {
  let sessionId: string;
  beforeEach(async () => {
    await freshPage();
    await signedIn();
    sessionId = (await cloud.conversation({ name: 'Obby' })).session.id;
  });

  test('reads the events after `since`, one byte per network chunk', async () => {
    await cloud.feed(sessionId, [{ type: 'text', text: 'Bonjour, ça va? 😀' }, { type: 'done' }, { type: 'x' }]);
    await cloud.config({ feedChunkBytes: 1 });
    const events: unknown[] = [];
    await page().api.feed(sessionId, 1, false, (e) => events.push(e));
    expect(events).toEqual([
      { type: 'done', seq: 2 },
      { type: 'x', seq: 3 },
    ]);
    const all: unknown[] = [];
    await page().api.feed(sessionId, 0, false, (e) => all.push(e));
    expect(all[0]).toEqual({ type: 'text', text: 'Bonjour, ça va? 😀', seq: 1 });
    expect((await cloud.state()).requests.at(-1).path).toBe(`/v1/sessions/${sessionId}/feed?since=0&wait=0`);
  });

  test('with wait the stream stays open and hands on events as they arrive', async () => {
    const events: { seq: number }[] = [];
    let arrived: () => void = () => {};
    const second = new Promise<void>((r) => (arrived = r));
    const reading = page().api.feed(sessionId, 0, true, (e) => {
      events.push(e as { seq: number });
      if (events.length === 2) arrived();
    });
    await cloud.feed(sessionId, [{ type: 'a' }]);
    await cloud.feed(sessionId, [{ type: 'b' }]);
    await second;
    await cloud.endFeed(sessionId);
    await reading;
    expect(events.map((e) => e.seq)).toEqual([1, 2]);
  });

  test('the caller’s signal ends a waiting read', async () => {
    const controller = new AbortController();
    const reading = page().api.feed(sessionId, 0, true, () => {}, controller.signal);
    await until(async () => (await cloud.state()).requests.some((r: { path: string }) => r.path.includes('/feed?')));
    controller.abort();
    await expect(reading).rejects.toBeTruthy();
  });

  test('a refused feed has its own message', async () => {
    await cloud.inject({ path: `/v1/sessions/${sessionId}/feed`, status: 503, body: { error: 'busy' } });
    await expect(page().api.feed(sessionId, 0, false, () => {})).rejects.toMatchObject({
      name: 'CloudApiError',
      status: 503,
      code: 'HTTP 503',
      message: 'The conversation feed is unavailable (HTTP 503)',
    });
  });
});

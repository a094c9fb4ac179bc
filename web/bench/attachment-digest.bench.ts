// The upload digest of a 90 MB video, read and hashed a chunk at a time, against one whole-file
// digest by the platform. Goal: the chunked digest costs no more than about 3x the platform's
// (it runs in pure script), while no more than one 1 MiB chunk is held at once and the page gets
// its turn between chunks; the longest single step (one chunk) is reported beside it.
import { bench, describe } from 'vitest';
import { BLOB_DIGEST_CHUNK, sha256Hex, sha256HexOfBlob } from '../src/cloud/digest';

const SIZE = 90_000_000;
const bytes = new Uint8Array(SIZE);
for (let i = 0; i < SIZE; i += 4096) bytes[i] = i & 0xff;
const video = new Blob([bytes], { type: 'video/mp4' });
const chunk = bytes.subarray(0, BLOB_DIGEST_CHUNK);

const options = { time: 4000, warmupTime: 500, iterations: 3 };

describe('digest of a 90 MB video', () => {
  bench(
    'platform digest of the whole file in memory',
    async () => {
      await sha256Hex(await video.arrayBuffer());
    },
    options,
  );
  bench(
    'chunked digest, 1 MiB at a time',
    async () => {
      await sha256HexOfBlob(video);
    },
    options,
  );
  bench(
    'one 1 MiB chunk (the longest the page waits)',
    async () => {
      await sha256HexOfBlob(new Blob([chunk]));
    },
    options,
  );
});

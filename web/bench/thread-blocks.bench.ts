// Thread blocks over 1,000 and 10,000 feed items. Goal: linear growth (10,000 items in at
// most 12 times the time of 1,000).
import { bench, describe } from 'vitest';
import { buildThreadBlocks } from '../src/feed';
import { feedItems } from './fixtures';

const small = feedItems(1_000);
const large = feedItems(10_000);

// Long enough runs for steady figures after the JIT warms up.
const options = { time: 3000, warmupTime: 1000 };

describe('buildThreadBlocks', () => {
  bench(
    '1,000 items',
    () => {
      buildThreadBlocks(small, true);
    },
    options,
  );
  bench(
    '10,000 items',
    () => {
      buildThreadBlocks(large, true);
    },
    options,
  );
});

// Place labels of names that Studio gives: an ordinary one, and a hostile one of 20,000 blanks
// that a backtracking pattern would take quadratic time over. Goal: both well under 1 ms.
import { bench, describe } from 'vitest';
import { placeLabel } from '../src/studio-panel/model';

const ordinary = { id: 'p1', name: 'Harbour Obby (placeId: 12345)' };
const blanks = { id: 'p2', name: `a${' '.repeat(20_000)}x (placeId: 1` };

describe('placeLabel', () => {
  bench('ordinary name', () => {
    placeLabel(ordinary);
  });
  bench('20,000 blanks', () => {
    placeLabel(blanks);
  });
});

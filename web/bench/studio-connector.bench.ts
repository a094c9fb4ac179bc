// Connector throughput with instant in-memory callbacks: 1,000 and 10,000 commands over 50
// Studio places. Goal: linear cost (10,000 commands in at most 12 times the time of 1,000), and
// nothing left in the running map, the chains or the active set once all are answered.
import { bench, describe } from 'vitest';
import type { StudioCommand } from '../src/studio/command';
import { startInspectableConnector, type ConnectorCallbacks } from '../src/studio/connector';

const PLACES = 50;

function commands(count: number): StudioCommand[] {
  return Array.from({ length: count }, (_, i) => {
    const place = i % PLACES;
    // One in ten is a listing, which runs outside the place's chain.
    const request =
      i % 10 === 0
        ? { jsonrpc: '2.0', id: i, method: 'tools/list' }
        : { jsonrpc: '2.0', id: i, method: 'tools/call', params: { name: 'run_code', arguments: { studio_id: `place-${place}` } } };
    return { id: `cmd-${i}`, request, timeout_secs: 30, studio_id: `place-${place}`, session_id: `conv-${place}` };
  });
}

async function runAll(list: readonly StudioCommand[]): Promise<void> {
  let handedOut = 0;
  let answered = 0;
  let finish!: () => void;
  const done = new Promise<void>((resolve) => (finish = resolve));
  const callbacks: ConnectorCallbacks = {
    next: (_running, signal) => {
      if (handedOut < list.length) return Promise.resolve({ command: list[handedOut++], concurrent: true });
      return new Promise((_, reject) => signal.addEventListener('abort', () => reject(signal.reason), { once: true }));
    },
    allowed: () => true,
    run: (c) => Promise.resolve({ jsonrpc: '2.0', id: (c.request as { id: number }).id, result: {} }),
    answer: () => {
      answered += 1;
      if (answered === list.length) finish();
      return Promise.resolve();
    },
    heartbeat: () => Promise.resolve(),
    report: () => {},
    active: () => {},
  };
  const connector = startInspectableConnector(callbacks);
  await done;
  // Let the last command leave the running map and its chain.
  await new Promise((resolve) => setTimeout(resolve, 0));
  const after = connector.sizes();
  connector.stop();
  const stopped = connector.sizes();
  if (after.running || after.chains || after.activeCounts || stopped.idleTimers) {
    throw new Error(`state left behind: ${JSON.stringify({ after, stopped })}`);
  }
}

const small = commands(1_000);
const large = commands(10_000);

// Long enough runs for steady figures after the JIT warms up.
const options = { time: 3000, warmupTime: 1000 };

describe('Studio connector, 50 places', () => {
  bench('1,000 commands', () => runAll(small), options);
  bench('10,000 commands', () => runAll(large), options);
});

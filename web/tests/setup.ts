// Vitest set-up shared by every page test. Each test file gets its own fake cloud on a free
// loopback port, started before the page's modules load, so files can run in parallel.
import { cleanup } from '@testing-library/preact';
import { afterAll, afterEach } from 'vitest';
import { startFakeCloud } from '../../tests/fake-cloud/server.mjs';

const cloud = await startFakeCloud({ allowedOrigins: typeof location === 'undefined' ? [] : [location.origin] });
(globalThis as { __CLOUD_ORIGIN__?: string }).__CLOUD_ORIGIN__ = cloud.origin;

afterEach(() => {
  cleanup();
});

afterAll(async () => {
  await cloud.close();
});

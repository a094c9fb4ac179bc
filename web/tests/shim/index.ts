// Vitest entry to the desktop shim.
import './desktop-shim.js';
import type { DesktopShim, ShimOptions } from './desktop-shim';

export type { DesktopShim, ShimOptions, ShimDisk } from './desktop-shim';

export function installDesktopShim(options?: ShimOptions): DesktopShim {
  return globalThis.__installCorvaneShim(window, options);
}

export function removeDesktopShim(): void {
  delete (window as { __CORVANE__?: unknown }).__CORVANE__;
  delete (window as { __corvaneShim?: unknown }).__corvaneShim;
}

// The one opener of outside addresses. Inside the desktop shell the opener plugin hands the
// address to the system; in a plain browser a new window gets neither opener nor referrer.
// Only web, mail and telephone addresses are opened; anything else is ignored.
import { useCallback } from 'preact/hooks';
import { useDesktop, type DesktopApi } from '../desktop';

const OPENABLE = /^(https?:|mailto:|tel:)/i;

export function isOpenableAddress(address: unknown): address is string {
  return typeof address === 'string' && OPENABLE.test(address);
}

export function openExternal(desktop: Pick<DesktopApi, 'available' | 'openUrl'>, address: string): void {
  if (!isOpenableAddress(address)) return;
  if (desktop.available()) {
    desktop.openUrl(address).catch(() => {});
    return;
  }
  window.open(address, '_blank', 'noopener,noreferrer');
}

/** The opener for the calling view's window. */
export function useOpenExternal(): (address: string) => void {
  const desktop = useDesktop();
  return useCallback((address: string) => openExternal(desktop, address), [desktop]);
}

// The one opener of outside addresses. Inside the desktop shell the opener plugin hands the
// address to the system; in a plain browser a new window gets neither opener nor referrer.
// Only web, mail and telephone addresses are opened; anything else is ignored.
import { hasDesktop, invoke } from '../desktop';

const OPENABLE = /^(https?:|mailto:|tel:)/i;

export function isOpenableAddress(address: unknown): address is string {
  return typeof address === 'string' && OPENABLE.test(address);
}

export function openExternal(address: string): void {
  if (!isOpenableAddress(address)) return;
  if (hasDesktop()) {
    invoke('plugin:opener|open_url', { url: address }).catch(() => {});
    return;
  }
  window.open(address, '_blank', 'noopener,noreferrer');
}

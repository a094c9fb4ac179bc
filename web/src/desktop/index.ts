// The page's one way to the desktop side: the typed port, and the views' access to the port of
// their window.
import { createContext } from 'preact';
import { useContext } from 'preact/hooks';
import { shellDesktop, type DesktopApi } from './api';

export { DesktopCommandError, DESKTOP_UNAVAILABLE, type DesktopBridge, type DesktopEvent, type Unlisten } from './bridge';
export {
  DEEP_LINK_EVENT,
  UPDATE_PROGRESS_EVENT,
  shellDesktop,
  windowBridge,
  type DesktopApi,
  type SavedSession,
  type UpdateProgressEvent,
  type UpdaterPort,
} from './api';
export { parseStudioAccount, studioAccountScript, type StudioAccount } from './studio-account';

/** The window's desktop port; unless a window gives its own, the shell's bridge of this page. */
export const DesktopHolder = createContext<DesktopApi>(shellDesktop());

/** The desktop port of the window the calling view is drawn in. */
export function useDesktop(): DesktopApi {
  return useContext(DesktopHolder);
}

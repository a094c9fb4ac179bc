// Theme, window chrome, layout and resizing, and the keyboard shortcuts.
import { clampResize, inspectorDocked, layoutLimits, sidebarDocked, type Panel } from '../layout';
import { storageKeys, writeSetting } from '../../settings-storage';
import type { AppContext } from '../context';
import { openSettings } from './dialogs';
import type { AppliedTheme, AppState, ThemeChoice } from '../state';

const DARK_QUERY = '(prefers-color-scheme: dark)';

export function appliedTheme(choice: ThemeChoice, systemDark: boolean): AppliedTheme {
  if (choice === 'system') return systemDark ? 'dark' : 'light';
  return choice;
}

/** The system's dark-scheme query, when the page can make one. */
function darkSchemeQuery(win: Window): MediaQueryList | undefined {
  try {
    return win.matchMedia?.(DARK_QUERY);
  } catch {
    return undefined;
  }
}

/** Applies the chosen theme to the page, the stored preference and the desktop window. */
export function applyTheme(ctx: AppContext): void {
  const choice = ctx.store.get().layout.theme;
  ctx.window.document.documentElement.setAttribute('data-theme', appliedTheme(choice, darkSchemeQuery(ctx.window)?.matches ?? false));
  writeSetting(storageKeys.theme, choice);
  if (ctx.desktop.available()) {
    ctx.desktop.setWindowTheme(choice === 'system' ? null : choice).catch(() => {});
  }
}

export function setTheme(ctx: AppContext, theme: ThemeChoice): void {
  ctx.store.patch('layout', { theme });
  applyTheme(ctx);
}

/** While "system" is chosen, a change of the system's preference applies again. */
export function followSystemTheme(ctx: AppContext): void {
  const query = darkSchemeQuery(ctx.window);
  if (!query) return;
  ctx.timers.listen(query, 'change', () => {
    if (ctx.store.get().layout.theme === 'system') applyTheme(ctx);
  });
}

/** Inside the desktop shell on a Mac the window has an overlay title bar. */
export function markWindowChrome(ctx: AppContext): void {
  if (ctx.desktop.available() && ctx.window.navigator.userAgent.includes('Mac')) {
    ctx.window.document.documentElement.setAttribute('data-chrome', 'mac-overlay');
  }
}

/**
 * The window's width, on every resize. A drawer whose panel docks at the new width is no longer
 * an overlay: its scrim would otherwise stay over the window with nothing above it.
 */
export function followWindowWidth(ctx: AppContext): void {
  const onResize = () => {
    const windowWidth = ctx.window.innerWidth;
    const { overlay } = ctx.store.get().layout;
    const docked = overlay === 'sidebar' ? sidebarDocked(windowWidth) : overlay === 'inspector' && inspectorDocked(windowWidth);
    ctx.store.patch('layout', docked ? { windowWidth, overlay: null } : { windowWidth });
  };
  ctx.timers.listen(ctx.window, 'resize', onResize);
  onResize();
}

export function isSidebarVisible(state: AppState): boolean {
  const { layout } = state;
  return sidebarDocked(layout.windowWidth) ? layout.sidebarOpen : layout.overlay === 'sidebar';
}

export function isInspectorVisible(state: AppState): boolean {
  const { layout, conversations } = state;
  if (!inspectorDocked(layout.windowWidth)) return layout.overlay === 'inspector';
  if (conversations.offline || conversations.screenshots.length === 0) return layout.inspectorOpenedWhileEmpty;
  return layout.inspectorOpen;
}

export function setSidebarShown(ctx: AppContext, shown: boolean): void {
  const { layout } = ctx.store.get();
  if (sidebarDocked(layout.windowWidth)) {
    ctx.store.patch('layout', { sidebarOpen: shown });
    writeSetting(storageKeys.sidebar, shown ? '1' : '0');
  } else {
    ctx.store.patch('layout', { overlay: shown ? 'sidebar' : layout.overlay === 'sidebar' ? null : layout.overlay });
  }
}

export function setInspectorShown(ctx: AppContext, shown: boolean): void {
  const state = ctx.store.get();
  const { layout, conversations } = state;
  if (!inspectorDocked(layout.windowWidth)) {
    ctx.store.patch('layout', { overlay: shown ? 'inspector' : layout.overlay === 'inspector' ? null : layout.overlay });
  } else if (conversations.offline || conversations.screenshots.length === 0) {
    ctx.store.patch('layout', { inspectorOpenedWhileEmpty: shown });
  } else {
    ctx.store.patch('layout', { inspectorOpen: shown });
    writeSetting(storageKeys.inspector, shown ? '1' : '0');
  }
}

export function toggleInspector(ctx: AppContext): void {
  setInspectorShown(ctx, !isInspectorVisible(ctx.store.get()));
}

export function closeOverlay(ctx: AppContext): void {
  ctx.store.patch('layout', { overlay: null });
}

const widthKey = { sidebar: storageKeys.sidebarWidth, inspector: storageKeys.inspectorWidth } as const;
const widthField = { sidebar: 'sidebarWidth', inspector: 'inspectorWidth' } as const;

export function setPanelWidth(ctx: AppContext, panel: Panel, width: number): void {
  const next = clampResize(panel, width, ctx.store.get().layout.windowWidth);
  ctx.store.patch('layout', { [widthField[panel]]: next });
  writeSetting(widthKey[panel], String(next));
}

export function resetPanelWidth(ctx: AppContext, panel: Panel): void {
  setPanelWidth(ctx, panel, layoutLimits[panel].default);
}

export function stepPanelWidth(ctx: AppContext, panel: Panel, delta: number): void {
  setPanelWidth(ctx, panel, ctx.store.get().layout[widthField[panel]] + delta);
}

/**
 * A drag on a docked panel's edge: primary button only; the width follows the pointer until it
 * is released or cancelled.
 */
export function startResize(ctx: AppContext, panel: Panel, event: PointerEvent): void {
  if (event.button !== 0 || ctx.store.get().layout.resizing) return;
  event.preventDefault();
  const handle = event.currentTarget as Element | null;
  const startX = event.clientX;
  const startWidth = ctx.store.get().layout[widthField[panel]];
  const body = ctx.window.document.body;
  try {
    handle?.setPointerCapture?.(event.pointerId);
  } catch {
    // Capture is a nicety: the window still gets the moves.
  }
  body.setAttribute('data-resizing', 'col');
  ctx.store.patch('layout', { resizing: panel });
  const onMove = (e: PointerEvent) => {
    const moved = e.clientX - startX;
    setPanelWidth(ctx, panel, panel === 'sidebar' ? startWidth + moved : startWidth - moved);
  };
  const end = () => {
    ctx.window.removeEventListener('pointermove', onMove);
    ctx.window.removeEventListener('pointerup', end);
    ctx.window.removeEventListener('pointercancel', end);
    stopOnDispose();
    body.removeAttribute('data-resizing');
    ctx.store.patch('layout', { resizing: null });
  };
  ctx.window.addEventListener('pointermove', onMove);
  ctx.window.addEventListener('pointerup', end);
  ctx.window.addEventListener('pointercancel', end);
  const stopOnDispose = ctx.timers.onDispose(end);
}

/** Ctrl or Cmd (not Alt): "n" without Shift starts a new conversation, "," opens settings. */
export function shortcutOf(event: KeyboardEvent): 'new' | 'settings' | null {
  if (!(event.ctrlKey || event.metaKey) || event.altKey) return null;
  const key = typeof event.key === 'string' ? event.key : '';
  if (key.toLowerCase() === 'n') return event.shiftKey ? null : 'new';
  if (key === ',') return 'settings';
  return null;
}

export function listenToShortcuts(ctx: AppContext, actions: { newConversation: () => void }): void {
  const onKey = (event: KeyboardEvent) => {
    const shortcut = shortcutOf(event);
    if (!shortcut) return;
    event.preventDefault();
    // While signed out the window is the sign-in screen: opening "none" there would forget the
    // conversation to reopen at sign-in, and settings would pop up after it.
    if (!ctx.store.get().account.user) return;
    if (shortcut === 'new') actions.newConversation();
    else openSettings(ctx, 'general');
  };
  ctx.timers.listen(ctx.window, 'keydown', onKey);
}

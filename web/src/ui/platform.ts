/** The window-drag attribute of the desktop shell: pressing such an element moves the window. */
export const dragRegion = { 'data-corvane-drag-region': '' } as const;

/** "⌘" when the user agent names a Mac, else "Ctrl+". */
export function shortcutPrefix(userAgent: string = typeof navigator === 'undefined' ? '' : navigator.userAgent): string {
  return /Mac/i.test(userAgent) ? '⌘' : 'Ctrl+';
}

// The window's preferences and per-conversation notes in the page's local storage. Storage may
// be missing or refuse: reads then give the default and writes are skipped.

export const storageKeys = {
  theme: 'theme',
  sidebar: 'sidebar',
  inspector: 'inspector',
  sidebarWidth: 'sidebarWidth',
  inspectorWidth: 'inspectorWidth',
  openConversation: 'sid',
  draft: (conversationId: string | null) => `draft:${conversationId ?? 'new'}`,
  studio: (conversationId: string) => `studio:${conversationId}`,
} as const;

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

export function readSetting(key: string, fallback: string): string;
export function readSetting(key: string, fallback?: undefined): string | undefined;
export function readSetting(key: string, fallback?: string): string | undefined {
  try {
    const value = storage()?.getItem(key);
    return value === null || value === undefined ? fallback : value;
  } catch {
    return fallback;
  }
}

/** Stores the value; no value (or an empty draft the caller turned into none) removes the key. */
export function writeSetting(key: string, value?: string | null): void {
  try {
    const store = storage();
    if (!store) return;
    if (value === undefined || value === null) store.removeItem(key);
    else store.setItem(key, value);
  } catch {
    // A full or refused storage loses the preference, nothing else.
  }
}

// The account page's reading of the profile answer and its dates.

export interface Profile {
  display_name?: string;
  username?: string;
  profile_url?: string;
  roblox_created_at?: number;
  corvane_since?: number;
  roblox_uploads?: boolean;
  roblox_user_id?: string;
}

const text = (v: unknown) => (typeof v === 'string' && v.trim() !== '' ? v.trim() : undefined);
const seconds = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : undefined);

/** The profile's fields that can be shown; anything malformed counts as absent. */
export function readProfile(answer: unknown): Profile {
  if (!answer || typeof answer !== 'object') return {};
  const a = answer as Record<string, unknown>;
  const profile: Profile = {};
  const put = <K extends keyof Profile>(key: K, value: Profile[K] | undefined) => {
    if (value !== undefined) profile[key] = value;
  };
  put('display_name', text(a.display_name));
  put('username', text(a.username));
  put('profile_url', text(a.profile_url));
  put('roblox_created_at', seconds(a.roblox_created_at));
  put('corvane_since', seconds(a.corvane_since));
  if (typeof a.roblox_uploads === 'boolean') profile.roblox_uploads = a.roblox_uploads;
  const id = typeof a.roblox_user_id === 'number' && Number.isFinite(a.roblox_user_id) ? String(a.roblox_user_id) : text(a.roblox_user_id);
  put('roblox_user_id', id);
  return profile;
}

/** "March 2019". */
export function monthAndYear(s: number, locale?: string): string {
  return new Date(s * 1000).toLocaleDateString(locale, { month: 'long', year: 'numeric' });
}

/** "March 5, 2024". */
export function fullDate(s: number, locale?: string): string {
  return new Date(s * 1000).toLocaleDateString(locale, { month: 'long', day: 'numeric', year: 'numeric' });
}

/** The display name's first character in upper case, for the round initial. */
export function initialOf(name: string): string {
  const first = name.codePointAt(0);
  return first === undefined ? '?' : String.fromCodePoint(first).toUpperCase();
}

// Display formatting shared by the views. Times from the service are seconds on its clock.
import { capitalizeFirst, trimText } from './text';

export { capitalizeFirst, firstLine } from './text';

const SEPARATOR_RUNS = /[_-]+/g;

/** Project names shown as titles: "castle_siege-v2" gives "Castle Siege V2". */
export function titleCaseWords(text: string): string {
  return trimText(text.replace(SEPARATOR_RUNS, ' ')).replace(/(^|\s)(\S)/gu, (_m, lead: string, ch: string) => lead + ch.toUpperCase());
}

/** "needs_input" gives "Needs input". */
export function humanizeLabel(text: string): string {
  return capitalizeFirst(trimText(text.replace(SEPARATOR_RUNS, ' ')));
}

function twoDigits(n: number): string {
  return n < 10 ? `0${n}` : String(n);
}

/** 42s, 3m 05s, 1h 02m; "–" for no value. */
export function formatDuration(seconds: number | null | undefined): string {
  if (seconds == null || !Number.isFinite(seconds)) return '–';
  const t = Math.max(0, Math.round(seconds));
  if (t < 60) return `${t}s`;
  if (t < 3600) return `${Math.floor(t / 60)}m ${twoDigits(t % 60)}s`;
  return `${Math.floor(t / 3600)}h ${twoDigits(Math.floor((t % 3600) / 60))}m`;
}

/** 2:05, or 1:02:03 with whole hours. */
export function formatClock(seconds: number): string {
  const t = Number.isFinite(seconds) ? Math.max(0, Math.floor(seconds)) : 0;
  const h = Math.floor(t / 3600);
  const m = Math.floor((t % 3600) / 60);
  const s = t % 60;
  return h > 0 ? `${h}:${twoDigits(m)}:${twoDigits(s)}` : `${m}:${twoDigits(s)}`;
}

/** "Just now", "5m ago", "3h ago", "Yesterday", else a short date (with the year when it differs). */
export function formatRelativeTime(t: number | null | undefined, now: number): string {
  if (t == null || !Number.isFinite(t)) return '';
  const d = now - t;
  if (d < 45) return 'Just now';
  if (d < 3600) return `${Math.round(d / 60)}m ago`;
  if (d < 86_400) return `${Math.round(d / 3600)}h ago`;
  if (d < 172_800) return 'Yesterday';
  const date = new Date(t * 1000);
  const sameYear = date.getFullYear() === new Date(now * 1000).getFullYear();
  return date.toLocaleDateString(undefined, sameYear ? { month: 'short', day: 'numeric' } : { month: 'short', day: 'numeric', year: 'numeric' });
}

/** The last segment of a "/" path, ignoring trailing slashes. */
export function baseName(path: string): string {
  const trimmed = path.replace(/\/+$/, '');
  const last = trimmed.slice(trimmed.lastIndexOf('/') + 1);
  return last || trimmed || path;
}

export function formatBytes(n: number): string {
  if (n >= 1_000_000) return `${(n / 1_000_000).toFixed(1)} MB`;
  return `${Math.max(1, Math.round(n / 1000))} KB`;
}

const unitGrouping = new Intl.NumberFormat('en-US', { maximumFractionDigits: 0 });

export function formatUnits(n: number): string {
  const whole = Number.isFinite(n) ? Math.max(0, Math.trunc(n)) : 0;
  return unitGrouping.format(whole);
}

export function formatCredits(n: number): string {
  const units = formatUnits(n);
  return units === '1' ? '1 credit' : `${units} credits`;
}

/** $5, $4.99. */
export function formatPrice(cents: number): string {
  return cents % 100 === 0 ? `$${cents / 100}` : `$${(cents / 100).toFixed(2)}`;
}

/** The balance shown: at least 2 while any reply runs (this window's or another conversation's). */
export function shownUnits(n: number, working: boolean): number {
  const whole = Number.isFinite(n) ? Math.trunc(n) : 0;
  return Math.max(working ? 2 : 0, whole);
}

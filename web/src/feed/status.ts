// Status wording and tones shared by the sidebar, the top bar and the project views.
import { humanizeLabel } from '../format/format';
import type { Badge, Status, Tone } from '../ui/status';

function containsAny(text: string, words: readonly string[]): boolean {
  return words.some((word) => text.includes(word));
}

export function statusTone(text: string): Tone {
  if (typeof text !== 'string') return 'neutral';
  const t = text.toLowerCase();
  if (containsAny(t, ['complete', 'published', 'done', 'ready'])) return 'success';
  if (containsAny(t, ['fail', 'error', 'blocked'])) return 'danger';
  if (containsAny(t, ['pause', 'waiting', 'input'])) return 'warning';
  if (containsAny(t, ['active', 'running', 'build', 'progress'])) return 'accent';
  return 'neutral';
}

export function projectStatusBadge(status: string | null | undefined): Badge | null {
  if (typeof status !== 'string' || !status) return null;
  const s = status.toLowerCase();
  if (containsAny(s, ['pause'])) return { label: 'Paused', tone: 'warning' };
  if (containsAny(s, ['fail', 'error', 'blocked'])) return { label: 'Needs attention', tone: 'danger' };
  if (containsAny(s, ['complete', 'published', 'done'])) return { label: 'Complete', tone: 'success' };
  if (containsAny(s, ['active', 'progress', 'build'])) return { label: 'In progress', tone: 'accent' };
  return { label: humanizeLabel(status), tone: statusTone(status) };
}

export interface ConversationState {
  offline: boolean;
  connecting: boolean;
  working: boolean;
  /** The account's upload permission; only an explicit false is an issue. */
  uploads?: boolean;
  studioMismatch: boolean;
  projectStatus?: string | null;
}

export function conversationStatus(state: ConversationState): Status {
  if (state.offline) return { label: 'Offline', tone: 'danger', live: false };
  if (state.connecting) return { label: 'Connecting…', tone: 'neutral', live: false };
  if (state.working) return { label: 'Working', tone: 'accent', live: true };
  if (state.uploads === false) return { label: 'Can’t upload assets', tone: 'warning', live: false };
  if (state.studioMismatch) return { label: 'Different Studio login', tone: 'warning', live: false };
  const badge = projectStatusBadge(state.projectStatus);
  if (badge && badge.tone !== 'accent') return { ...badge, live: false };
  return { label: 'Ready', tone: 'success', live: false };
}

// Shapes of the conversation feed: events from the service, the items the controller keeps, and
// the blocks the thread draws. Items and blocks are read-only: every change makes a new list.
import type { ImageRef } from '../cloud/image';

export type ArtifactRef = ImageRef;

/** One JSON object of the feed. Malformed fields are read defensively, never repaired. */
export interface FeedEvent {
  kind?: unknown;
  seq?: unknown;
  at?: unknown;
  [field: string]: unknown;
}

export interface AttachmentNote {
  name: string;
  content_type: string;
  bytes: number;
}

export interface OptionPreview {
  ref?: ArtifactRef | null;
  key?: string;
  alt?: string;
}

export interface Question {
  id: string;
  question: string;
  options: readonly string[];
  multiple?: boolean;
  /** false: optional; absent counts as required. */
  required?: boolean;
  /** Parallel to `options`. */
  previews?: readonly (OptionPreview | null)[];
}

export interface AnswerRecord {
  question_id: string;
  selected: readonly string[];
  text: string;
}

export interface ProjectRecord {
  name?: string;
  status?: string;
  art_style?: string;
}

export type NoteTone = 'info' | 'warning' | 'success';

export type Item =
  | { readonly t: 'user'; readonly text: string; readonly at?: number; readonly files?: readonly AttachmentNote[]; readonly fromQuestion?: boolean }
  | { readonly t: 'agent'; readonly text: string; readonly at?: number; readonly turnId?: string; readonly seq?: number }
  | { readonly t: 'step'; readonly text: string; readonly at?: number }
  | { readonly t: 'thinking'; readonly active: boolean }
  | { readonly t: 'question'; readonly requestId: string; readonly questions: readonly Question[]; readonly at?: number }
  | { readonly t: 'done'; readonly at?: number }
  | { readonly t: 'image'; readonly label: string; readonly ref: ArtifactRef; readonly at?: number }
  | { readonly t: 'note'; readonly text: string; readonly tone?: NoteTone; readonly transient?: boolean }
  | { readonly t: 'err'; readonly text: string; readonly supportCode?: string };

export type ItemOf<T extends Item['t']> = Extract<Item, { t: T }>;

export interface ActivityStep {
  key: string;
  label: string;
  state: 'done' | 'active';
  at?: number;
}

export type Block =
  | { b: 'user'; key: string; text: string; files?: readonly AttachmentNote[] }
  | { b: 'activity'; key: string; steps: ActivityStep[]; start?: number; end?: number; active: boolean }
  | { b: 'question'; key: string; requestId: string; questions: readonly Question[]; answered: boolean; replyText?: string }
  | { b: 'err'; key: string; text: string; supportCode?: string }
  | { b: 'agent'; key: string; text: string; messageKey: string; turnId?: string; streaming: boolean }
  | { b: 'image'; key: string; label: string; ref: ArtifactRef }
  | { b: 'note'; key: string; text: string; tone: NoteTone }
  | { b: 'turn'; key: string; seconds?: number };

export type BlockOf<B extends Block['b']> = Extract<Block, { b: B }>;

/** A screenshot of the Studio panel, newest first. */
export interface Screenshot {
  label: string;
  ref: ArtifactRef;
}

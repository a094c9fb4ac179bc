// Files a message carries: which are accepted, and the pending list they join.
import { attachmentLimits } from '../cloud/attachments';
import type { AttachmentNote } from '../feed/types';
import { formatBytes } from '../format/format';
import { conversationLimits } from './limits';

export const MAX_ATTACHMENTS = conversationLimits.maxAttachments;
export const TOO_MANY_FILES = 'A message takes 6 files at most.';

/** A file waiting to be sent with the next message. */
export interface PendingAttachment {
  file: File;
  note: AttachmentNote;
  /** True while it uploads. */
  busy: boolean;
}

/**
 * The accepted types by file extension, for files whose browser type is empty (desktop file
 * choosers often give none for .mkv or .m4v).
 */
const TYPE_BY_EXTENSION: Readonly<Record<string, string>> = {
  mp4: 'video/mp4',
  mov: 'video/quicktime',
  webm: 'video/webm',
  m4v: 'video/x-m4v',
  mkv: 'video/x-matroska',
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  webp: 'image/webp',
  gif: 'image/gif',
};

/** The file chooser's filter: the accepted types, and their extensions for systems that type by name. */
export const ATTACH_ACCEPT = [...attachmentLimits.video.types, ...attachmentLimits.image.types, ...Object.keys(TYPE_BY_EXTENSION).map((ext) => `.${ext}`)].join(
  ',',
);

/** The file's MIME type: the browser's, else the one its extension names among the accepted ones. */
export function attachmentType(file: { name: string; type: string }): string {
  if (file.type) return file.type.toLowerCase();
  const dot = file.name.lastIndexOf('.');
  if (dot < 0) return '';
  return TYPE_BY_EXTENSION[file.name.slice(dot + 1).toLowerCase()] ?? '';
}

/** Why a file cannot be attached, or nothing when it can. */
export function attachmentRefusal(file: { name: string; type: string; size: number }): string | null {
  const type = attachmentType(file);
  const kind = type.split('/')[0];
  const limit = kind === 'video' || kind === 'image' ? attachmentLimits[kind] : undefined;
  if (!limit || !limit.types.includes(type)) {
    return `${file.name} is not a video (MP4, MOV, M4V, WebM) or a picture (PNG, JPEG, WebP, GIF).`;
  }
  if (file.size > limit.maxBytes) {
    const what = kind === 'video' ? 'a video' : 'a picture';
    const advice = kind === 'video' ? ' Trim it or lower its resolution.' : '';
    return `${file.name} is ${formatBytes(file.size)}; ${what} can be ${formatBytes(limit.maxBytes)} at most.${advice}`;
  }
  return null;
}

export interface AddedAttachments {
  pending: PendingAttachment[];
  /** Error toasts of the refused files, in order. */
  refusals: string[];
  /** More than six were pending: the rest were left out (an information toast). */
  tooMany: boolean;
}

/** Checks each file in order and appends the accepted ones; at most six are kept. */
export function addAttachmentFiles(pending: readonly PendingAttachment[], files: Iterable<File>): AddedAttachments {
  const next = [...pending];
  const refusals: string[] = [];
  for (const file of files) {
    const refusal = attachmentRefusal(file);
    if (refusal) {
      refusals.push(refusal);
      continue;
    }
    next.push({ file, note: { name: file.name, content_type: attachmentType(file), bytes: file.size }, busy: false });
  }
  const tooMany = next.length > MAX_ATTACHMENTS;
  if (tooMany) next.length = MAX_ATTACHMENTS;
  return { pending: next, refusals, tooMany };
}

export function isVideoType(type: string): boolean {
  return type.startsWith('video/');
}

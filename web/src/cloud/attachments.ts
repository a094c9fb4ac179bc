// Which files a message may carry; the service checks them again.

export interface AttachmentLimit {
  maxBytes: number;
  types: readonly string[];
}

export const attachmentLimits: Readonly<Record<'video' | 'image', AttachmentLimit>> = {
  video: {
    maxBytes: 90_000_000,
    types: ['video/mp4', 'video/quicktime', 'video/webm', 'video/x-m4v', 'video/x-matroska'],
  },
  image: {
    maxBytes: 20_000_000,
    types: ['image/png', 'image/jpeg', 'image/webp', 'image/gif'],
  },
};

/** The limit for a MIME type, by its first part, or nothing when that kind is not accepted. */
export function attachmentLimitFor(mimeType: string): AttachmentLimit | undefined {
  const kind = mimeType.split('/')[0];
  return kind === 'video' || kind === 'image' ? attachmentLimits[kind] : undefined;
}

// Every size, limit and distance of the conversation view, in one place.
export const conversationLimits = {
  /** A user message longer than this many characters, or of more lines, is clamped. */
  clampChars: 700,
  clampLines: 12,
  /** Turn footers show replies of at least this long and under six hours (seconds). */
  turnMinSeconds: 1,
  turnMaxSeconds: 21_600,
  /** The composer's text area grows up to this height, then scrolls. */
  composerMaxHeightPx: 220,
  /** The thread sticks to its end while the bottom is less than this far away. */
  stickDistancePx: 120,
  /** Files one message takes. */
  maxAttachments: 6,
  /** Characters of the first line that name a new conversation. */
  conversationNameMax: 60,
} as const;

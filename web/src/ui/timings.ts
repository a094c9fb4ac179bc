// Durations of the shared interface pieces, in milliseconds.
export const uiTimings = {
  /** "Copied" stays this long after a copy. */
  copiedMs: 1400,
  toastMs: 4000,
  errorToastMs: 7000,
  /** Toasts kept at once; a new one pushes out the oldest. */
  toastLimit: 3,
} as const;

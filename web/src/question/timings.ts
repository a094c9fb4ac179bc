// Durations of the question card, in milliseconds.
export const questionTimings = {
  /** The issue callout pulses this long after a refusal. */
  refusalPulseMs: 900,
} as const;

// The Studio panel's periods, in milliseconds.
export const studioPanelTimings = {
  /** The place list is refreshed quietly this often while signed in. */
  listPeriodMs: 10_000,
} as const;

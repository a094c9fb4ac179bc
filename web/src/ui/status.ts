// The tones of the interface's pills and badges, and a status as the sidebar and the top bar show it.

export type Tone = 'success' | 'danger' | 'warning' | 'accent' | 'neutral';

export interface Status {
  label: string;
  tone: Tone;
  /** The conversation is working right now. */
  live: boolean;
}

export interface Badge {
  label: string;
  tone: Tone;
}

// Display rules of the thread and the composer: pure functions of what the controller holds.
import type { BlockOf } from '../feed/types';
import { formatDuration } from '../format/format';
import { conversationLimits } from './limits';

/** A user message longer than this, or of more lines, is clamped with "Show full message". */
export const CLAMP_CHARS = conversationLimits.clampChars;
export const CLAMP_LINES = conversationLimits.clampLines;

export function isClamped(text: string): boolean {
  if (text.length > CLAMP_CHARS && Array.from(text).length > CLAMP_CHARS) return true;
  return text.split(/\r\n|\r|\n/).length > CLAMP_LINES;
}

/** Turn footers are shown for replies of at least a second and under six hours. */
export const TURN_MIN_SECONDS = conversationLimits.turnMinSeconds;
export const TURN_MAX_SECONDS = conversationLimits.turnMaxSeconds;

export function turnFooterText(seconds: number | undefined): string | null {
  if (seconds === undefined || !Number.isFinite(seconds) || seconds < TURN_MIN_SECONDS || seconds >= TURN_MAX_SECONDS) return null;
  return formatDuration(seconds);
}

/** Elapsed seconds of an activity block: now − start while active, else end − start; unknown without times. */
export function activityElapsed(block: BlockOf<'activity'>, now: number): number | undefined {
  if (block.start === undefined) return undefined;
  if (block.active) return now - block.start;
  return block.end === undefined ? undefined : block.end - block.start;
}

export function activityHeading(block: BlockOf<'activity'>, now: number, liveLabel: string | null): string {
  if (block.active) {
    return liveLabel ?? block.steps[block.steps.length - 1]?.label ?? 'Working…';
  }
  const elapsed = activityElapsed(block, now);
  return elapsed !== undefined && elapsed >= 1 ? `Worked for ${formatDuration(elapsed)}` : 'Done';
}

/** Consecutive steps with the same label shown once, with the later one's state. */
export function visibleSteps(block: BlockOf<'activity'>): BlockOf<'activity'>['steps'] {
  const shown: BlockOf<'activity'>['steps'] = [];
  for (const step of block.steps) {
    const last = shown[shown.length - 1];
    if (last && last.label === step.label) shown[shown.length - 1] = step;
    else shown.push(step);
  }
  return shown;
}

/** Index of the latest agent message: the last agent block not streaming and not followed by a user block. */
export function latestAgentIndex(blocks: readonly { b: string; streaming?: boolean }[]): number {
  for (let i = blocks.length - 1; i >= 0; i--) {
    const block = blocks[i]!;
    if (block.b === 'user') return -1;
    if (block.b === 'agent' && !block.streaming) return i;
  }
  return -1;
}

export interface PlaceholderInputs {
  /** A listed place is chosen. */
  placeChosen: boolean;
  pausedLowPoly: boolean;
  uploads: boolean;
  mismatch: boolean;
  username: string | null;
  hasBlocks: boolean;
}

export function composerPlaceholder(input: PlaceholderInputs): string {
  if (!input.placeChosen) return 'Connect Roblox Studio to start';
  const user = input.username || 'your account';
  if (input.pausedLowPoly) {
    return input.uploads
      ? `Low-poly project paused — sign into ${user} in Roblox Studio`
      : `Low-poly project paused — click Redo sign-in above and select ${user}`;
  }
  if (!input.uploads || input.mismatch) return input.hasBlocks ? 'Ask for a Blocky change…' : 'Describe what to build (Blocky available)…';
  return input.hasBlocks ? 'Ask for a change…' : 'Describe what to build…';
}

export function composerDisabled(input: { loading: boolean; placeChosen: boolean; pausedLowPoly: boolean }): boolean {
  return input.loading || !input.placeChosen || input.pausedLowPoly;
}

import { describe, expect, it } from 'vitest';
import { conversationStatus, projectStatusBadge, statusTone, type ConversationState } from '../../../src/feed';
import type { Status } from '../../../src/ui/status';

describe('status rules', () => {
  it.each<[string, string]>([
    ['Published', 'success'],
    ['ready', 'success'],
    ['build_failed', 'danger'],
    ['Blocked', 'danger'],
    ['waiting_for_input', 'warning'],
    ['paused', 'warning'],
    ['running', 'accent'],
    ['in progress', 'accent'],
    ['draft', 'neutral'],
  ])('statusTone(%s) = %s', (text, tone) => {
    expect(statusTone(text)).toBe(tone);
  });

  it.each<[string | null, ReturnType<typeof projectStatusBadge>]>([
    [null, null],
    ['', null],
    ['paused_out_of_credits', { label: 'Paused', tone: 'warning' }],
    ['error', { label: 'Needs attention', tone: 'danger' }],
    ['completed', { label: 'Complete', tone: 'success' }],
    ['building', { label: 'In progress', tone: 'accent' }],
    ['ready', { label: 'Ready', tone: 'success' }],
    ['needs_review', { label: 'Needs review', tone: 'neutral' }],
  ])('projectStatusBadge(%s)', (status, badge) => {
    expect(projectStatusBadge(status)).toEqual(badge);
  });

  const base: ConversationState = { offline: false, connecting: false, working: false, studioMismatch: false };
  it.each<[string, Partial<ConversationState>, Status]>([
    ['offline first', { offline: true, working: true }, { label: 'Offline', tone: 'danger', live: false }],
    ['connecting', { connecting: true, working: true }, { label: 'Connecting…', tone: 'neutral', live: false }],
    ['working is live', { working: true, uploads: false }, { label: 'Working', tone: 'accent', live: true }],
    ['uploads refused', { uploads: false, studioMismatch: true }, { label: 'Can’t upload assets', tone: 'warning', live: false }],
    ['uploads unknown', { uploads: undefined }, { label: 'Ready', tone: 'success', live: false }],
    ['studio mismatch', { studioMismatch: true }, { label: 'Different Studio login', tone: 'warning', live: false }],
    ['project badge', { projectStatus: 'failed' }, { label: 'Needs attention', tone: 'danger', live: false }],
    ['accent badge gives way', { projectStatus: 'building' }, { label: 'Ready', tone: 'success', live: false }],
  ])('conversationStatus: %s', (_name, state, expected) => {
    expect(conversationStatus({ ...base, ...state })).toEqual(expected);
  });
});

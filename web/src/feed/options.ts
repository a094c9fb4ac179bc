// Reading the option texts of the agent's questions, and the question card's disclosure rules.
import { capitalizeFirst, trimText } from '../format/text';
import { artifactRefOf, recordField } from './read';
import type { AnswerRecord, OptionPreview, Question } from './types';

export type OptionBadge = 'Recommended' | 'Default';

export interface ParsedOption {
  title: string;
  detail: string;
  recommended: boolean;
  badge?: OptionBadge;
}

const RECOMMENDED_MARK = /\(recommended\)/i;
const DEFAULT_MARK = /\(default\)/i;
const MARKS = /\s*\((?:recommended|default|asset uploads?)\)/gi;
const DASH_SEPARATOR = /\s+[—–-]\s+/;
const DETAIL_BADGE_PREFIX = /^(?:(recommended|default)\s*[—–:-]\s*)/i;

/** "Low poly (Recommended) - smooth modelled shapes" gives Low poly / Smooth modelled shapes / Recommended. */
export function parseOption(text: string): ParsedOption {
  let t = trimText(typeof text === 'string' ? text : '');
  let badge: OptionBadge | undefined = RECOMMENDED_MARK.test(t) ? 'Recommended' : DEFAULT_MARK.test(t) ? 'Default' : undefined;
  t = trimText(t.replace(MARKS, ''));

  let title = t;
  let detail = '';
  const dash = DASH_SEPARATOR.exec(t);
  if (dash) {
    title = trimText(t.slice(0, dash.index));
    detail = trimText(t.slice(dash.index + dash[0].length));
  } else {
    const open = t.indexOf(' (');
    if (open >= 1 && t.endsWith(')')) {
      title = trimText(t.slice(0, open));
      detail = trimText(t.slice(open + 2, t.length - 1));
      const prefix = DETAIL_BADGE_PREFIX.exec(detail);
      if (prefix) {
        detail = trimText(detail.slice(prefix[0].length));
        badge ??= prefix[1]!.toLowerCase() === 'default' ? 'Default' : 'Recommended';
      }
    }
  }
  const parsed: ParsedOption = { title, detail: capitalizeFirst(detail), recommended: badge !== undefined };
  if (badge) parsed.badge = badge;
  return parsed;
}

/** Whether a question entry as sent is an object at all (the service may send null or text). */
export function isQuestion(value: unknown): value is Question {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The questions of an event that are objects; other entries are skipped. */
export function questionsOf(value: unknown): Question[] {
  return Array.isArray(value) ? value.filter(isQuestion).map(questionOf) : [];
}

function previewOf(value: unknown): OptionPreview | null {
  const record = recordField(value);
  if (!record) return null;
  const { key, alt } = record;
  const preview: OptionPreview = {};
  const ref = artifactRefOf(record.ref);
  if (ref) preview.ref = ref;
  if (typeof key === 'string') preview.key = key;
  if (typeof alt === 'string') preview.alt = alt;
  return preview;
}

/** A question with each field of its type: texts as texts, only text options, flags as flags. */
function questionOf(entry: Question): Question {
  const raw = entry as unknown as Record<string, unknown>;
  const question: Question = {
    id: typeof raw.id === 'string' ? raw.id : '',
    question: typeof raw.question === 'string' ? raw.question : '',
    options: Array.isArray(raw.options) ? raw.options.filter((o): o is string => typeof o === 'string') : [],
  };
  if (typeof raw.multiple === 'boolean') question.multiple = raw.multiple;
  if (typeof raw.required === 'boolean') question.required = raw.required;
  if (Array.isArray(raw.previews)) question.previews = raw.previews.map(previewOf);
  return question;
}

/** A question's options as sent; a missing list, or anything but a list, counts as empty. */
export function optionsOf(question: Question): readonly string[] {
  return Array.isArray(question.options) ? question.options : [];
}

/** The first option with a badge, else the first option. */
export function defaultOption(question: Question): string | undefined {
  const options = optionsOf(question);
  return options.find((option) => parseOption(option).badge !== undefined) ?? options[0];
}

/** One line per answered question: the picked titles, then the user's own words. */
export function answersToMessage(questions: readonly Question[], answers: readonly AnswerRecord[]): string {
  const lines: string[] = [];
  for (const question of questions) {
    const record = answers.find((a) => a.question_id === question.id);
    if (!record) continue;
    const parts = [...record.selected.map((s) => parseOption(s).title), trimText(record.text ?? '')].filter((p) => p !== '');
    if (parts.length > 0) lines.push(parts.join(', '));
  }
  return lines.join('\n');
}

const PREVIEW_KEY = /^[a-z0-9_]{1,24}\/[a-z0-9_]{1,36}$/;

/** The embedded picture of a preview key ("ui_style/low_poly"), or null. */
export function previewImagePath(preview: OptionPreview | null | undefined): string | null {
  const key = trimText(typeof preview?.key === 'string' ? preview.key : '').toLowerCase();
  return PREVIEW_KEY.test(key) ? `/previews/${key}.webp` : null;
}

export function hasOptionPreviews(question: Question): boolean {
  const previews = Array.isArray(question.previews) ? question.previews : [];
  return previews.some((p) => p != null && (p.ref != null || previewImagePath(p) !== null));
}

/** How many questions a card shows: up to and including the first unanswered one. */
export function visibleQuestionCount(n: number, answered: readonly boolean[]): number {
  if (n <= 0) return 0;
  for (let i = 0; i < n; i++) if (!answered[i]) return i + 1;
  return n;
}

/** The question a card holds open: the chosen one, else the first unanswered one (-1 for none). */
export function openQuestionIndex(n: number, answered: readonly boolean[], chosen?: number | null): number {
  if (n <= 0) return -1;
  if (n === 1) return 0;
  if (chosen != null && Number.isInteger(chosen) && chosen >= 0 && chosen < n) return chosen;
  for (let i = 0; i < n; i++) if (!answered[i]) return i;
  return -1;
}

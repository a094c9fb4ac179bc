// The question card's answers: what counts as answered and ready, the blocking of upload
// options while the account has an upload issue, the defaults, and the card's draft as it is
// edited. Pure functions; what is stored per request is in ./storage.
import { isBlank, trimText } from '../format/text';
import { isBlockyText, isStyleQuestion, optionNeedsUploads } from '../feed/uploads';
import { answersToMessage, defaultOption, optionsOf, parseOption } from '../feed/options';
import type { AnswerRecord, Question } from '../feed/types';

/** What the card needs of an upload issue: only its kind. */
export interface CardIssue {
  kind: 'missing_uploads' | 'studio_mismatch';
}

export type Issue = CardIssue | null | undefined;

export function emptyRecord(question: Question): AnswerRecord {
  return { question_id: question.id, selected: [], text: '' };
}

/**
 * One record per question, in question order, from the stored ones: selections keep only texts
 * among the question's options (only the first for a single choice).
 */
export function startingAnswers(questions: readonly Question[], stored: readonly AnswerRecord[]): AnswerRecord[] {
  return questions.map((question) => {
    const record = stored.find((r) => r.question_id === question.id);
    if (!record) return emptyRecord(question);
    const options = optionsOf(question);
    let selected = record.selected.filter((s, i, all) => options.includes(s) && all.indexOf(s) === i);
    if (!isMultiple(question)) selected = selected.slice(0, 1);
    return { question_id: question.id, selected, text: record.text };
  });
}

export function isOptionBlocked(question: Question, option: string, issue: Issue): boolean {
  return !!issue && optionNeedsUploads(question, option);
}

/** A style question's own words are blocked unless blank or blocky. */
export function isTextBlocked(question: Question, text: string, issue: Issue): boolean {
  if (!issue || !isStyleQuestion(question)) return false;
  const t = trimText(text);
  return t !== '' && !isBlockyText(t);
}

/** Any number of options may be picked only when the question says so with a true. */
export function isMultiple(question: Question): boolean {
  return question.multiple === true;
}

export function isRequired(question: Question): boolean {
  return question.required !== false;
}

export function isAnswered(question: Question, record: AnswerRecord | undefined, issue: Issue): boolean {
  if (!record) return false;
  if (record.selected.some((s) => !isOptionBlocked(question, s, issue))) return true;
  return !isBlank(record.text) && !isTextBlocked(question, record.text, issue);
}

export function holdsBlocked(question: Question, record: AnswerRecord | undefined, issue: Issue): boolean {
  if (!record || !issue) return false;
  return record.selected.some((s) => isOptionBlocked(question, s, issue)) || isTextBlocked(question, record.text, issue);
}

export interface CardProgress {
  answered: boolean[];
  answeredCount: number;
  /** Required questions still unanswered. */
  stepsLeft: number;
  blocked: boolean;
  ready: boolean;
}

export function cardProgress(questions: readonly Question[], answers: readonly AnswerRecord[], issue: Issue): CardProgress {
  const answered = questions.map((q, i) => isAnswered(q, answers[i], issue));
  const stepsLeft = questions.filter((q, i) => isRequired(q) && !answered[i]).length;
  const blocked = questions.some((q, i) => holdsBlocked(q, answers[i], issue));
  return {
    answered,
    answeredCount: answered.filter(Boolean).length,
    stepsLeft,
    blocked,
    ready: stepsLeft === 0 && !blocked,
  };
}

/** The records with blocked options removed from the selections (when an issue appears). */
export function withoutBlockedOptions(questions: readonly Question[], answers: readonly AnswerRecord[], issue: Issue): AnswerRecord[] {
  return questions.map((q, i) => {
    const record = answers[i] ?? emptyRecord(q);
    const selected = record.selected.filter((s) => !isOptionBlocked(q, s, issue));
    return selected.length === record.selected.length ? record : { ...record, selected };
  });
}

export interface Choice {
  record: AnswerRecord;
  /** The question stays the chosen one (a multiple choice, or a cleared single choice). */
  keepChosen: boolean;
}

/** Picking an option: toggled in a multiple choice; replaces, or clears when picked again, a single one. */
export function chooseOption(question: Question, record: AnswerRecord, option: string): Choice {
  if (isMultiple(question)) {
    const selected = record.selected.includes(option) ? record.selected.filter((s) => s !== option) : [...record.selected, option];
    return { record: { ...record, selected }, keepChosen: true };
  }
  const cleared = record.selected.length === 1 && record.selected[0] === option;
  const selected = cleared ? [] : [option];
  return { record: { ...record, selected }, keepChosen: selected.length === 0 };
}

/** The defaults button's text, or null when it is not offered. */
export function defaultsLabel(questions: readonly Question[], answers: readonly AnswerRecord[], issue: Issue): string | null {
  const required = questions.filter(isRequired);
  if (required.length === 0) return null;
  if (!required.every((q) => optionsOf(q).some((o) => !isOptionBlocked(q, o, issue)))) return null;
  const progress = cardProgress(questions, answers, issue);
  if (progress.ready) return null;
  return progress.answeredCount > 0 ? 'Defaults for rest' : 'Use defaults';
}

/** The option the defaults pick: the first unblocked one with a badge, else the first unblocked one. */
function defaultPick(question: Question, issue: Issue): string | undefined {
  const open = optionsOf(question).filter((o) => !isOptionBlocked(question, o, issue));
  return open.find((o) => parseOption(o).badge !== undefined) ?? open[0] ?? defaultOption(question);
}

/** Every unanswered question gets one option; answered ones keep theirs without blocked options. */
export function fillDefaults(questions: readonly Question[], answers: readonly AnswerRecord[], issue: Issue): AnswerRecord[] {
  return questions.map((q, i) => {
    const record = answers[i] ?? emptyRecord(q);
    if (isAnswered(q, record, issue)) {
      return { ...record, selected: record.selected.filter((s) => !isOptionBlocked(q, s, issue)) };
    }
    const pick = defaultPick(q, issue);
    return { ...record, selected: pick === undefined ? [] : [pick] };
  });
}

/** What is sent: each record without its blocked options and blocked own words. */
export function sendableRecords(questions: readonly Question[], answers: readonly AnswerRecord[], issue: Issue): AnswerRecord[] {
  return questions.map((q, i) => {
    const record = answers[i] ?? emptyRecord(q);
    return {
      question_id: q.id,
      selected: record.selected.filter((s) => !isOptionBlocked(q, s, issue)),
      text: isTextBlocked(q, record.text, issue) ? '' : record.text,
    };
  });
}

export function answerMessage(questions: readonly Question[], records: readonly AnswerRecord[]): string {
  return trimText(answersToMessage(questions, records));
}

/** "1 step left", "3 steps left". */
export function stepsLeftText(n: number): string {
  return `${n} step${n === 1 ? '' : 's'} left`;
}

/** What follows the question text: " · multi · optional", " · pick any", " · optional" or nothing. */
export function questionSuffix(question: Question): string {
  if (isMultiple(question)) return isRequired(question) ? ' · pick any' : ' · multi · optional';
  return isRequired(question) ? '' : ' · optional';
}

/** The answer so far of a folded question: picked titles and own words, joined by ", ". */
export function answerSoFar(record: AnswerRecord | undefined): string {
  if (!record) return '';
  return [...record.selected.map((s) => parseOption(s).title), trimText(record.text)].filter((p) => p !== '').join(', ');
}

/** An open card's draft: the answers being edited and what the card shows of them. */
export interface CardDraft {
  /** One record per question, in question order. */
  answers: readonly AnswerRecord[];
  /** The question the user opened; with none, the first unanswered one is open. */
  chosen: number | null;
  /** Questions whose own-words field stays shown, even when its text is emptied. */
  customOpen: ReadonlySet<number>;
  /** The answers are being sent. */
  sending: boolean;
  /** The upload callout pulses after a refused option. */
  pulse: boolean;
}

export type DraftAction =
  /** New questions: their stored answers, and no question chosen. */
  | { type: 'load'; answers: readonly AnswerRecord[] }
  /** An option of the question at `index` picked (already known not to be blocked). */
  | { type: 'pick'; index: number; question: Question; option: string }
  | { type: 'type'; index: number; text: string }
  | { type: 'openCustom'; index: number }
  /** A question opened, or none (the open one folded). */
  | { type: 'choose'; index: number | null }
  /** An issue appeared: the selections lose the options it blocks. */
  | { type: 'dropBlocked'; questions: readonly Question[]; issue: Issue }
  | { type: 'fillDefaults'; questions: readonly Question[]; issue: Issue }
  | { type: 'sending'; sending: boolean }
  | { type: 'pulse'; pulse: boolean };

export function openDraft(answers: readonly AnswerRecord[]): CardDraft {
  return { answers, chosen: null, customOpen: new Set(), sending: false, pulse: false };
}

function withRecord(answers: readonly AnswerRecord[], index: number, record: AnswerRecord): AnswerRecord[] {
  return answers.map((r, i) => (i === index ? record : r));
}

function withCustomOpen(open: ReadonlySet<number>, index: number): ReadonlySet<number> {
  return open.has(index) ? open : new Set(open).add(index);
}

/** Only records that changed make new answers: the same draft comes back when nothing did. */
function withAnswers(draft: CardDraft, answers: readonly AnswerRecord[]): CardDraft {
  return answers.every((r, i) => r === draft.answers[i]) && answers.length === draft.answers.length ? draft : { ...draft, answers };
}

/** The draft after one action; the same draft when the action changes nothing. */
export function nextDraft(draft: CardDraft, action: DraftAction): CardDraft {
  switch (action.type) {
    case 'load':
      return { ...draft, answers: action.answers, chosen: null, customOpen: new Set() };
    case 'pick': {
      const current = draft.answers[action.index];
      if (!current) return draft;
      const { record, keepChosen } = chooseOption(action.question, current, action.option);
      return { ...draft, answers: withRecord(draft.answers, action.index, record), chosen: keepChosen ? action.index : null };
    }
    case 'type': {
      const current = draft.answers[action.index];
      if (!current) return draft;
      return {
        ...draft,
        answers: withRecord(draft.answers, action.index, { ...current, text: action.text }),
        chosen: action.index,
        customOpen: withCustomOpen(draft.customOpen, action.index),
      };
    }
    case 'openCustom': {
      const customOpen = withCustomOpen(draft.customOpen, action.index);
      return customOpen === draft.customOpen && draft.chosen === action.index ? draft : { ...draft, customOpen, chosen: action.index };
    }
    case 'choose':
      return draft.chosen === action.index ? draft : { ...draft, chosen: action.index };
    case 'dropBlocked':
      return withAnswers(draft, withoutBlockedOptions(action.questions, draft.answers, action.issue));
    case 'fillDefaults':
      return { ...draft, answers: fillDefaults(action.questions, draft.answers, action.issue) };
    case 'sending':
      return draft.sending === action.sending ? draft : { ...draft, sending: action.sending };
    case 'pulse':
      return draft.pulse === action.pulse ? draft : { ...draft, pulse: action.pulse };
  }
}

/** Enter in a question's field folds it when it is answered and others are still to do; else the card is sent. */
export function enterFolds(count: number, progress: CardProgress, index: number): boolean {
  return count > 1 && !!progress.answered[index] && !progress.ready;
}

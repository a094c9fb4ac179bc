// An open question card's draft behind one hook: the answers as they are edited (the pure steps
// of ./answers), kept in storage across restarts, sent through the card's `onAnswer`, and the
// pulse of a refusal on a timer that ends with the card.
import { useEffect, useMemo, useReducer, useRef, useState } from 'preact/hooks';
import type { TimerHandle, TimerScope } from '../app/timers';
import { openQuestionIndex, visibleQuestionCount } from '../feed/options';
import type { AnswerRecord, Question } from '../feed/types';
import {
  answerMessage,
  cardProgress,
  defaultsLabel,
  enterFolds,
  isOptionBlocked,
  nextDraft,
  openDraft,
  sendableRecords,
  startingAnswers,
  type CardDraft,
  type CardIssue,
  type CardProgress,
  type DraftAction,
} from './answers';
import { deliverAnswers, storeDraft, storedDraft } from './storage';
import { questionTimings } from './timings';

export interface AnswerDraftInputs {
  requestId: string;
  questions: readonly Question[];
  issue: CardIssue | null;
  /** A reply runs or Studio works: nothing may be sent. */
  disabled: boolean;
  /** Sends the answers' message; resolves to delivered. */
  onAnswer: (text: string) => Promise<boolean>;
  onRejectLowPoly: (kind: CardIssue['kind']) => void;
  /** The scope the card's timers belong to; the card's own ends when the card goes. */
  timers: TimerScope;
}

export interface AnswerDraft {
  draft: CardDraft;
  progress: CardProgress;
  /** The card takes no change: a reply runs or the answers are being sent. */
  locked: boolean;
  /** How many questions are drawn: up to the first unanswered one. */
  shown: number;
  /** The question drawn open (-1 for none). */
  openIndex: number;
  /** The defaults button's text, or null when it is not offered. */
  defaults: string | null;
  pick(index: number, option: string): void;
  type(index: number, text: string): void;
  openCustom(index: number): void;
  /** Opens a question, or folds the open one (null). */
  choose(index: number | null): void;
  /** Enter in a question's field. */
  enter(index: number): void;
  submit(): void;
  /** Fills the unanswered questions with their defaults and sends. */
  takeDefaults(): void;
}

export function useAnswerDraft(inputs: AnswerDraftInputs): AnswerDraft {
  const { requestId, questions, issue, disabled, onAnswer, onRejectLowPoly } = inputs;
  const [scope] = useState(() => inputs.timers.child());
  useEffect(() => () => scope.dispose(), [scope]);
  const pulseTimer = useRef<TimerHandle | null>(null);
  // Redraws the card; also after a click that changed nothing, so that the option marks are
  // drawn from the answers again.
  const [, redraw] = useReducer((n: number) => n + 1, 0);

  // New questions read their stored answers again, before they are drawn.
  const signature = useMemo(() => JSON.stringify(questions), [questions]);
  const key = `${requestId}\n${signature}`;
  const held = useRef<{ key: string; draft: CardDraft } | null>(null);
  if (held.current === null || held.current.key !== key) {
    const answers = startingAnswers(questions, storedDraft(requestId));
    held.current = { key, draft: held.current ? nextDraft(held.current.draft, { type: 'load', answers }) : openDraft(answers) };
  }
  const current = (): CardDraft => held.current!.draft;

  const apply = (action: DraftAction) => {
    const before = current();
    const after = nextDraft(before, action);
    if (after === before) return;
    held.current!.draft = after;
    if (after.answers !== before.answers) storeDraft(requestId, after.answers);
    redraw(0);
  };

  // An issue that appears takes the blocked options out of the selections.
  const issueKind = issue?.kind;
  useEffect(() => {
    if (issueKind) apply({ type: 'dropBlocked', questions, issue });
    // Only the appearance or change of the issue matters here.
  }, [issueKind]);

  const draft = current();
  const progress = cardProgress(questions, draft.answers, issue);
  const locked = disabled || draft.sending;

  const refuse = () => {
    if (issue) onRejectLowPoly(issue.kind);
    pulseTimer.current?.cancel();
    apply({ type: 'pulse', pulse: true });
    pulseTimer.current = scope.timeout(() => apply({ type: 'pulse', pulse: false }), questionTimings.refusalPulseMs);
  };

  const send = (records: readonly AnswerRecord[]) => {
    const clean = sendableRecords(questions, records, issue);
    const message = answerMessage(questions, clean);
    if (!message || disabled || current().sending) return;
    apply({ type: 'sending', sending: true });
    void deliverAnswers(requestId, clean, () => onAnswer(message)).then(() => {
      if (!scope.disposed) apply({ type: 'sending', sending: false });
    });
  };

  const submit = () => {
    const now = cardProgress(questions, current().answers, issue);
    if (now.blocked) refuse();
    else if (now.ready) send(current().answers);
  };

  return {
    draft,
    progress,
    locked,
    shown: visibleQuestionCount(questions.length, progress.answered),
    openIndex: openQuestionIndex(questions.length, progress.answered, draft.chosen),
    defaults: defaultsLabel(questions, draft.answers, issue),
    pick(index, option) {
      const question = questions[index];
      if (!question) return;
      if (locked) redraw(0);
      else if (isOptionBlocked(question, option, issue)) refuse();
      else apply({ type: 'pick', index, question, option });
    },
    type: (index, text) => apply({ type: 'type', index, text }),
    openCustom: (index) => apply({ type: 'openCustom', index }),
    choose: (index) => apply({ type: 'choose', index }),
    enter(index) {
      if (enterFolds(questions.length, cardProgress(questions, current().answers, issue), index)) apply({ type: 'choose', index: null });
      else submit();
    },
    submit,
    takeDefaults() {
      if (locked) return;
      apply({ type: 'fillDefaults', questions, issue });
      send(current().answers);
    },
  };
}

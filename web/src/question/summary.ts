// The one-line summary of an answered question card and its rows, from the first source that
// applies: the answers sent from this window, the reply that followed the card, or nothing.
import { firstLine, nonBlankLines, trimText } from '../format/text';
import { isAnswerText } from '../feed/uploads';
import { optionsOf, parseOption } from '../feed/options';
import type { AnswerRecord, Question } from '../feed/types';
import { answerSoFar } from './answers';

export interface SummaryRow {
  label: string;
  value: string;
}

export interface AnsweredSummary {
  summary: string;
  rows: SummaryRow[];
}

const SUMMARY_LENGTH = 110;

function namesOption(line: string, question: Question): boolean {
  const lower = line.toLowerCase();
  return optionsOf(question).some((option) => {
    const title = parseOption(option).title.toLowerCase();
    return title !== '' && (lower === title || lower.startsWith(title + ', '));
  });
}

/** Each line of a reply that reads as answers goes under the question whose option it names. */
function replyRows(questions: readonly Question[], lines: readonly string[]): SummaryRow[] {
  const used = new Set<number>();
  return lines.map((line) => {
    let index = questions.findIndex((q, i) => !used.has(i) && namesOption(line, q));
    if (index < 0) index = questions.findIndex((_q, i) => !used.has(i));
    if (index < 0) return { label: 'Your choice', value: line };
    used.add(index);
    return { label: questions[index]!.question, value: line };
  });
}

export function answeredSummary(questions: readonly Question[], sent: readonly AnswerRecord[], replyText: string | undefined): AnsweredSummary {
  if (sent.length > 0) {
    const rows: SummaryRow[] = [];
    for (const question of questions) {
      const value = answerSoFar(sent.find((r) => r.question_id === question.id));
      if (value) rows.push({ label: question.question, value });
    }
    if (rows.length > 0) {
      return { summary: firstLine(rows.map((r) => r.value).join(' · '), SUMMARY_LENGTH), rows };
    }
  }
  const reply = replyText ?? '';
  const lines = nonBlankLines(reply);
  if (lines.length > 0) {
    const rows = isAnswerText(questions, reply) ? replyRows(questions, lines) : [{ label: 'Your reply', value: trimText(reply) }];
    return { summary: firstLine(lines.join(' · '), SUMMARY_LENGTH), rows };
  }
  return { summary: 'Answered', rows: [] };
}

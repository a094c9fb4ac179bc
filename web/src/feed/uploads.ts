// Whether a request or an answer asks for work that needs Roblox asset uploads. Only a blocky
// build needs none. Every pattern ignores case.
import { nonBlankLines, trimText } from '../format/text';
import { isQuestion, optionsOf, parseOption } from './options';
import type { Question } from './types';

const STYLE_QUESTION_IDS = new Set(['art_style', 'style', 'look']);
const BLOCKY = /\b(blocky|bricks?|lego|minecraft|voxel|classic roblox|old roblox|retro roblox)\b/i;
const STRONG = /\b(low[- ]?poly|lowpoly|modeled shapes|sculpted|custom mesh(?:es)?|3d mesh(?:es)?|asset uploads?)\b/i;
// "smooth" alone counts; "smooth plastic" and "smooth/plain" do not.
const STYLE = /\b(styli[sz]ed|smooth(?!\s*(?:\/|\s)\s*(?:plastic|plain))|modeled|modelled|realistic|mesh(?:es)?|curved|organic)\b/i;
const LOW_POLY = /\b(low[- ]?poly|lowpoly)\b/i;
const DEFAULTS_ONLY = /^(?:use (?:the )?defaults?|defaults?|all defaults)\.?$/i;
const STUDDED_BRICKS = /\bstudded\s+bricks?\b/gi;
const SECOND = /\bsecond(?:\s+(?:one|option|style|choice))?\b/i;
const USE_DEFAULTS_ANSWER = /^use defaults\.?$/i;

export function isStyleQuestion(question: Question): boolean {
  return isQuestion(question) && STYLE_QUESTION_IDS.has(question.id);
}

export function isBlockyText(text: string): boolean {
  return BLOCKY.test(text);
}

export function optionNeedsUploads(question: Question, option: string): boolean {
  return isStyleQuestion(question) && !isBlockyText(parseOption(option).title);
}

/** A line names an option when it is the option's title, or the title followed by ", ". */
function namesTitle(line: string, title: string): boolean {
  return title !== '' && (line === title || line.startsWith(title + ', '));
}

function positionPattern(p: number): RegExp {
  return new RegExp(`^(?:option\\s*)?${p}(?:[.)]|\\b)`, 'i');
}

export function needsAssetUploads(text: string, projectStyle: string | null | undefined, openQuestions: readonly Question[]): boolean {
  // A style of blanks only is still a style, and not "blocky".
  if (typeof projectStyle === 'string' && projectStyle !== '') return trimText(projectStyle).toLowerCase() !== 'blocky';

  const r = trimText(text);
  if (!r || DEFAULTS_ONLY.test(r)) return false;
  if (isBlockyText(r.replace(STUDDED_BRICKS, '')) && !LOW_POLY.test(r)) return false;
  if (STRONG.test(r)) return true;

  const styleQuestions = openQuestions.filter(isStyleQuestion);
  if (styleQuestions.length === 0) return false;
  const lines = nonBlankLines(r);
  const lowerLines = lines.map((l) => l.toLowerCase());
  for (const question of styleQuestions) {
    const options = optionsOf(question);
    for (let i = 0; i < options.length; i++) {
      const option = options[i]!;
      if (!optionNeedsUploads(question, option)) continue;
      const p = i + 1;
      const title = parseOption(option).title.toLowerCase();
      if (lowerLines.some((line) => namesTitle(line, title))) return true;
      const position = positionPattern(p);
      if (lines.some((line) => position.test(line))) return true;
      if (p === 2 && SECOND.test(r)) return true;
    }
  }
  return STYLE.test(r);
}

/** Whether a typed reply reads as the answers to these questions (one option title per line). */
export function isAnswerText(questions: readonly Question[], text: string): boolean {
  const r = trimText(text);
  if (!r) return false;
  if (USE_DEFAULTS_ANSWER.test(r)) return true;
  const lines = nonBlankLines(r);
  if (lines.length < 1 || lines.length > questions.length) return false;
  const titles: string[] = [];
  for (const question of questions.filter(isQuestion)) {
    for (const option of optionsOf(question)) {
      const title = parseOption(option).title.toLowerCase();
      if (title) titles.push(title);
    }
  }
  if (titles.length === 0) return false;
  return lines.every((line) => {
    const lower = line.toLowerCase();
    return titles.some((title) => namesTitle(lower, title));
  });
}

/** Whether a question card's answers were sent from this window ("answered:" + request id). */
export function wasAnswered(requestId: string): boolean {
  try {
    const value = globalThis.localStorage?.getItem(`answered:${requestId}`);
    return typeof value === 'string' && value !== '';
  } catch {
    return false;
  }
}

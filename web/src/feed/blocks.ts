// Conversation items to the blocks the thread draws. Question cards stand after everything else
// of their turn; one activity block gathers steps until something else is shown or two steps lie
// more than ten minutes apart.
import { isBlank, trimText } from '../format/text';
import { isAnswerText, wasAnswered } from './uploads';
import type { Block, BlockOf, Item } from './types';

/** Steps further apart than this start a new activity block. */
export const ACTIVITY_GAP_SECONDS = 600;

interface CardReply {
  /** A user item follows the card before the next card, or a next card follows with none between. */
  answered: boolean;
  replyText?: string;
  /** Position of the user item that answered the card, when it is hidden from the thread. */
  hidden?: number;
}

/** For each question item: the first user item after it, up to the next question item. */
function readCardReplies(items: readonly Item[]): Map<number, CardReply> {
  const replies = new Map<number, CardReply>();
  for (let q = 0; q < items.length; q++) {
    const card = items[q]!;
    if (card.t !== 'question') continue;
    const reply: CardReply = { answered: false };
    for (let j = q + 1; j < items.length; j++) {
      const item = items[j]!;
      if (item.t === 'question') {
        reply.answered = true;
        break;
      }
      if (item.t !== 'user') continue;
      reply.answered = true;
      reply.replyText = item.text;
      const hasFiles = item.files !== undefined && item.files.length > 0;
      if (!hasFiles && (item.fromQuestion === true || isAnswerText(card.questions, item.text) || wasAnswered(card.requestId))) {
        reply.hidden = j;
      }
      break;
    }
    replies.set(q, reply);
  }
  return replies;
}

/**
 * The stable identity of an agent reply: the turn id for the first reply of a turn, then
 * turn id + ":1", ":2"...; without a turn id "seq:" + seq, else "msg:" + the number of non-empty
 * replies before it.
 */
class MessageKeys {
  private readonly perTurn = new Map<string, number>();
  private replies = 0;

  next(turnId: string | undefined, seq: number | undefined): string {
    let key: string;
    if (turnId) {
      const n = this.perTurn.get(turnId) ?? 0;
      this.perTurn.set(turnId, n + 1);
      key = n === 0 ? turnId : `${turnId}:${n}`;
    } else if (seq !== undefined) {
      key = `seq:${seq}`;
    } else {
      key = `msg:${this.replies}`;
    }
    this.replies++;
    return key;
  }
}

/** The thread's blocks; `live` while a reply runs or Studio works for this conversation. */
export function buildThreadBlocks(items: readonly Item[], live: boolean): Block[] {
  const replies = readCardReplies(items);
  const hidden = new Set<number>();
  for (const reply of replies.values()) if (reply.hidden !== undefined) hidden.add(reply.hidden);

  const blocks: Block[] = [];
  const queued: BlockOf<'question'>[] = [];
  const keys = new MessageKeys();
  let activity: BlockOf<'activity'> | null = null;
  let turnStart: number | undefined;

  const flush = () => {
    if (queued.length === 0) return;
    for (const card of queued) blocks.push(card);
    queued.length = 0;
  };
  const startTurnAt = (at: number | undefined) => {
    if (turnStart === undefined) turnStart = at;
  };

  for (let i = 0; i < items.length; i++) {
    const item = items[i]!;
    switch (item.t) {
      case 'user':
        flush();
        activity = null;
        turnStart = item.at;
        if (!hidden.has(i))
          blocks.push(item.files ? { b: 'user', key: `u${i}`, text: item.text, files: item.files } : { b: 'user', key: `u${i}`, text: item.text });
        break;
      case 'step': {
        startTurnAt(item.at);
        const tooLate = activity !== null && item.at !== undefined && activity.end !== undefined && item.at - activity.end > ACTIVITY_GAP_SECONDS;
        if (activity === null || tooLate) {
          activity = { b: 'activity', key: `a${i}`, steps: [], start: item.at, end: item.at, active: false };
          blocks.push(activity);
        }
        activity.steps.push({ key: `s${i}`, label: trimText(item.text), state: 'done', at: item.at });
        if (item.at !== undefined) activity.end = item.at;
        break;
      }
      case 'question': {
        startTurnAt(item.at);
        const reply = replies.get(i)!;
        const card: BlockOf<'question'> = {
          b: 'question',
          key: `q:${item.requestId}`,
          requestId: item.requestId,
          questions: item.questions,
          answered: reply.answered,
        };
        if (reply.replyText !== undefined) card.replyText = reply.replyText;
        queued.push(card);
        break;
      }
      case 'err':
        activity = null;
        blocks.push(
          item.supportCode !== undefined
            ? { b: 'err', key: `e${i}`, text: item.text, supportCode: item.supportCode }
            : { b: 'err', key: `e${i}`, text: item.text },
        );
        break;
      case 'agent': {
        startTurnAt(item.at);
        activity = null;
        if (isBlank(item.text)) break;
        const block: BlockOf<'agent'> = { b: 'agent', key: `t${i}`, text: item.text, messageKey: keys.next(item.turnId, item.seq), streaming: false };
        if (item.turnId !== undefined) block.turnId = item.turnId;
        blocks.push(block);
        break;
      }
      case 'image':
        activity = null;
        blocks.push({ b: 'image', key: `p${i}`, label: item.label, ref: item.ref });
        break;
      case 'note':
        if (item.transient) {
          if (live) blocks.push({ b: 'note', key: `n${i}`, text: item.text, tone: item.tone ?? 'info' });
        } else {
          activity = null;
          blocks.push({ b: 'note', key: `n${i}`, text: item.text, tone: item.tone ?? 'info' });
        }
        break;
      case 'done': {
        flush();
        activity = null;
        const block: BlockOf<'turn'> = { b: 'turn', key: `d${i}` };
        if (item.at !== undefined && turnStart !== undefined) block.seconds = item.at - turnStart;
        blocks.push(block);
        turnStart = undefined;
        break;
      }
      case 'thinking':
        break;
    }
  }
  flush();

  if (live) markLive(blocks);
  return blocks;
}

/** While live: the last reply is still being written, and the activity of the running turn is active. */
function markLive(blocks: Block[]): void {
  const last = blocks[blocks.length - 1];
  if (last?.b === 'agent') last.streaming = true;
  for (let i = blocks.length - 1; i >= 0; i--) {
    const block = blocks[i]!;
    if (block.b === 'turn' || block.b === 'user' || block.b === 'agent' || block.b === 'question') return;
    if (block.b === 'activity') {
      block.active = true;
      const step = block.steps[block.steps.length - 1];
      if (step) step.state = 'active';
      return;
    }
  }
}

// The thread of the open conversation: its blocks, consecutive pictures gathered in strips, and
// a status line while work runs. It sticks to its bottom while the user has not scrolled away.
import type { ComponentChildren, ComponentType } from 'preact';
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { FeedbackMap, Rating } from '../cloud/feedback';
import type { Block, BlockOf } from '../feed/types';
import type { UploadIssue, UploadIssueKind } from '../studio-panel/model';
import { Icon } from '../ui/Icon';
import {
  ActivityBlock,
  AgentMessage,
  ErrBlock,
  ImageStrip,
  NoteBlock,
  Spinner,
  TurnFooter,
  UserMessage,
  type QuestionCardSlotProps,
  type ZoomPicture,
} from './blocks';
import { BlockBoundary } from './BlockBoundary';
import { conversationLimits } from './limits';
import { memoWith } from './memo';
import { latestAgentIndex } from './model';

/** The bottom counts as reached when less than this many pixels away. */
export const STICK_DISTANCE_PX = conversationLimits.stickDistancePx;

/** The thread's scrolling, shared by the thread and the "Jump to latest" button. */
export interface ThreadScroll {
  /** Sticking to the bottom, as observers read it (not drawn). */
  readonly sticky: { readonly current: boolean };
  /** Sets sticking again (opening a conversation, sending) and scrolls to the end. */
  stick(): void;
  /** Scrolls smoothly to the end and sticks. */
  jump(): void;
  /** For the thread: its scrolling element, and each scroll (by the user or to follow). */
  attach(element: HTMLElement | null): void;
  userScrolled(): void;
}

/** Where sticking is kept: read by observers, and written through to its drawn twin. */
export interface StickSource {
  get(): boolean;
  set(value: boolean): void;
}

export function createThreadScroll(source: StickSource): ThreadScroll {
  let element: HTMLElement | null = null;
  // A smooth jump passes through positions far from the end; while it runs downwards, those
  // scrolls keep sticking. A scroll upwards is the user's and ends the jump.
  let jumping = false;
  let lastTop = 0;
  const set = (value: boolean) => {
    if (source.get() !== value) source.set(value);
  };
  const toEnd = (smooth: boolean) => {
    if (!element) return;
    if (smooth && typeof element.scrollTo === 'function') element.scrollTo({ top: element.scrollHeight, behavior: 'smooth' });
    else element.scrollTop = element.scrollHeight;
  };
  return {
    sticky: {
      get current() {
        return source.get();
      },
    },
    stick() {
      jumping = false;
      set(true);
      toEnd(false);
    },
    jump() {
      jumping = element !== null;
      if (element) lastTop = element.scrollTop;
      set(true);
      toEnd(true);
    },
    attach(el) {
      element = el;
      jumping = false;
    },
    userScrolled() {
      if (!element) return;
      const top = element.scrollTop;
      const near = element.scrollHeight - top - element.clientHeight < STICK_DISTANCE_PX;
      if (jumping && !near && top >= lastTop) {
        lastTop = top;
        return;
      }
      jumping = false;
      lastTop = top;
      set(near);
    },
  };
}

/** A scrolling handle of a view's own (the drawn sticking is its state). */
export function useThreadScroll(): { scroll: ThreadScroll; sticking: boolean } {
  const [sticking, setSticking] = useState(true);
  const holder = useRef<ThreadScroll | null>(null);
  if (holder.current === null) {
    const value = { current: true };
    holder.current = createThreadScroll({
      get: () => value.current,
      set: (next) => {
        value.current = next;
        setSticking(next);
      },
    });
  }
  return { scroll: holder.current, sticking };
}

export interface ThreadProps {
  blocks: readonly Block[];
  /** The service's clock, in seconds. */
  now: number;
  working: boolean;
  liveLabel: string | null;
  uploadIssue: UploadIssue | null;
  ratings: FeedbackMap;
  scroll: ThreadScroll;
  onZoom: (picture: ZoomPicture) => void;
  onAnswer: (text: string) => Promise<boolean>;
  onReport: (excerpt: string) => void;
  onRate: (block: BlockOf<'agent'>, rating: Rating, tags?: readonly string[], comment?: string) => Promise<void>;
  onRejectLowPoly: (kind: UploadIssueKind) => void;
  /** The question card's view; without it a question shows its questions plainly. */
  QuestionCard?: ComponentType<QuestionCardSlotProps>;
  /** Stands above the blocks (the upload-issue banner). */
  banner?: ComponentChildren;
}

function PlainQuestion({ block }: QuestionCardSlotProps) {
  return (
    <div class="question-plain">
      {block.questions.map((q) => (
        <p key={q.id}>{q.question}</p>
      ))}
    </div>
  );
}

type Group = { kind: 'block'; block: Block; index: number } | { kind: 'strip'; key: string; blocks: BlockOf<'image'>[] };

function groupBlocks(blocks: readonly Block[]): Group[] {
  const groups: Group[] = [];
  blocks.forEach((block, index) => {
    if (block.b === 'image') {
      const last = groups[groups.length - 1];
      if (last?.kind === 'strip') last.blocks.push(block);
      else groups.push({ kind: 'strip', key: block.key, blocks: [block] });
    } else {
      groups.push({ kind: 'block', block, index });
    }
  });
  return groups;
}

function QuestionSlotView({ Card, ...props }: QuestionCardSlotProps & { Card: ComponentType<QuestionCardSlotProps> }) {
  return <Card {...props} />;
}
const QuestionSlot = memoWith(QuestionSlotView);

/** Callbacks that keep their identity while pointing at the latest props, so messages stay drawn. */
function useLatest<T extends (...args: never[]) => unknown>(fn: T): T {
  const latest = useRef(fn);
  latest.current = fn;
  return useCallback(((...args: Parameters<T>) => latest.current(...args)) as T, []);
}

export function Thread(props: ThreadProps) {
  const { blocks, scroll } = props;
  const element = useRef<HTMLDivElement>(null);
  const content = useRef<HTMLDivElement>(null);
  const onZoom = useLatest(props.onZoom);
  const onAnswer = useLatest(props.onAnswer);
  const onReport = useLatest(props.onReport);
  const onRate = useLatest(props.onRate);
  const onRejectLowPoly = useLatest(props.onRejectLowPoly);

  useLayoutEffect(() => {
    scroll.attach(element.current);
    return () => scroll.attach(null);
  }, [scroll]);

  // While sticking, every change of the thread's size or content keeps it at the end.
  useEffect(() => {
    const el = element.current;
    const inner = content.current;
    if (!el || !inner || typeof ResizeObserver === 'undefined') return;
    const follow = () => {
      if (scroll.sticky.current) el.scrollTop = el.scrollHeight;
    };
    const observer = new ResizeObserver(follow);
    observer.observe(el);
    observer.observe(inner);
    return () => observer.disconnect();
  }, [scroll]);
  useLayoutEffect(() => {
    const el = element.current;
    if (el && scroll.sticky.current) el.scrollTop = el.scrollHeight;
  });

  const latest = latestAgentIndex(blocks);
  const activeActivity = blocks.some((b) => b.b === 'activity' && b.active);
  const Card = props.QuestionCard ?? PlainQuestion;

  const drawOne = (group: Group) => {
    if (group.kind === 'strip') return <ImageStrip key={group.key} blocks={group.blocks} onZoom={onZoom} />;
    const { block, index } = group;
    switch (block.b) {
      case 'user':
        return <UserMessage key={block.key} block={block} />;
      case 'agent':
        return (
          <AgentMessage
            key={block.key}
            block={block}
            latest={index === latest}
            saved={Object.hasOwn(props.ratings, block.messageKey) ? props.ratings[block.messageKey] : undefined}
            onReport={onReport}
            onRate={onRate}
          />
        );
      case 'activity':
        return <ActivityBlock key={block.key} block={block} now={block.active ? props.now : undefined} liveLabel={block.active ? props.liveLabel : null} />;
      case 'question':
        return (
          <QuestionSlot
            key={block.key}
            Card={Card}
            block={block}
            disabled={props.working}
            uploadIssue={props.uploadIssue}
            onAnswer={onAnswer}
            onRejectLowPoly={onRejectLowPoly}
            onZoom={onZoom}
          />
        );
      case 'note':
        return <NoteBlock key={block.key} block={block} />;
      case 'err':
        return <ErrBlock key={block.key} block={block} />;
      case 'turn':
        return <TurnFooter key={block.key} block={block} />;
      default:
        return null;
    }
  };
  // One block that fails to draw takes only its own place.
  const drawn = groupBlocks(blocks).map((group) => <BlockBoundary key={group.kind === 'strip' ? group.key : group.block.key}>{drawOne(group)}</BlockBoundary>);

  return (
    <div class="thread" ref={element} role="log" aria-label="Conversation" onScroll={() => scroll.userScrolled()}>
      <div class="thread-content" ref={content}>
        {props.banner}
        {drawn}
        {props.working && !activeActivity && (
          <div class="thread-status" role="status">
            <Spinner />
            <span>{props.liveLabel ?? 'Working…'}</span>
          </div>
        )}
      </div>
    </div>
  );
}

/** Above the composer while the thread is not at its end. */
export function JumpToLatest({ scroll, sticking, hasBlocks }: { scroll: ThreadScroll; sticking: boolean; hasBlocks: boolean }) {
  if (sticking || !hasBlocks) return null;
  return (
    <div class="jump-latest-wrap">
      <button type="button" class="jump-latest" onClick={() => scroll.jump()}>
        <Icon name="arrow-down" size={14} />
        <span>Jump to latest</span>
      </button>
    </div>
  );
}

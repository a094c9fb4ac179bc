import { act, fireEvent, render, screen } from '@testing-library/preact';
import { options, type VNode } from 'preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { applyFeedEvent } from '../../../src/feed/items';
import { buildThreadBlocks } from '../../../src/feed/blocks';
import type { Block, FeedEvent, Item } from '../../../src/feed/types';
import { AgentMessage, UserMessage, type QuestionCardSlotProps } from '../../../src/conversation/blocks';
import { createThreadScroll, JumpToLatest, Thread, useThreadScroll, type ThreadProps } from '../../../src/conversation/Thread';

function ThreadHarness(props: Partial<ThreadProps> & { blocks: readonly Block[] }) {
  const { scroll } = useThreadScroll();
  return (
    <Thread
      now={1000}
      working={false}
      liveLabel={null}
      uploadIssue={null}
      ratings={{}}
      scroll={scroll}
      onZoom={() => {}}
      onAnswer={async () => true}
      onReport={() => {}}
      onRate={async () => {}}
      onRejectLowPoly={() => {}}
      {...props}
    />
  );
}

function itemsOf(events: FeedEvent[]): readonly Item[] {
  return events.reduce<readonly Item[]>((items, e) => applyFeedEvent(items, e, 1000), []);
}

describe('blocks of the thread', () => {
  it('a user message of 700 characters on 12 lines is not clamped; 701 is, with "Show full message" / "Show less"', () => {
    const exact = 'a'.repeat(689) + '\n'.repeat(11);
    const { rerender } = render(<ThreadHarness blocks={[{ b: 'user', key: 'u0', text: exact }]} />);
    expect(screen.queryByRole('button', { name: 'Show full message' })).toBeNull();
    rerender(<ThreadHarness blocks={[{ b: 'user', key: 'u0', text: 'b'.repeat(701) }]} />);
    const more = screen.getByRole('button', { name: 'Show full message' });
    expect(document.querySelector('.msg-user-text.clamped')).not.toBeNull();
    fireEvent.click(more);
    expect(screen.getByRole('button', { name: 'Show less' })).toBeTruthy();
    expect(document.querySelector('.msg-user-text.clamped')).toBeNull();
  });

  it('sent attachments stand above the user text as chips', () => {
    render(
      <ThreadHarness
        blocks={[{ b: 'user', key: 'u0', text: 'like this', files: [{ name: 'move.mov', content_type: 'video/quicktime', bytes: 3_200_000 }] }]}
      />,
    );
    expect(document.querySelector('.msg-files')!.textContent).toBe('move.mov3.2 MB');
  });

  it('agent messages: Markdown, Copy, rating buttons unless streaming, Report with the text', async () => {
    const onReport = vi.fn();
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    const { rerender } = render(
      <ThreadHarness onReport={onReport} blocks={[{ b: 'agent', key: 't0', text: 'Built **two** towers', messageKey: 'turn-1', streaming: true }]} working />,
    );
    expect(document.querySelector('.msg-agent strong')!.textContent).toBe('two');
    expect(screen.queryByRole('button', { name: 'Good response' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Report inappropriate AI output' }));
    expect(onReport).toHaveBeenCalledWith('Built **two** towers');
    vi.useFakeTimers();
    fireEvent.click(screen.getByRole('button', { name: 'Copy' }));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(writeText).toHaveBeenCalledWith('Built **two** towers');
    expect(screen.getByRole('button', { name: 'Copied' })).toBeTruthy();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1400);
    });
    expect(screen.getByRole('button', { name: 'Copy' })).toBeTruthy();
    vi.useRealTimers();
    rerender(
      <ThreadHarness
        blocks={[{ b: 'agent', key: 't0', text: 'Built **two** towers', messageKey: 'turn-1', streaming: false }]}
        ratings={{ 'turn-1': { rating: 'down', tags: [], comment: '' } }}
      />,
    );
    expect(screen.getByRole('button', { name: 'Poor response' }).getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByRole('button', { name: 'Good response' }).getAttribute('aria-pressed')).toBe('false');
  });

  it('the actions row stays shown on the latest reply, a rated one and one with an open tray', () => {
    const blocks: Block[] = [
      { b: 'agent', key: 't0', text: 'first', messageKey: 'a', streaming: false },
      { b: 'user', key: 'u1', text: 'more' },
      { b: 'agent', key: 't2', text: 'second', messageKey: 'b', streaming: false },
      { b: 'user', key: 'u3', text: 'more' },
      { b: 'agent', key: 't4', text: 'third', messageKey: 'c', streaming: false },
    ];
    render(<ThreadHarness blocks={blocks} ratings={{ b: { rating: 'up', tags: [], comment: '' } }} />);
    const shown = () => [...document.querySelectorAll('.msg-agent')].map((m) => m.classList.contains('actions-shown'));
    expect(shown()).toEqual([false, true, true]);
    fireEvent.click(screen.getAllByRole('button', { name: 'Poor response' })[0]!);
    expect(shown()).toEqual([true, true, true]);
    expect(document.querySelectorAll('.msg-agent')[0]!.querySelector('[aria-label="What went wrong?"]')).toBeTruthy();
  });

  it('activity: collapsed, heading and clock while active; steps listed once when expanded', () => {
    const block: Block = {
      b: 'activity',
      key: 'a0',
      steps: [
        { key: 's0', label: 'Reading', state: 'done', at: 900 },
        { key: 's1', label: 'Placing', state: 'done', at: 950 },
        { key: 's2', label: 'Placing', state: 'active', at: 960 },
      ],
      start: 900,
      end: 960,
      active: true,
    };
    const { rerender } = render(<ThreadHarness blocks={[block]} now={1025} working liveLabel="Working in Studio…" />);
    const head = screen.getByRole('button', { name: /Working in Studio…/ });
    expect(head.getAttribute('aria-expanded')).toBe('false');
    expect(document.querySelector('.activity-clock')!.textContent).toBe('2:05');
    expect(document.querySelector('.thread-status')).toBeNull();
    fireEvent.click(head);
    expect([...document.querySelectorAll('.activity-steps li')].map((li) => li.textContent)).toEqual(['Reading', 'Placing']);
    expect(document.querySelectorAll('.activity-steps .spinner')).toHaveLength(1);
    rerender(<ThreadHarness blocks={[{ ...block, active: false }]} now={5000} />);
    expect(screen.getByRole('button', { name: /Worked for 1m 00s/ })).toBeTruthy();
    expect(document.querySelector('.activity-clock')).toBeNull();
  });

  it('notes by tone, errors with the support code, turn footers only from 1 s to under 6 hours', () => {
    render(
      <ThreadHarness
        blocks={[
          { b: 'note', key: 'n0', text: 'Connected to Obby in Roblox Studio.', tone: 'success' },
          { b: 'note', key: 'n1', text: 'Paused', tone: 'warning' },
          { b: 'err', key: 'e2', text: 'The message could not be delivered. Boom', supportCode: 'req_1' },
          { b: 'turn', key: 'd3', seconds: 0.8 },
          { b: 'turn', key: 'd4', seconds: 21_600 },
          { b: 'turn', key: 'd5', seconds: 75 },
        ]}
      />,
    );
    expect(document.querySelector('.note-success')!.textContent).toBe('Connected to Obby in Roblox Studio.');
    expect(document.querySelector('.note-warning')).not.toBeNull();
    expect(screen.getByRole('alert').textContent).toContain('The message could not be delivered. Boom');
    expect(screen.getByRole('button', { name: 'Copy support code' }).getAttribute('title')).toBe('req_1');
    const footers = [...document.querySelectorAll('.turn-footer')];
    expect(footers.map((f) => f.textContent)).toEqual(['1m 15s']);
    expect(footers[0]!.getAttribute('title')).toBe('How long this reply took');
  });

  it('while working without an active activity: a status line with the live label, or "Working…"', () => {
    const { rerender } = render(<ThreadHarness blocks={[{ b: 'user', key: 'u0', text: 'go' }]} working liveLabel="Thinking…" />);
    expect(screen.getByRole('status').textContent).toBe('Thinking…');
    rerender(<ThreadHarness blocks={[{ b: 'user', key: 'u0', text: 'go' }]} working liveLabel={null} />);
    expect(screen.getByRole('status').textContent).toBe('Working…');
  });

  it('a question block goes to the question card with the working flag and the issue', () => {
    const Card = vi.fn((p: QuestionCardSlotProps) => (
      <div class="card">
        {p.block.requestId} {String(p.disabled)}
      </div>
    ));
    render(
      <ThreadHarness
        QuestionCard={Card}
        working
        blocks={[{ b: 'question', key: 'q:r1', requestId: 'r1', questions: [{ id: 'q', question: 'Which?', options: [] }], answered: false }]}
      />,
    );
    expect(document.querySelector('.card')!.textContent).toBe('r1 true');
  });
});

describe('redrawing while a reply streams', () => {
  let renders: Map<unknown, number>;
  let previous: ((vnode: VNode) => void) | undefined;
  const hooks = options as unknown as { __r?: (vnode: VNode) => void };
  beforeEach(() => {
    renders = new Map();
    previous = hooks.__r;
    hooks.__r = (vnode) => {
      renders.set(vnode.type, (renders.get(vnode.type) ?? 0) + 1);
      previous?.(vnode);
    };
  });
  afterEach(() => {
    hooks.__r = previous;
  });

  it('each text delta redraws the last agent message only', () => {
    const agentView = AgentMessage.inner;
    const userView = UserMessage.inner;
    let items = itemsOf([
      { kind: 'user', text: 'Build a harbour', at: 900 },
      { kind: 'text', text: 'Here is the plan.', turn_id: 't1' },
      { kind: 'done', at: 950 },
      { kind: 'user', text: 'Add boats', at: 960 },
      { kind: 'text', text: 'Adding', turn_id: 't2' },
    ]);
    const { rerender } = render(<ThreadHarness blocks={buildThreadBlocks(items, true)} working />);
    const after = () => ({ agent: renders.get(agentView) ?? 0, user: renders.get(userView) ?? 0 });
    const first = after();
    expect(first).toEqual({ agent: 2, user: 2 });
    for (const delta of [' two', ' boats', '.']) {
      items = applyFeedEvent(items, { kind: 'text', text: delta }, 1000);
      rerender(<ThreadHarness blocks={buildThreadBlocks(items, true)} working />);
    }
    expect(after()).toEqual({ agent: first.agent + 3, user: first.user });
    expect(screen.getByText('Adding two boats.')).toBeTruthy();
  });
});

describe('sticking to the bottom', () => {
  it('a scroll sets sticking to whether the end is less than 120 px away; stick and jump scroll to the end', () => {
    let sticking = true;
    const scroll = createThreadScroll({ get: () => sticking, set: (v) => (sticking = v) });
    const element = { scrollHeight: 1000, clientHeight: 400, scrollTop: 480, scrollTo: vi.fn() };
    scroll.attach(element as unknown as HTMLElement);
    scroll.userScrolled();
    expect(sticking).toBe(false);
    element.scrollTop = 481;
    scroll.userScrolled();
    expect(sticking).toBe(true);
    element.scrollTop = 0;
    scroll.userScrolled();
    scroll.stick();
    expect(sticking).toBe(true);
    expect(element.scrollTop).toBe(1000);
    sticking = false;
    scroll.jump();
    expect(element.scrollTo).toHaveBeenCalledWith({ top: 1000, behavior: 'smooth' });
    expect(sticking).toBe(true);
  });

  it('a smooth jump keeps sticking on its way down; a scroll upwards during it lets go', () => {
    let sticking = false;
    const scroll = createThreadScroll({ get: () => sticking, set: (v) => (sticking = v) });
    const element = { scrollHeight: 5000, clientHeight: 400, scrollTop: 0, scrollTo: vi.fn() };
    scroll.attach(element as unknown as HTMLElement);
    scroll.jump();
    for (const top of [300, 1500, 3200]) {
      element.scrollTop = top;
      scroll.userScrolled();
      expect(sticking).toBe(true);
    }
    element.scrollTop = 4600;
    scroll.userScrolled();
    expect(sticking).toBe(true);
    // Once arrived, the jump is over: scrolling away lets go as usual.
    element.scrollTop = 4000;
    scroll.userScrolled();
    expect(sticking).toBe(false);

    scroll.jump();
    element.scrollTop = 4200;
    scroll.userScrolled();
    element.scrollTop = 3900;
    scroll.userScrolled();
    expect(sticking).toBe(false);
  });

  it('"Jump to latest" shows only when not sticking and the thread has blocks', () => {
    const scroll = createThreadScroll({ get: () => false, set: () => {} });
    const { rerender } = render(<JumpToLatest scroll={scroll} sticking={false} hasBlocks />);
    expect(screen.getByRole('button', { name: 'Jump to latest' })).toBeTruthy();
    rerender(<JumpToLatest scroll={scroll} sticking hasBlocks />);
    expect(screen.queryByRole('button', { name: 'Jump to latest' })).toBeNull();
    rerender(<JumpToLatest scroll={scroll} sticking={false} hasBlocks={false} />);
    expect(screen.queryByRole('button', { name: 'Jump to latest' })).toBeNull();
  });
});

import { act, fireEvent, render, screen } from '@testing-library/preact';
import { beforeEach, describe, expect, it } from 'vitest';
import type { AppContext } from '../../../src/app/context';
import { createAppContext } from '../../../src/app/create-context';
import { startingValues } from '../../../src/app/controller';
import { useStore } from '../../../src/app/store';
import type { FeedbackMap } from '../../../src/cloud/feedback';
import { AgentMessage } from '../../../src/conversation/blocks';
import { rateMessage } from '../../../src/conversation/controller';
import type { BlockOf } from '../../../src/feed/types';
import { closedTray, pressThumb } from '../../../src/feedback/tray';
import { cloud, freshPage, signedIn, until } from '../../support/page';

const KEY = 'turn-1';
const block: BlockOf<'agent'> = { b: 'agent', key: 't0', text: 'Built   the\nharbour.', messageKey: KEY, turnId: 'turn-1', streaming: false };

/** One agent message of the open conversation, rated through the controller's step. */
function Message({ ctx }: { ctx: AppContext }) {
  const saved = useStore(ctx.store, (s) => s.conversations.ratings[KEY]);
  return <AgentMessage block={block} latest saved={saved} onReport={() => {}} onRate={(b, r, tags, comment) => rateMessage(ctx, b, r, tags, comment)} />;
}

function show(initial: FeedbackMap = {}): AppContext {
  const ctx = createAppContext({ start: startingValues() });
  ctx.book.currentId = 'sess-1';
  ctx.store.patch('conversations', { openId: 'sess-1', ratings: initial });
  render(<Message ctx={ctx} />);
  return ctx;
}

const up = () => screen.getByRole('button', { name: 'Good response' });
const down = () => screen.getByRole('button', { name: 'Poor response' });
const received = async () => (await cloud.state()).feedback as Record<string, unknown>[];

beforeEach(async () => {
  await freshPage();
  await signedIn();
});

describe('thumb presses', () => {
  it('a first "down" sends the rating at once and opens the tray; tags and a note follow on Send', async () => {
    show();
    fireEvent.click(down());
    expect(down().getAttribute('aria-pressed')).toBe('true');
    await until(async () => (await received()).length === 1);
    expect((await received())[0]).toEqual({
      rating: 'down',
      session_id: 'sess-1',
      turn_id: 'turn-1',
      message_key: KEY,
      message_excerpt: 'Built the harbour.',
    });
    const group = screen.getByRole('group', { name: 'What went wrong?' });
    fireEvent.click(screen.getByRole('button', { name: 'Too slow' }));
    fireEvent.click(screen.getByRole('button', { name: 'Wrong result' }));
    expect(screen.getByRole('button', { name: 'Too slow' }).getAttribute('aria-pressed')).toBe('true');
    expect(group.querySelectorAll('[aria-pressed="true"]')).toHaveLength(2);
    fireEvent.input(screen.getByRole('textbox', { name: 'Additional feedback' }), { target: { value: '  wrong island  ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Send' }));
    await screen.findByText('Feedback sent — thank you');
    expect((await received())[1]).toMatchObject({ rating: 'down', tags: ['wrong_result', 'too_slow'], comment: 'wrong island' });
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss confirmation' }));
    expect(screen.queryByText('Feedback sent — thank you')).toBeNull();
  });

  it('changing a saved "down" with tags to "up" sends empty tags and comment and clears them', async () => {
    const ctx = show({ [KEY]: { rating: 'down', tags: ['broke_studio'], comment: 'crashed' } });
    fireEvent.click(up());
    expect(ctx.store.get().conversations.ratings[KEY]).toEqual({ rating: 'up', tags: [], comment: '' });
    await until(async () => (await received()).length === 1);
    expect((await received())[0]).toMatchObject({ rating: 'up', tags: [], comment: '' });
    expect(screen.getByText('Thanks for the feedback')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Add note' })).toBeTruthy();
  });

  it('thumbs up twice on a message rated "up" toggles the thanks without sending', async () => {
    show({ [KEY]: { rating: 'up', tags: [], comment: 'nice' } });
    fireEvent.click(up());
    expect(screen.getByText('Thanks for the feedback')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Edit note' }));
    expect((screen.getByRole('textbox', { name: 'Add feedback note' }) as HTMLInputElement).value).toBe('nice');
    expect(document.activeElement).toBe(screen.getByRole('textbox', { name: 'Add feedback note' }));
    fireEvent.click(up());
    expect(screen.queryByRole('textbox')).toBeNull();
    fireEvent.click(up());
    expect(screen.getByText('Thanks for the feedback')).toBeTruthy();
    await act(async () => {});
    expect(await received()).toEqual([]);
  });

  it('a failed rating stays saved, shows the error, and Send sends it again', async () => {
    const ctx = show();
    await cloud.inject({ path: '/v1/feedback', method: 'POST', status: 503, body: { error: 'busy' } });
    fireEvent.click(down());
    await screen.findByText('Could not save rating yet — click Send to retry.');
    expect(ctx.store.get().conversations.ratings[KEY]?.rating).toBe('down');
    expect(down().getAttribute('aria-pressed')).toBe('true');
    await cloud.inject({ path: '/v1/feedback', method: 'POST', status: 503, body: { error: 'busy' } });
    fireEvent.click(screen.getByRole('button', { name: 'Send' }));
    await screen.findByText('Could not send feedback. Check your connection and try again.');
    fireEvent.keyDown(screen.getByRole('textbox', { name: 'Additional feedback' }), { key: 'Escape' });
    expect(screen.queryByRole('group')).toBeNull();
    fireEvent.click(down());
    fireEvent.click(screen.getByRole('button', { name: 'Send' }));
    await screen.findByText('Feedback sent — thank you');
  });
});

describe('the tray step', () => {
  it('a saved "down" reopens its tray with the saved tags and closes it on a second press', () => {
    const saved = { rating: 'down' as const, tags: ['incomplete'], comment: 'half done' };
    const opened = pressThumb(saved, closedTray, 'down');
    expect(opened).toEqual({ tray: { ...closedTray, state: 'down_tray', tags: ['incomplete'], note: 'half done' } });
    expect(pressThumb(saved, opened.tray, 'down')).toEqual({ tray: closedTray });
    // A first "up" sends neither tags nor comment.
    expect(pressThumb(undefined, closedTray, 'up').send).toEqual({ rating: 'up' });
  });
});

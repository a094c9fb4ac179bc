import { act, fireEvent, render, screen } from '@testing-library/preact';
import { useState } from 'preact/hooks';
import { beforeEach, describe, expect, it } from 'vitest';
import type { FeedbackMap } from '../../../src/cloud/feedback';
import { rateMessage } from '../../../src/feedback/rate';
import { RatingButtons, RatingTray, useRating } from '../../../src/feedback/Rating';
import { closedTray, pressThumb } from '../../../src/feedback/tray';
import { cloud, freshPage, signedIn, until } from '../../support/page';

const KEY = 'turn-1';

/** One agent message with its rating controls, over the controller's rating step. */
function Message({ initial = {}, onRatings }: { initial?: FeedbackMap; onRatings?: (m: FeedbackMap) => void }) {
  const [ratings, setRatings] = useState<FeedbackMap>(initial);
  const [rate] = useState(() =>
    rateMessage({
      update: (change) =>
        setRatings((m) => {
          const next = change(m);
          onRatings?.(next);
          return next;
        }),
      sessionId: () => 'sess-1',
    }),
  );
  const controls = useRating({ messageKey: KEY, turnId: 'turn-1', excerpt: 'Built   the\nharbour.', saved: ratings[KEY], onRate: rate });
  return (
    <div>
      <RatingButtons controls={controls} />
      <RatingTray controls={controls} />
    </div>
  );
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
    render(<Message />);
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
    let saved: FeedbackMap = {};
    render(<Message initial={{ [KEY]: { rating: 'down', tags: ['broke_studio'], comment: 'crashed' } }} onRatings={(m) => (saved = m)} />);
    fireEvent.click(up());
    expect(saved[KEY]).toEqual({ rating: 'up', tags: [], comment: '' });
    await until(async () => (await received()).length === 1);
    expect((await received())[0]).toMatchObject({ rating: 'up', tags: [], comment: '' });
    expect(screen.getByText('Thanks for the feedback')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Add note' })).toBeTruthy();
  });

  it('thumbs up twice on a message rated "up" toggles the thanks without sending', async () => {
    render(<Message initial={{ [KEY]: { rating: 'up', tags: [], comment: 'nice' } }} />);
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
    let saved: FeedbackMap = {};
    render(<Message onRatings={(m) => (saved = m)} />);
    await cloud.inject({ path: '/v1/feedback', method: 'POST', status: 503, body: { error: 'busy' } });
    fireEvent.click(down());
    await screen.findByText('Could not save rating yet — click Send to retry.');
    expect(saved[KEY]?.rating).toBe('down');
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

// The card's answers through the window's send path: delivered, they answer the card; not
// delivered, the card opens again with them.
import { act, fireEvent, render, screen } from '@testing-library/preact';
import { beforeEach, describe, expect, it } from 'vitest';
import type { ControllerContext } from '../../../src/app/context';
import { useStore } from '../../../src/app/store';
import { sendMessage } from '../../../src/conversation/controller';
import { buildThreadBlocks } from '../../../src/feed';
import type { BlockOf, Question } from '../../../src/feed/types';
import { QuestionCard } from '../../../src/question/QuestionCard';
import { cloud, freshPage, pageContext, signedIn } from '../../support/page';
import { OnPage } from '../../support/providers';

const size: Question = { id: 'size', question: 'How big?', options: ['Small', 'Large'] };

function Card({ ctx }: { ctx: ControllerContext }) {
  const items = useStore(ctx.store, (s) => s.conversations.items);
  const block = buildThreadBlocks(items, false).find((b): b is BlockOf<'question'> => b.b === 'question')!;
  return (
    <QuestionCard
      block={block}
      disabled={false}
      uploadIssue={null}
      onAnswer={(text) => sendMessage(ctx, text, { fromQuestion: true })}
      onRejectLowPoly={() => {}}
      onZoom={() => {}}
      timers={ctx.timers}
    />
  );
}

async function windowWithCard(): Promise<ControllerContext> {
  const { session } = await cloud.conversation({ name: 'harbour' });
  const ctx = pageContext();
  // A send belongs to a sign-in: the window's signed-in scope stands, as the controller keeps it.
  ctx.setSignedInScope(ctx.timers.child());
  const place = { id: 'studio-1', name: 'Harbour Obby' };
  ctx.book.currentId = session.id;
  ctx.book.bindingCache.set(session.id, place.id);
  ctx.store.patch('studio', { places: [place], chosenPlace: place.id });
  ctx.store.patch('conversations', { openId: session.id, items: [{ t: 'question', requestId: 'r9', questions: [size] }] });
  render(
    <OnPage>
      <Card ctx={ctx} />
    </OnPage>,
  );
  return ctx;
}

/** Until the window's send has ended. */
async function sent(ctx: ControllerContext) {
  await act(async () => {
    for (let i = 0; i < 100 && ctx.store.get().conversations.sending; i++) await new Promise((r) => setTimeout(r, 10));
  });
}

beforeEach(async () => {
  await freshPage();
  await signedIn();
});

describe('answers through the send path', () => {
  it('a delivered send answers the card with the summary of what was sent', async () => {
    const ctx = await windowWithCard();
    fireEvent.click(screen.getByRole('radio', { name: /Large/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Send' }));
    await sent(ctx);
    expect(screen.getByRole('button', { name: /Choices/ }).textContent).toBe('Choices · Large');
    expect((await cloud.state()).messages.map((m: { message: string }) => m.message)).toEqual(['Large']);
    expect(localStorage.getItem('answers:r9')).toBeNull();
  });

  it('a send that fails leaves the card open with its answers, and the error in the thread', async () => {
    const ctx = await windowWithCard();
    await cloud.inject({ method: 'POST', prefix: true, path: '/v1/sessions/', status: 503, body: { error: 'busy' } });
    fireEvent.click(screen.getByRole('radio', { name: /Large/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Send' }));
    await sent(ctx);
    const items = ctx.store.get().conversations.items;
    expect(items.map((i) => i.t)).toEqual(['question', 'err']);
    expect((screen.getByRole('radio', { name: /Large/ }) as HTMLInputElement).checked).toBe(true);
    expect(screen.getByRole('button', { name: 'Send' })).toBeTruthy();
    expect(localStorage.getItem('answered:r9')).toBeNull();
    expect(ctx.store.get().conversations.draft).toBe('');
  });
});

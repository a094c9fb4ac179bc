import { fireEvent, render, screen } from '@testing-library/preact';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { FeedbackDialog, generalFeedback } from '../../../src/feedback/FeedbackDialog';
import { ReportDialog, reportQuotation } from '../../../src/feedback/ReportDialog';
import { ToastProvider } from '../../../src/ui/Toasts';
import { cloud, freshPage, signedIn, until } from '../../support/page';
import { OnPage } from '../../support/providers';

const telemetry = vi.hoisted(() => ({ calls: [] as unknown[][] }));
vi.mock('../../../src/telemetry', async (importOriginal) => {
  const actual = await importOriginal<typeof import('../../../src/telemetry')>();
  return {
    ...actual,
    reportAiContent: (...args: Parameters<typeof actual.reportAiContent>) => {
      telemetry.calls.push(args.slice(1));
      return actual.reportAiContent(...args);
    },
  };
});

beforeEach(async () => {
  telemetry.calls.length = 0;
  await freshPage();
  await signedIn();
});

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

describe('a send answered after the dialog closed', () => {
  it.each([
    ['delivered', 200, { ok: true }],
    ['refused', 503, { error: 'down' }],
  ])('%s, it shows nothing (the dialog closes at sign-out)', async (_, status, body) => {
    await cloud.inject({ method: 'POST', path: '/v1/feedback', gate: 'fb', status, body });
    const view = render(
      <OnPage>
        <ToastProvider>
          <FeedbackDialog sessionId="sess-9" onClose={() => {}} />
        </ToastProvider>
      </OnPage>,
    );
    fireEvent.click(button('Needs work'));
    fireEvent.click(button('Send feedback'));
    await until(async () => (await cloud.held('fb')) === 1, 'the feedback held');
    view.rerender(
      <OnPage>
        <ToastProvider>{null}</ToastProvider>
      </OnPage>,
    );
    await cloud.release('fb');
    for (let i = 0; i < 20; i++) await new Promise((r) => setImmediate(r));
    expect(document.querySelector('.toast')).toBeNull();
  });
});

describe('general feedback', () => {
  it('cannot be sent without a rating and with a blank text', () => {
    expect(generalFeedback(null, 's1', '   ')).toBeNull();
    expect(generalFeedback(null, undefined, ' ideas ')).toEqual({ rating: 'note', comment: 'ideas' });
    expect(generalFeedback('down', 's1', ' ')).toEqual({ rating: 'down', sessionId: 's1' });
  });

  it('"Needs work" with a blank text sends the rating "down" without a comment', async () => {
    const onClose = vi.fn();
    render(
      <OnPage>
        <ToastProvider>
          <FeedbackDialog sessionId="sess-9" onClose={onClose} />
        </ToastProvider>
      </OnPage>,
    );
    expect(document.activeElement).toBe(screen.getByRole('textbox', { name: 'Feedback details' }));
    expect(button('Send feedback').disabled).toBe(true);
    fireEvent.click(button('Needs work'));
    expect(button('Needs work').getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(button('Needs work'));
    expect(button('Send feedback').disabled).toBe(true);
    fireEvent.click(button('Needs work'));
    fireEvent.click(button('Send feedback'));
    await screen.findByText('Feedback sent — thank you!');
    expect(onClose).toHaveBeenCalled();
    expect((await cloud.state()).feedback).toEqual([{ rating: 'down', session_id: 'sess-9' }]);
  });

  it('counts past 1,600 characters; a failure stays in the dialog with the text kept', async () => {
    render(
      <OnPage>
        <ToastProvider>
          <FeedbackDialog onClose={() => {}} />
        </ToastProvider>
      </OnPage>,
    );
    const text = screen.getByRole('textbox', { name: 'Feedback details' }) as HTMLTextAreaElement;
    fireEvent.input(text, { target: { value: 'a'.repeat(1600) } });
    expect(screen.queryByText(/\/ 2000/)).toBeNull();
    fireEvent.input(text, { target: { value: 'a'.repeat(1601) } });
    expect(screen.getByText('1601 / 2000')).toBeTruthy();
    await cloud.inject({ path: '/v1/feedback', method: 'POST', status: 429, body: { error: 'daily_turn_limit' }, headers: { 'X-Request-ID': 'req_fb_7' } });
    fireEvent.click(button('Send feedback'));
    expect((await screen.findByRole('alert')).textContent).toBe("You reached today's message allowance. Please try again.");
    expect(button('Copy support code').title).toBe('req_fb_7');
    expect(text.value).toHaveLength(1601);
    expect(button('Cancel').disabled).toBe(false);
  });
});

describe('reports', () => {
  it('from the settings sends no excerpt, and names the reference in the toast', async () => {
    const onClose = vi.fn();
    render(
      <OnPage>
        <ToastProvider>
          <ReportDialog onClose={onClose} />
        </ToastProvider>
      </OnPage>,
    );
    expect(screen.queryByRole('blockquote')).toBeNull();
    const radios = screen.getAllByRole('radio') as HTMLInputElement[];
    expect(radios.map((r) => r.checked)).toEqual([true, false, false, false, false]);
    fireEvent.click(screen.getByRole('radio', { name: 'Child safety concern' }));
    fireEvent.input(screen.getByRole('textbox', { name: 'Additional details' }), { target: { value: 'bad words' } });
    fireEvent.click(button('Submit report'));
    const toast = await screen.findByText(/^Report submitted \(Ref: req_\w+\)\. Our team will review it\.$/);
    expect(toast).toBeTruthy();
    expect(onClose).toHaveBeenCalled();
    expect(telemetry.calls).toEqual([['child_safety', 'bad words', '', undefined]]);
    const [event] = (await cloud.state()).clientEvents;
    expect(event).toMatchObject({ code: 'ai_content_report', message: '[child_safety] | bad words' });
  });

  it('from a long reply quotes 180 characters and sends the whole excerpt', async () => {
    const excerpt = `${'word  '.repeat(60)}\nthe end`;
    render(
      <OnPage>
        <ToastProvider>
          <ReportDialog sessionId="sess-3" excerpt={excerpt} onClose={() => {}} />
        </ToastProvider>
      </OnPage>,
    );
    const quote = document.querySelector('blockquote')!;
    expect(quote.textContent).toHaveLength(180);
    expect(quote.textContent!.startsWith('word word')).toBe(true);
    fireEvent.click(button('Submit report'));
    await screen.findByText(/^Report submitted/);
    expect(telemetry.calls).toEqual([['inappropriate_output', '', excerpt, 'sess-3']]);
  });

  it.each([
    ['white space of every kind made single blanks', ' a\u00a0\u0085\u2003b\n\tc ', 'a b c'],
    ['cut by characters, not inside a pair', `${'a'.repeat(179)}\u{1F600}tail`, `${'a'.repeat(179)}\u{1F600}`],
  ])('the quotation: %s', (_name, excerpt, quoted) => {
    expect(reportQuotation(excerpt)).toBe(quoted);
  });

  it('a failure stays in the dialog and offers the support address', async () => {
    render(
      <OnPage>
        <ToastProvider>
          <ReportDialog onClose={() => {}} />
        </ToastProvider>
      </OnPage>,
    );
    await cloud.inject({ path: '/v1/client-events', method: 'POST', status: 500, body: { error: 'down' } });
    fireEvent.click(button('Submit report'));
    expect((await screen.findByRole('alert')).textContent).toBe('Could not send report (HTTP 500). You can also email support@corvane.app.');
  });
});

import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Question } from '../../../src/feed/types';
import { createPictureStore } from '../../../src/conversation/pictures';
import { createTimerScope } from '../../../src/app/timers';
import { QuestionCard, type QuestionBlock, type QuestionCardProps } from '../../../src/question/QuestionCard';
import type { UploadIssue } from '../../../src/studio-panel/model';

const style: Question = { id: 'art_style', question: 'Which style?', options: ['Low poly (Recommended)', 'Blocky - classic bricks', 'Realistic'] };
const size: Question = { id: 'size', question: 'How big?', options: ['Small', 'Medium', 'Large'] };
const extras: Question = { id: 'extras', question: 'Extras?', options: ['Boats', 'Fish'], multiple: true, required: false };

function card(block: Partial<QuestionBlock> & { questions: readonly Question[] }, props: Partial<QuestionCardProps> = {}) {
  const onAnswer = props.onAnswer ?? vi.fn(async () => true);
  const onRejectLowPoly = props.onRejectLowPoly ?? vi.fn();
  const onZoom = props.onZoom ?? vi.fn();
  const timers = props.timers ?? createTimerScope();
  const all: QuestionCardProps = {
    block: { requestId: 'r1', answered: false, ...block },
    disabled: false,
    uploadIssue: null,
    // Previews load only where a test gives them a store of its own.
    pictures: createPictureStore(() => Promise.reject(new Error('no previews here'))),
    ...props,
    onAnswer,
    onRejectLowPoly,
    onZoom,
    timers,
  };
  const view = render(<QuestionCard {...all} />);
  const rerender = (next: Partial<QuestionCardProps>) => view.rerender(<QuestionCard {...all} {...next} />);
  return { ...view, onAnswer, onRejectLowPoly, onZoom, timers, rerender };
}

const option = (name: RegExp | string) => screen.getByRole('radio', { name });
const sendButton = () => screen.getByRole('button', { name: /^(Send|Send choices|Sending…)$/ });

beforeEach(() => {
  localStorage.clear();
  vi.useRealTimers();
});

describe('an open card', () => {
  it('shows one question at a time; answering a single choice opens the next', () => {
    card({ questions: [style, size, extras] });
    expect(screen.getByText('Quick choices')).toBeTruthy();
    expect(screen.getByRole('progressbar', { name: '0 of 3 answered' })).toBeTruthy();
    expect(screen.queryByText('How big?')).toBeNull();
    expect(screen.getByText('2 steps left')).toBeTruthy();

    fireEvent.click(option(/Blocky/));
    // The first folds into a row with its answer; the second is open.
    const row = screen.getByRole('button', { name: /Which style\?/ });
    expect(row.textContent).toContain('Blocky');
    expect(screen.getByRole('radio', { name: /Small/ })).toBeTruthy();
    expect(screen.getByRole('progressbar', { name: '1 of 3 answered' }).getAttribute('aria-valuenow')).toBe('33');
    expect(screen.queryByText('Extras?')).toBeNull();

    fireEvent.click(option(/Medium/));
    expect(screen.getByText('Ready to build')).toBeTruthy();
    // The optional third is open now and shows as such.
    expect(screen.getByText('· multi · optional')).toBeTruthy();
    expect((sendButton() as HTMLButtonElement).disabled).toBe(false);
    expect(sendButton().textContent).toBe('Send choices');
  });

  it('clicking the selected radio again clears it and the question is unanswered', () => {
    card({ questions: [size] });
    fireEvent.click(option(/Large/));
    expect((option(/Large/) as HTMLInputElement).checked).toBe(true);
    expect(screen.getByText('Ready to build')).toBeTruthy();
    fireEvent.click(option(/Large/));
    expect((option(/Large/) as HTMLInputElement).checked).toBe(false);
    expect(screen.getByText('1 step left')).toBeTruthy();
    expect((sendButton() as HTMLButtonElement).disabled).toBe(true);
  });

  it('a folded row reopens its question; "Next" folds an answered one', () => {
    card({ questions: [size, extras] });
    fireEvent.click(option(/Small/));
    fireEvent.click(screen.getByRole('button', { name: /How big\?/ }));
    expect(screen.getByRole('radio', { name: /Small/ })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    expect(screen.getByRole('checkbox', { name: /Boats/ })).toBeTruthy();
    // A multiple choice stays open while picking.
    fireEvent.click(screen.getByRole('checkbox', { name: /Boats/ }));
    fireEvent.click(screen.getByRole('checkbox', { name: /Fish/ }));
    expect(screen.getByRole('button', { name: 'Done' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Done' }));
    expect(screen.getByRole('button', { name: /Extras\?/ }).textContent).toContain('Boats, Fish');
  });

  it('marks recommended options, upload options with "(mesh)" and their tooltips', () => {
    card({ questions: [style] });
    const low = option(/Low poly/).closest('label')!;
    expect(low.textContent).toContain('Low poly (mesh)');
    expect(within(low).getByText('Recommended')).toBeTruthy();
    expect(low.getAttribute('title')).toBe('Uploads custom meshes and textures to your Roblox account');
    const blocky = option(/Blocky/).closest('label')!;
    expect(blocky.textContent).not.toContain('(mesh)');
    expect(blocky.getAttribute('title')).toBe('Classic bricks');
  });
});

describe('with an upload issue', () => {
  const issue: UploadIssue = { kind: 'missing_uploads', username: 'builder', unselected: false, signingIn: false, error: '', fix: () => {} };
  const mismatch: UploadIssue = { kind: 'studio_mismatch', username: 'builder', studioLogin: '@other', checking: false, fix: () => {} };

  it('"Use defaults" picks the first option that needs no uploads and sends at once', async () => {
    const { onAnswer } = card({ questions: [style, size] }, { uploadIssue: issue });
    fireEvent.click(screen.getByRole('button', { name: 'Use defaults' }));
    await act(async () => {});
    expect(onAnswer).toHaveBeenCalledWith('Blocky\nSmall');
  });

  it('a blocked option refuses instead of being chosen, and pulses the callout', () => {
    vi.useFakeTimers();
    const { onRejectLowPoly, container } = card({ questions: [style] }, { uploadIssue: issue });
    const low = option(/Low poly/);
    expect(low.closest('label')!.getAttribute('title')).toBe('Requires upload permission — see instructions below');
    fireEvent.click(low);
    expect((low as HTMLInputElement).checked).toBe(false);
    expect(onRejectLowPoly).toHaveBeenCalledWith('missing_uploads');
    expect(container.querySelector('.qc-callout.pulse')).toBeTruthy();
    act(() => void vi.advanceTimersByTime(900));
    expect(container.querySelector('.qc-callout.pulse')).toBeNull();
    expect(screen.getByText('Low poly (asset upload) needs Roblox upload permission')).toBeTruthy();
  });

  it("the pulse's timer runs under the window's timers and ends with the card", async () => {
    const timers = createTimerScope();
    const { unmount } = card({ questions: [style] }, { uploadIssue: issue, timers });
    fireEvent.click(option(/Low poly/));
    fireEvent.click(option(/Low poly/));
    // A second refusal starts the pulse again: one timer, not two.
    expect(timers.pending()).toBe(1);
    await act(async () => unmount());
    expect(timers.pending()).toBe(0);
  });

  it('"Custom low poly look" shows the warning, stays unanswered, and Enter refuses', () => {
    const { onRejectLowPoly, onAnswer } = card({ questions: [style] }, { uploadIssue: mismatch });
    fireEvent.click(screen.getByRole('button', { name: '+ Custom…' }));
    const field = screen.getByRole('textbox', { name: 'Which style?' });
    expect(field.getAttribute('placeholder')).toBe('Blocky only until Low-poly uploads are enabled…');
    fireEvent.input(field, { target: { value: 'Custom low poly look' } });
    expect(screen.getByRole('alert').textContent).toBe(
      'Custom / Low-poly styles require fixing the account issue above (different studio login), or choose Blocky.',
    );
    expect(screen.getByText('1 step left')).toBeTruthy();
    expect((sendButton() as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(onRejectLowPoly).toHaveBeenCalledWith('studio_mismatch');
    expect(onAnswer).not.toHaveBeenCalled();
  });

  it('an issue that appears takes blocked options out of the selection', () => {
    const { rerender } = card({ questions: [style] });
    fireEvent.click(option(/Low poly/));
    expect(screen.getByText('Ready to build')).toBeTruthy();
    rerender({ uploadIssue: issue });
    expect((option(/Low poly/) as HTMLInputElement).checked).toBe(false);
    expect(JSON.parse(localStorage.getItem('answers:r1')!)[0].selected).toEqual([]);
  });
});

describe('own words', () => {
  it('Enter folds an answered question of a card that is not ready, else sends', async () => {
    const { onAnswer } = card({ questions: [size, style] });
    fireEvent.click(screen.getByRole('button', { name: '+ Custom…' }));
    const field = screen.getByRole('textbox', { name: 'How big?' });
    expect(field.getAttribute('placeholder')).toBe('Custom note or alternative…');
    fireEvent.input(field, { target: { value: 'tiny' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(screen.getByRole('button', { name: /How big\?/ }).textContent).toContain('tiny');
    fireEvent.click(option(/Realistic/));
    fireEvent.click(screen.getByRole('button', { name: /How big\?/ }));
    fireEvent.keyDown(screen.getByRole('textbox', { name: 'How big?' }), { key: 'Enter' });
    await act(async () => {});
    expect(onAnswer).toHaveBeenCalledWith('tiny\nRealistic');
  });

  it('a field emptied while typing stays to be typed in again', () => {
    localStorage.setItem('answers:r1', JSON.stringify([{ question_id: 'size', selected: [], text: 'tiny' }]));
    card({ questions: [size] });
    fireEvent.input(screen.getByRole('textbox', { name: 'How big?' }), { target: { value: '' } });
    expect(screen.getByRole('textbox', { name: 'How big?' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: '+ Custom…' })).toBeNull();
  });

  it('a question without options shows its field at once', () => {
    card({ questions: [{ id: 'name', question: 'Name it', options: [] }] });
    expect(screen.getByRole('textbox', { name: 'Name it' }).getAttribute('placeholder')).toBe('Your answer…');
    expect(screen.getByText('Quick choice')).toBeTruthy();
    expect(screen.queryByRole('progressbar')).toBeNull();
  });
});

describe('drafts and sending', () => {
  it('a restart shows the answers chosen before', () => {
    const first = card({ questions: [size, style] });
    fireEvent.click(option(/Large/));
    first.unmount();
    card({ questions: [size, style] });
    expect(screen.getByRole('button', { name: /How big\?/ }).textContent).toContain('Large');
    expect(screen.getByText('1 step left')).toBeTruthy();
  });

  it('new questions of the request are drawn with their stored answers, none opened by hand', () => {
    const { rerender } = card({ questions: [size] });
    fireEvent.click(option(/Large/));
    fireEvent.click(option(/Large/));
    fireEvent.click(option(/Small/));
    // The service adds a question to the same request: the answered first one folds.
    rerender({ block: { requestId: 'r1', answered: false, questions: [size, style] } });
    expect(screen.getByRole('button', { name: /How big\?/ }).textContent).toContain('Small');
    expect(screen.getByRole('radio', { name: /Realistic/ })).toBeTruthy();
    expect(screen.getByText('1 step left')).toBeTruthy();
  });

  it('stores "answered:" before sending; a delivered send removes the draft', async () => {
    let seen: string | null = null;
    const onAnswer = vi.fn(async () => {
      seen = localStorage.getItem('answered:r1');
      return true;
    });
    card({ questions: [size] }, { onAnswer });
    fireEvent.click(option(/Small/));
    fireEvent.click(sendButton());
    await act(async () => {});
    expect(onAnswer).toHaveBeenCalledWith('Small');
    expect(JSON.parse(seen!)).toEqual([{ question_id: 'size', selected: ['Small'], text: '' }]);
    expect(localStorage.getItem('answers:r1')).toBeNull();
    expect(localStorage.getItem('answered:r1')).not.toBeNull();
  });

  it('a failed send removes "answered:" and keeps the draft; the card is locked while sending', async () => {
    let finish!: (delivered: boolean) => void;
    const onAnswer = vi.fn(() => new Promise<boolean>((r) => (finish = r)));
    card({ questions: [size] }, { onAnswer });
    fireEvent.click(option(/Small/));
    fireEvent.click(sendButton());
    expect(sendButton().textContent).toBe('Sending…');
    expect((sendButton() as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(option(/Large/));
    expect((option(/Small/) as HTMLInputElement).checked).toBe(true);
    await act(async () => finish(false));
    await waitFor(() => expect(sendButton().textContent).toBe('Send'));
    expect(localStorage.getItem('answered:r1')).toBeNull();
    expect(JSON.parse(localStorage.getItem('answers:r1')!)[0].selected).toEqual(['Small']);
  });

  it('works on when storage refuses, and counts what cannot be read as nothing stored', async () => {
    localStorage.setItem('answers:r1', '[{"question_id":"size","selected":"Small"}]');
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    const { onAnswer } = card({ questions: [size] });
    expect(screen.getByText('1 step left')).toBeTruthy();
    fireEvent.click(option(/Small/));
    fireEvent.click(sendButton());
    await act(async () => {});
    expect(onAnswer).toHaveBeenCalledWith('Small');
  });

  it('nothing is sent while a reply runs', () => {
    const { onAnswer } = card({ questions: [size] }, { disabled: true });
    fireEvent.click(option(/Small/));
    expect((option(/Small/) as HTMLInputElement).checked).toBe(false);
    fireEvent.submit(sendButton().closest('form')!);
    expect(onAnswer).not.toHaveBeenCalled();
  });
});

describe('an answered card', () => {
  it('after a delivered send shows "Choices · " and the summary, expanding into rows', () => {
    localStorage.setItem('answered:r1', JSON.stringify([{ question_id: 'size', selected: ['Large'], text: 'with a moat' }]));
    card({ questions: [size, style], answered: true, replyText: 'Large, with a moat' });
    const summary = screen.getByRole('button', { name: /Choices/ });
    expect(summary.textContent).toBe('Choices · Large, with a moat');
    fireEvent.click(summary);
    expect(summary.getAttribute('aria-expanded')).toBe('true');
    expect(screen.getByText('How big?')).toBeTruthy();
  });

  it('answered by a free reply of two lines lists each under the question it names', () => {
    card({ questions: [size, style], answered: true, replyText: 'low poly\nsmall' });
    fireEvent.click(screen.getByRole('button', { name: /Choices/ }));
    const rows = screen.getAllByRole('term').map((dt) => `${dt.textContent}=${dt.nextElementSibling!.textContent}`);
    expect(rows).toEqual(['Which style?=low poly', 'How big?=small']);
  });

  it('with nothing to show reads "Answered" and does not expand', () => {
    card({ questions: [size], answered: true });
    const summary = screen.getByRole('button', { name: /Choices/ });
    expect(summary.textContent).toBe('Choices · Answered');
    expect((summary as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('previews', () => {
  const ref = { artifact_id: 'a1', kind: 'image', manifest_sha256: 'f'.repeat(64) };
  const styled: Question = {
    id: 'look',
    question: 'Pick a look',
    options: ['Pixel cozy', 'Mythic ink'],
    previews: [{ key: 'ui_style/pixel_cozy', alt: 'Cozy pixels' }, { ref }],
  };

  it('tiles show the embedded picture or the artifact, with an enlarge button once loaded', async () => {
    const created: string[] = [];
    const revoked: string[] = [];
    const pictures = createPictureStore(
      async () => {
        created.push('blob:artifact');
        return 'blob:artifact';
      },
      (url) => void revoked.push(url),
    );
    const { onZoom, unmount, container } = card({ questions: [styled] }, { pictures });
    await waitFor(() => expect(container.querySelectorAll('img.qc-picture')).toHaveLength(2));
    const images = container.querySelectorAll<HTMLImageElement>('img.qc-picture');
    expect([...images].map((i) => i.getAttribute('src'))).toEqual(['/previews/ui_style/pixel_cozy.webp', 'blob:artifact']);
    expect(images[0]!.alt).toBe('Cozy pixels');
    expect(images[1]!.alt).toBe('Mythic ink');
    // Until a picture loads the tile shows its title and no enlarge button.
    expect(screen.queryByRole('button', { name: 'Enlarge Pixel cozy preview' })).toBeNull();
    fireEvent.load(images[0]!);
    const enlarge = screen.getByRole('button', { name: 'Enlarge Pixel cozy preview' });
    expect(enlarge.getAttribute('title')).toBe('Enlarge preview');
    fireEvent.click(enlarge);
    expect(onZoom).toHaveBeenCalledWith({ src: '/previews/ui_style/pixel_cozy.webp', caption: 'Cozy pixels' });
    expect((option(/Pixel cozy/) as HTMLInputElement).checked).toBe(false);
    fireEvent.load(images[1]!);
    fireEvent.click(screen.getByRole('button', { name: 'Enlarge Mythic ink preview' }));
    expect(onZoom).toHaveBeenLastCalledWith({ ref, caption: 'Mythic ink' });
    fireEvent.error(images[0]!);
    expect(container.querySelectorAll('img.qc-picture')).toHaveLength(1);
    await act(async () => unmount());
    expect(revoked).toEqual(created);
  });

  it('a reference that is not one asks the service for nothing; its key still gives the picture', async () => {
    const asked: unknown[] = [];
    const pictures = createPictureStore(async (r) => {
      asked.push(r);
      return 'blob:x';
    });
    const loose = { ...styled, previews: [{ ref: 'a1', key: 'ui_style/pixel_cozy' }, { ref: { artifact_id: 7 } }] } as unknown as Question;
    const { container } = card({ questions: [loose] }, { pictures });
    await act(async () => {});
    expect([...container.querySelectorAll('img.qc-picture')].map((i) => i.getAttribute('src'))).toEqual(['/previews/ui_style/pixel_cozy.webp']);
    expect(asked).toEqual([]);
  });
});

import { fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { McpPasteBox } from '../../../src/studio-panel/McpPasteBox';
import type { UploadIssue } from '../../../src/studio-panel/model';
import { StudioChip, type StudioPanelProps } from '../../../src/studio-panel/StudioChip';
import { IssueCallout, IssuePill } from '../../../src/studio-panel/UploadIssue';

const HARBOUR = { id: 'p1', name: 'Harbour Obby (placeId: 12345)' };
const KEEP = { id: 'p2', name: 'Castle Keep' };

function chipProps(over: Partial<StudioPanelProps> = {}): StudioPanelProps {
  return {
    probing: false,
    probed: true,
    places: [HARBOUR, KEEP],
    chosenId: 'p1',
    mismatch: false,
    studioAccount: null,
    username: 'ana',
    studioError: null,
    studioIssue: null,
    inUse: new Map(),
    replyRunning: false,
    checkingLogin: false,
    onPick: vi.fn(),
    onLookAgain: vi.fn(),
    onCheckLogin: vi.fn(),
    onConfigure: vi.fn(async () => {}),
    ...over,
  };
}

const openChip = () => fireEvent.click(document.querySelector('.studio-chip')!);
const popover = () => screen.getByRole('dialog', { name: 'Roblox Studio' });

describe('the Studio chip and popover', () => {
  it('lists the places; picking one picks it and closes; the chosen one and a reply block picking', () => {
    const props = chipProps();
    render(<StudioChip {...props} />);
    expect(document.querySelector('.studio-chip')!.textContent).toBe('Studio · Harbour Obby');
    openChip();
    const entries = popover().querySelectorAll('.place');
    expect([...entries].map((e) => e.textContent)).toEqual(['Harbour ObbyPlace 12345', 'Castle Keepp2']);
    expect((entries[0] as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(entries[1]!);
    expect(props.onPick).toHaveBeenCalledWith(KEEP);
    expect(screen.queryByRole('dialog', { name: 'Roblox Studio' })).toBeNull();
  });

  it('a place used by another working conversation shows its title and cannot be picked', () => {
    render(<StudioChip {...chipProps({ chosenId: null, inUse: new Map([['p2', 'Castle siege']]) })} />);
    openChip();
    const keep = screen.getByRole('button', { name: /Castle Keep/ }) as HTMLButtonElement;
    expect(keep.textContent).toContain('Building “Castle siege”');
    expect(keep.disabled).toBe(true);
    expect(screen.getByText('Choose the place this conversation builds in.')).toBeTruthy();
  });

  it('while a reply runs with two places: the entries wait, with a note', () => {
    render(<StudioChip {...chipProps({ replyRunning: true })} />);
    openChip();
    expect(screen.getByText('You can switch places when the current turn finishes.')).toBeTruthy();
    expect((screen.getByRole('button', { name: /Castle Keep/ }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('"StudioMCP was not found at …" opens the paste box at once; "auth_rejected" tells to reopen Studio', () => {
    const { unmount } = render(
      <StudioChip {...chipProps({ places: [], chosenId: null, studioError: 'StudioMCP was not found at C:\\Users\\ana\\mcp.exe' })} />,
    );
    openChip();
    expect(document.querySelector('.studio-chip')!.textContent).toBe('Connect Studio');
    expect(screen.getByRole('textbox', { name: 'MCP setup' }).getAttribute('placeholder')).toBe(
      'Paste the JSON or command from Studio → Assistant Settings → MCP Servers → Setup instructions (or path to StudioMCP)',
    );
    unmount();
    render(<StudioChip {...chipProps({ places: [], chosenId: null, studioIssue: 'auth_rejected' })} />);
    openChip();
    expect(popover().querySelector('.popover-text')!.textContent).toBe(
      'Roblox Studio rejected the MCP connection after a recent Studio update. Fully quit and reopen Roblox Studio, open a place, then click Look again.',
    );
    expect(screen.getByRole('button', { name: 'Studio not detected? Paste MCP setup' })).toBeTruthy();
  });

  it('the paste box opens when the not-found error arrives with the popover open, and stays as the user leaves it', () => {
    const props = chipProps({ places: [], chosenId: null });
    const { rerender } = render(<StudioChip {...props} />);
    openChip();
    expect(screen.queryByRole('textbox', { name: 'MCP setup' })).toBeNull();
    rerender(<StudioChip {...props} studioError="StudioMCP was not found at /opt/studio" />);
    expect(screen.getByRole('textbox', { name: 'MCP setup' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    rerender(<StudioChip {...props} studioError="StudioMCP was not found at /opt/studio" />);
    expect(screen.queryByRole('textbox', { name: 'MCP setup' })).toBeNull();
  });

  it('under a login mismatch: warning chip, "Check Studio login" while not checking, and "Look again"', () => {
    const props = chipProps({ mismatch: true, studioAccount: { userId: '0', username: null } });
    const { rerender } = render(<StudioChip {...props} />);
    const chip = document.querySelector('.studio-chip')!;
    expect(chip.classList.contains('warning')).toBe(true);
    expect(chip.textContent).toBe('Studio · Harbour Obby · Signed out');
    openChip();
    expect(popover().querySelector('.place-dot.warning')).not.toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Check Studio login' }));
    expect(props.onCheckLogin).toHaveBeenCalled();
    rerender(<StudioChip {...props} checkingLogin />);
    expect((screen.getByRole('button', { name: 'Checking Studio login…' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Look again' }));
    expect(props.onLookAgain).toHaveBeenCalled();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('dialog', { name: 'Roblox Studio' })).toBeNull();
  });
});

describe('the MCP paste box', () => {
  it("shows the desktop side's sentence; typing clears it; success empties and closes the box", async () => {
    const onConnect = vi.fn(async (text: string) => {
      if (!text.includes('StudioMCP')) throw new Error('The pasted text does not name StudioMCP');
    });
    render(<McpPasteBox onConnect={onConnect} />);
    fireEvent.click(screen.getByRole('button', { name: 'Studio not detected? Paste MCP setup' }));
    const connect = screen.getByRole('button', { name: 'Connect' }) as HTMLButtonElement;
    expect(connect.disabled).toBe(true);
    const box = screen.getByRole('textbox', { name: 'MCP setup' });
    fireEvent.input(box, { target: { value: 'hello' } });
    fireEvent.click(connect);
    await screen.findByText('The pasted text does not name StudioMCP');
    fireEvent.input(box, { target: { value: 'hello!' } });
    expect(screen.queryByText('The pasted text does not name StudioMCP')).toBeNull();
    fireEvent.input(box, { target: { value: 'C:\\Studio\\StudioMCP.exe' } });
    fireEvent.click(connect);
    await waitFor(() => expect(screen.getByRole('button', { name: 'Studio not detected? Paste MCP setup' })).toBeTruthy());
    expect(onConnect).toHaveBeenLastCalledWith('C:\\Studio\\StudioMCP.exe');
    fireEvent.click(screen.getByRole('button', { name: 'Studio not detected? Paste MCP setup' }));
    expect((screen.getByRole('textbox', { name: 'MCP setup' }) as HTMLTextAreaElement).value).toBe('');
  });

  it('"Connecting…" while saving; Cancel closes and clears the error', async () => {
    let finish!: () => void;
    render(<McpPasteBox notFound onConnect={() => new Promise<void>((_r, reject) => (finish = () => reject(new Error('No'))))} />);
    fireEvent.input(screen.getByRole('textbox', { name: 'MCP setup' }), { target: { value: 'x' } });
    fireEvent.click(screen.getByRole('button', { name: 'Connect' }));
    expect((screen.getByRole('button', { name: 'Connecting…' }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Cancel' }) as HTMLButtonElement).disabled).toBe(true);
    finish();
    await screen.findByText('No');
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    fireEvent.click(screen.getByRole('button', { name: 'Studio not detected? Paste MCP setup' }));
    expect(screen.queryByText('No')).toBeNull();
  });
});

describe('upload issue notices', () => {
  const missing = (over: Partial<Extract<UploadIssue, { kind: 'missing_uploads' }>> = {}): UploadIssue => ({
    kind: 'missing_uploads',
    username: 'ana',
    unselected: false,
    signingIn: false,
    error: '',
    fix: vi.fn(),
    ...over,
  });
  const mismatch = (studioLogin: string, over: Partial<Extract<UploadIssue, { kind: 'studio_mismatch' }>> = {}): UploadIssue => ({
    kind: 'studio_mismatch',
    username: 'ana',
    studioLogin,
    checking: false,
    fix: vi.fn(),
    accountSettings: vi.fn(),
    ...over,
  });

  it('the pill opens the permission steps; the fix redoes the sign-in', () => {
    const issue = missing({ unselected: true, error: 'Roblox said no' });
    render(<IssuePill issue={issue} statusLabel="Can’t upload assets" statusTone="warning" />);
    const pill = screen.getByRole('button', { name: /Can’t upload assets/ });
    expect(pill.getAttribute('title')).toBe('Click for instructions on how to fix this');
    fireEvent.click(pill);
    expect(screen.getByText('Your last sign-in finished without selecting an account on Roblox’s permission screen.')).toBeTruthy();
    expect(document.querySelector('.issue-steps')!.textContent).toContain(
      'On Roblox’s permission page, click Select next to ana so it says 1 Selected — and if you build in a group-owned game, also select your Roblox Group.',
    );
    expect(screen.getByText('Roblox said no')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Redo Roblox sign-in' }));
    expect(issue.kind === 'missing_uploads' && issue.fix).toHaveBeenCalled();
  });

  it('the mismatch popover: signed out or another login, the check and Account settings', () => {
    const issue = mismatch('@bo');
    render(<IssuePill issue={issue} statusLabel="Different Studio login" statusTone="warning" />);
    fireEvent.click(screen.getByRole('button', { name: /Studio signed into @bo/ }));
    expect(screen.getByRole('heading', { name: 'Different Roblox login in Studio' })).toBeTruthy();
    expect(document.querySelector('.issue-steps')!.textContent).toContain('Sign into ana in Roblox Studio (or switch Corvane to @bo in Account settings).');
    fireEvent.click(screen.getByRole('button', { name: 'Account settings' }));
    expect(issue.kind === 'studio_mismatch' && issue.accountSettings).toHaveBeenCalled();
    expect(screen.queryByRole('heading', { name: 'Different Roblox login in Studio' })).toBeNull();
  });

  it.each<[string, UploadIssue, 'banner' | 'paused_project' | 'style_question', string, string]>([
    ['missing, banner', missing(), 'banner', 'Asset upload permission needed for Low-poly builds', 'Blocky builds work right now without it.'],
    ['missing, paused', missing(), 'paused_project', 'Low-poly project paused — Roblox upload permission needed', 'before approving.'],
    ['missing, style', missing(), 'style_question', 'Low poly (asset upload) needs Roblox upload permission', 'Blocky builds work right now without it.'],
    [
      'signed out, banner',
      mismatch('signed out'),
      'banner',
      'Roblox Studio is signed out (Corvane is signed into ana)',
      'cannot load while Studio is signed out. Sign into ana in Roblox Studio and click Check login. Blocky builds still work right now.',
    ],
    [
      'other, banner',
      mismatch('@bo'),
      'banner',
      'Roblox Studio is signed into @bo instead of ana',
      'cannot load in @bo’s Studio. Sign into ana in Roblox Studio and click Check login (or switch accounts in Settings). Blocky builds still work right now.',
    ],
    ['other, paused', mismatch('@bo'), 'paused_project', 'Low-poly project paused — Studio is signed into @bo', '(or switch accounts in Settings).'],
    [
      'signed out, style',
      mismatch('signed out'),
      'style_question',
      'Low poly (asset upload) disabled — Studio is signed out',
      'click Check login. Blocky builds still work right now.',
    ],
  ])('callout: %s', (_name, issue, form, heading, textEnd) => {
    render(<IssueCallout issue={issue} form={form} />);
    expect(document.querySelector('.callout-heading')!.textContent).toBe(heading);
    expect(document.querySelector('.callout-text')!.textContent!.endsWith(textEnd)).toBe(true);
  });

  it('callout buttons: "Redo sign-in" waits while signing in; "Check login" while checking', () => {
    const { unmount } = render(<IssueCallout issue={missing({ signingIn: true })} form="banner" />);
    expect((screen.getByRole('button', { name: 'Waiting for Roblox…' }) as HTMLButtonElement).disabled).toBe(true);
    unmount();
    const issue = mismatch('@bo', { checking: true });
    render(<IssueCallout issue={issue} form="banner" />);
    expect((screen.getByRole('button', { name: 'Checking…' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    expect(issue.kind === 'studio_mismatch' && issue.accountSettings).toHaveBeenCalled();
  });
});

import { fireEvent, render, screen, within } from '@testing-library/preact';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChecklistStudio } from '../../../src/welcome/Checklist';
import { WelcomeScreen, type WelcomeScreenProps } from '../../../src/welcome/WelcomeScreen';
import { starters } from '../../../src/welcome/starters';

const harbour = { id: 'p1', name: 'Harbour Obby (placeId: 12345)' };
const castle = { id: 'p2', name: 'Castle' };
const noStudio: ChecklistStudio = {
  places: [],
  chosen: null,
  probed: true,
  error: null,
  issue: null,
  mismatch: false,
  studioUserName: null,
  checkingLogin: false,
};

let props: WelcomeScreenProps;
function show(over: Partial<WelcomeScreenProps> = {}, studio: Partial<ChecklistStudio> = {}) {
  props = {
    userName: 'sam_builds',
    uploads: true,
    signingIn: false,
    studio: { ...noStudio, ...studio },
    balance: { available_units: 500 },
    onRedoSignIn: vi.fn(),
    onPickPlace: vi.fn(),
    onLookAgain: vi.fn(),
    onCheckLogin: vi.fn(),
    onConfigureMcp: vi.fn(async () => {}),
    onOpenCredits: vi.fn(),
    onStarter: vi.fn(),
    ...over,
  };
  return render(<WelcomeScreen {...props} />);
}

const row = (title: string) => screen.getByText(title).closest('li')! as HTMLElement;
const rowText = (title: string) => row(title).querySelector('.check-text')!.textContent;
const mark = (title: string) => row(title).querySelector('.check-mark')!.textContent;

beforeEach(() => vi.restoreAllMocks());

describe('the welcome screen', () => {
  it('offers the four starters; one fills in the message and sends nothing', () => {
    show();
    expect(screen.getByRole('heading', { name: 'What will you build?' })).toBeTruthy();
    expect(screen.getByText('An example only fills in the message. Nothing runs until you send it.')).toBeTruthy();
    const buttons = starters.map((s) => screen.getByRole('button', { name: new RegExp(`^${s.title}`) }));
    expect(buttons).toHaveLength(4);
    fireEvent.click(buttons[1]!);
    expect(props.onStarter).toHaveBeenCalledWith(starters[1]!.prompt);
    expect(document.querySelector('svg.brand-mark')!.getAttribute('width')).toBe('44');
  });
});

describe('the checklist: account', () => {
  it('with upload permission is done; without, explains the fix and offers "Redo sign-in"', () => {
    const { unmount } = show();
    expect(mark('Your Roblox account')).toBe('Done');
    expect(rowText('Your Roblox account')).toBe(
      'Signed in as sam_builds with asset upload permission. Building in a group game? Sign out in Account settings and sign in again to also select your Group on Roblox.',
    );
    unmount();
    show({ uploads: false, signingIn: true });
    expect(mark('Your Roblox account')).toBe('To do');
    expect(rowText('Your Roblox account')).toBe(
      'Signed in as sam_builds without asset upload permission. Click Redo sign-in, then on Roblox’s permission page click Select next to sam_builds (and any Roblox Group you build in) before approving. Blocky builds already work; Low-poly builds require this.',
    );
    expect((within(row('Your Roblox account')).getByRole('button', { name: 'Waiting for Roblox…' }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('the checklist: Studio', () => {
  it('shows each state of the connection with its action', () => {
    const cases: [Partial<ChecklistStudio>, string, string | null][] = [
      [{ probed: false }, 'Looking for Roblox Studio…', null],
      [{ places: [harbour], chosen: harbour }, 'Building in Harbour Obby. Corvane works in this place while you watch.', null],
      [
        { places: [harbour], chosen: harbour, mismatch: true, studioUserName: 'other' },
        'Connected to Harbour Obby, but Studio is signed into @other instead of sam_builds. Sign into sam_builds in Studio for Low-poly builds (Blocky builds still work).',
        'Check login',
      ],
      [
        { places: [harbour], chosen: harbour, mismatch: true },
        'Connected to Harbour Obby, but Studio is signed into another Roblox account instead of sam_builds.',
        'Check login',
      ],
      [{ error: 'StudioMCP was not found at C:\\x' }, 'Corvane couldn’t find Roblox Studio’s MCP connector automatically.', 'Look again'],
      [
        { issue: 'auth_rejected' },
        'Roblox Studio rejected the MCP connection after a recent Studio update. Fully quit and reopen Roblox Studio,',
        'Look again',
      ],
      [{ places: [harbour, castle] }, 'Choose the place to build in:', 'Look again'],
      [{}, 'Open a place in Roblox Studio (not just the Start screen), make sure Enable Studio as MCP server is on', 'Look again'],
    ];
    for (const [studio, text, action] of cases) {
      const { unmount } = show({}, studio);
      expect(rowText('Roblox Studio'), text).toContain(text);
      const actions = row('Roblox Studio').querySelector('.check-action');
      expect(actions?.textContent ?? null, text).toBe(action);
      expect(mark('Roblox Studio'), text).toBe(studio.chosen && !studio.mismatch ? 'Done' : 'To do');
      unmount();
    }
  });

  it('lists the places to pick from, and the paste box when none is listed', async () => {
    const first = show({}, { places: [harbour, castle] });
    fireEvent.click(screen.getByRole('button', { name: 'Harbour Obby' }));
    expect(props.onPickPlace).toHaveBeenCalledWith(harbour);
    fireEvent.click(screen.getByRole('button', { name: 'Look again' }));
    expect(props.onLookAgain).toHaveBeenCalled();
    expect(screen.queryByText('Studio not detected? Paste MCP setup')).toBeNull();
    first.unmount();

    const none = show({}, {});
    expect(screen.getByText('Studio not detected? Paste MCP setup')).toBeTruthy();
    none.unmount();
    // Not found: the box is open at once.
    show({}, { error: 'StudioMCP is not installed' });
    expect(screen.getByRole('textbox')).toBeTruthy();
  });

  it('"Check login" runs the check and says so while it runs', () => {
    show({}, { places: [harbour], chosen: harbour, mismatch: true, checkingLogin: true });
    const check = within(row('Roblox Studio')).getByRole('button', { name: 'Checking…' }) as HTMLButtonElement;
    expect(check.disabled).toBe(true);
  });
});

describe('the checklist: credits', () => {
  it('reads the balance, naming the free starter credits only without overdraft', () => {
    const cases: [WelcomeScreenProps['balance'], string, string][] = [
      [
        null,
        'Eligible new accounts start with 200 free credits ($2.00) (one starter grant per device) to build a Small or Medium map or custom 3D hero assets right in Studio.',
        'To do',
      ],
      [{ available_units: 0 }, 'You have 0 credits. Buy credits or redeem a promo code to start building.', 'To do'],
      [
        { available_units: 200 },
        'You have 200 credits (free starter credits). Build a Small or Medium map, custom hero assets, or top up anytime for Large multi-zone worlds.',
        'Done',
      ],
      [
        { available_units: 200, overdraft_units: 30 },
        'You have 200 credits. Build a Small or Medium map, custom hero assets, or top up anytime for Large multi-zone worlds.',
        'Done',
      ],
      [{ available_units: 1 }, 'You have 1 credit. Build', 'Done'],
    ];
    for (const [balance, text, done] of cases) {
      const { unmount } = show({ balance });
      expect(rowText('Credits')).toContain(text);
      expect(mark('Credits')).toBe(done);
      unmount();
    }
    show();
    fireEvent.click(screen.getByRole('button', { name: 'How credits work' }));
    expect(props.onOpenCredits).toHaveBeenCalled();
  });
});

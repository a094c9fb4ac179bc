import { act, fireEvent, render, screen } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import type { Status } from '../../../src/ui/status';
import { BrandMark } from '../../../src/ui/BrandMark';
import { Icon } from '../../../src/ui/Icon';
import { iconDrawings } from '../../../src/ui/icons';
import { ResizeHandle } from '../../../src/ui/ResizeHandle';
import { SupportCodeButton } from '../../../src/ui/SupportCodeButton';
import { TopBar, type TopBarProps } from '../../../src/ui/TopBar';
import { shortcutPrefix } from '../../../src/ui/platform';

function topBar(over: Partial<TopBarProps> = {}): TopBarProps {
  return {
    title: 'Castle Siege',
    status: { label: 'Different Studio login', tone: 'warning', live: false },
    sidebarShown: true,
    onShowSidebar: vi.fn(),
    screenshotsShown: true,
    onToggleScreenshots: vi.fn(),
    ...over,
  };
}

describe('TopBar', () => {
  it('shows the title as the heading and the status in its tone', () => {
    render(<TopBar {...topBar()} />);
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Castle Siege');
    const status = document.querySelector('.topbar .status')!;
    expect(status.textContent).toBe('Different Studio login');
    expect(status.className).toContain('status-warning');
    expect(document.querySelector('.topbar')!.hasAttribute('data-corvane-drag-region')).toBe(true);
  });

  it('a live status shows neither status nor issue; an upload issue stands in for the status', () => {
    const live: Status = { label: 'Working', tone: 'accent', live: true };
    const { rerender } = render(<TopBar {...topBar({ status: live, uploadIssue: <span class="pill">Uploads off</span> })} />);
    expect(document.querySelector('.topbar .status')).toBeNull();
    expect(document.querySelector('.pill')).toBeNull();
    rerender(<TopBar {...topBar({ uploadIssue: <span class="pill">Uploads off</span> })} />);
    expect(document.querySelector('.pill')).toBeTruthy();
    expect(document.querySelector('.topbar .status')).toBeNull();
  });

  it('the sidebar button shows only while the sidebar is hidden; the screenshots toggle reports its state', () => {
    const p = topBar({ sidebarShown: false, screenshotsShown: false, studioChip: <span class="chip">Studio</span> });
    const { rerender } = render(<TopBar {...p} />);
    fireEvent.click(screen.getByLabelText('Show sidebar'));
    expect(p.onShowSidebar).toHaveBeenCalledOnce();
    const toggle = screen.getByRole('button', { name: 'Studio screenshots' });
    expect(toggle.getAttribute('aria-pressed')).toBe('false');
    expect(toggle.title).toBe('Show Studio screenshots');
    fireEvent.click(toggle);
    expect(p.onToggleScreenshots).toHaveBeenCalledOnce();
    expect(document.querySelector('.chip')).toBeTruthy();
    rerender(<TopBar {...topBar()} />);
    expect(screen.queryByLabelText('Show sidebar')).toBeNull();
    expect(screen.getByRole('button', { name: 'Studio screenshots' }).title).toBe('Hide Studio screenshots');
  });
});

describe('ResizeHandle of a panel on the right', () => {
  const handleOf = (width: number, onStep = vi.fn()) => (
    <ResizeHandle
      label="Resize Studio panel"
      panelSide="right"
      width={width}
      limits={{ min: 240, max: 560 }}
      onStart={() => {}}
      onReset={() => {}}
      onStep={onStep}
    />
  );

  it('Left widens and Right narrows', () => {
    const onStep = vi.fn();
    render(handleOf(336, onStep));
    const handle = screen.getByRole('separator', { name: 'Resize Studio panel' });
    fireEvent.keyDown(handle, { key: 'ArrowLeft' });
    fireEvent.keyDown(handle, { key: 'ArrowRight' });
    expect(onStep.mock.calls).toEqual([[16], [-16]]);
  });

  it('reads as the panel width within its limits, and follows a new width', () => {
    const { rerender } = render(handleOf(336));
    const handle = screen.getByRole('separator', { name: 'Resize Studio panel' });
    const values = () => ['aria-valuenow', 'aria-valuemin', 'aria-valuemax'].map((name) => handle.getAttribute(name));
    expect(values()).toEqual(['336', '240', '560']);
    rerender(handleOf(352));
    expect(values()).toEqual(['352', '240', '560']);
  });
});

describe('SupportCodeButton', () => {
  it('copies the code and reads Copied for 1.4 s', async () => {
    vi.useFakeTimers();
    try {
      const writeText = vi.fn().mockResolvedValue(undefined);
      Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
      render(<SupportCodeButton code="REQ-7" />);
      const button = screen.getByTitle('REQ-7');
      expect(button.textContent).toBe('Copy support code');
      await act(async () => {
        fireEvent.click(button);
        await Promise.resolve();
      });
      expect(writeText).toHaveBeenCalledWith('REQ-7');
      expect(button.textContent).toBe('Copied');
      await act(() => {
        vi.advanceTimersByTime(1400);
      });
      expect(button.textContent).toBe('Copy support code');
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('icons and the brand mark', () => {
  it('an icon is a hidden line drawing on a 24 grid in the text colour', () => {
    const { container } = render(<Icon name="gear" />);
    const svg = container.querySelector('svg')!;
    expect([svg.getAttribute('viewBox'), svg.getAttribute('width'), svg.getAttribute('fill'), svg.getAttribute('stroke')]).toEqual([
      '0 0 24 24',
      '16',
      'none',
      'currentColor',
    ]);
    expect([svg.getAttribute('stroke-width'), svg.getAttribute('stroke-linecap'), svg.getAttribute('stroke-linejoin')]).toEqual(['1.75', 'round', 'round']);
    expect(svg.getAttribute('aria-hidden')).toBe('true');
    expect(svg.getAttribute('class')).toBe('icon');
    const custom = render(<Icon name="x" size={20} strokeWidth={2} class="big" />).container.querySelector('svg')!;
    expect([custom.getAttribute('width'), custom.getAttribute('stroke-width'), custom.getAttribute('class')]).toEqual(['20', '2', 'icon big']);
  });

  it('every icon has a drawing of its own', () => {
    const drawings = Object.keys(iconDrawings).map(
      (name) => render(<Icon name={name as keyof typeof iconDrawings} />).container.querySelector('svg')!.innerHTML,
    );
    expect(drawings.every((d) => d.length > 0)).toBe(true);
    expect(new Set(drawings).size).toBe(drawings.length);
  });

  it('each brand mark has its own gradient, and the corner follows the size', () => {
    const { container } = render(
      <div>
        <BrandMark />
        <BrandMark size={50} radius={10} />
      </div>,
    );
    const [a, b] = Array.from(container.querySelectorAll('svg'));
    const ids = [a!, b!].map((svg) => svg.querySelector('linearGradient')!.id);
    expect(ids[0]).not.toBe(ids[1]);
    expect(b!.querySelector('[fill^="url("]')!.getAttribute('fill')).toBe(`url(#${ids[1]})`);
    expect(a!.getAttribute('width')).toBe('24');
    // 24 × 0.28 rounds to 7 px; 10 px of 50 is 4.8 units of the 24 grid.
    expect(Number(a!.querySelector('rect')!.getAttribute('rx'))).toBeCloseTo(7);
    expect(Number(b!.querySelector('rect')!.getAttribute('rx'))).toBeCloseTo(4.8);
  });

  it('shortcut prefix', () => {
    expect(shortcutPrefix('Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)')).toBe('⌘');
    expect(shortcutPrefix('Mozilla/5.0 (X11; Linux x86_64)')).toBe('Ctrl+');
  });
});

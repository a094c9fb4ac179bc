import { fireEvent, screen } from '@testing-library/preact';
import { beforeEach, describe, expect, test } from 'vitest';
import { startingValues } from '../../src/app/controller';
import { clampResize, clampWidth, storedWidth } from '../../src/app/layout';
import {
  followWindowWidth,
  isInspectorVisible,
  isSidebarVisible,
  setInspectorShown,
  setPanelWidth,
  setSidebarShown,
  stepPanelWidth,
  startResize,
} from '../../src/app/steps/window';
import { AppWindow } from '../../src/app/Window';
import { drawWithController } from './draw';
import { scriptedApi, testContext } from './support';

beforeEach(() => localStorage.clear());

describe('stored widths', () => {
  test.each([
    ['900', 480],
    ['x', 260],
    ['0', 260],
    ['-20', 260],
    ['', 260],
    ['100', 190],
    ['300.6', 301],
  ])('a stored sidebar width of %j opens at %i', (stored, width) => {
    localStorage.setItem('sidebarWidth', stored);
    expect(storedWidth('sidebarWidth', 'sidebar')).toBe(width);
  });

  test('missing widths take the defaults, and the panel has its own range', () => {
    expect(startingValues(window)).toMatchObject({ sidebarWidth: 260, inspectorWidth: 336, sidebarOpen: true, inspectorOpen: true, theme: 'system' });
    localStorage.setItem('inspectorWidth', '9000');
    localStorage.setItem('inspector', '0');
    localStorage.setItem('theme', 'blue');
    expect(startingValues(window)).toMatchObject({ inspectorWidth: 560, inspectorOpen: false, theme: 'system' });
  });

  test('a value that is no finite number counts as the minimum', () => {
    expect(clampWidth(NaN, 190, 480)).toBe(190);
    expect(clampWidth(Infinity, 190, 480)).toBe(190);
  });
});

describe('resizing', () => {
  test('in a 1,000 px window a drag makes the sidebar at most 480 wide; the panel keeps 420 px for the rest', () => {
    expect(clampResize('sidebar', 700, 1000)).toBe(480);
    expect(clampResize('sidebar', 100, 1000)).toBe(190);
    expect(clampResize('inspector', 900, 1000)).toBe(560);
    expect(clampResize('inspector', 900, 900)).toBe(480);
    expect(clampResize('inspector', 900, 500)).toBe(240);
  });

  test('keyboard steps and drags store the width; the pointer drag marks the body until released', () => {
    const ctx = testContext(scriptedApi(), { start: { windowWidth: 1300 } });
    stepPanelWidth(ctx, 'sidebar', 16);
    expect(ctx.store.get().layout.sidebarWidth).toBe(276);
    expect(localStorage.getItem('sidebarWidth')).toBe('276');

    const handle = document.createElement('div');
    document.body.append(handle);
    const down = new PointerEvent('pointerdown', { button: 0, clientX: 300, pointerId: 1 });
    Object.defineProperty(down, 'currentTarget', { value: handle });
    startResize(ctx, 'inspector', down);
    expect(document.body.getAttribute('data-resizing')).toBe('col');
    window.dispatchEvent(new PointerEvent('pointermove', { clientX: 250 }));
    expect(ctx.store.get().layout.inspectorWidth).toBe(386);
    window.dispatchEvent(new PointerEvent('pointerup', {}));
    expect(document.body.hasAttribute('data-resizing')).toBe(false);
    window.dispatchEvent(new PointerEvent('pointermove', { clientX: 0 }));
    expect(ctx.store.get().layout.inspectorWidth).toBe(386);
    expect(localStorage.getItem('inspectorWidth')).toBe('386');
    handle.remove();
  });

  test('only the primary button starts a drag', () => {
    const ctx = testContext(scriptedApi());
    startResize(ctx, 'sidebar', new PointerEvent('pointerdown', { button: 2, clientX: 10 }));
    expect(ctx.store.get().layout.resizing).toBeNull();
    expect(document.body.hasAttribute('data-resizing')).toBe(false);
    setPanelWidth(ctx, 'sidebar', 1e9);
    expect(ctx.store.get().layout.sidebarWidth).toBe(480);
  });
});

describe('docked panels and drawers', () => {
  const signedIn = (width: number) => {
    const ctx = testContext(scriptedApi(), { start: { windowWidth: width } });
    ctx.store.patch('account', { user: { username: 'u' } });
    ctx.store.patch('conversations', { list: [] });
    return ctx;
  };

  test('in an 800 px window the sidebar is a drawer with a scrim that closes it', () => {
    const ctx = signedIn(800);
    drawWithController(ctx, <AppWindow />);
    expect(document.querySelector('.sidebar')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Show sidebar' }));
    expect(document.querySelector('.sidebar-drawer .sidebar')).not.toBeNull();
    expect(document.querySelector('.sidebar .resize-handle')).toBeNull();
    expect(localStorage.getItem('sidebar')).toBeNull();
    fireEvent.click(document.querySelector('.scrim')!);
    expect(document.querySelector('.sidebar')).toBeNull();
    expect(document.querySelector('.scrim')).toBeNull();
  });

  test('in a 1,100 px window the screenshots panel is a drawer with a scrim; a click on the scrim closes it', () => {
    const ctx = signedIn(1100);
    drawWithController(ctx, <AppWindow />);
    expect(document.querySelector('.sidebar-dock .sidebar')).not.toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Studio screenshots' }));
    expect(ctx.store.get().layout.overlay).toBe('inspector');
    expect(document.querySelector('.inspector')).not.toBeNull();
    fireEvent.click(document.querySelector('.scrim')!);
    expect(document.querySelector('.inspector')).toBeNull();
    expect(localStorage.getItem('inspector')).toBeNull();
  });

  test.each([
    ['sidebar', 800, 1000, null],
    ['inspector', 1100, 1300, null],
    ['sidebar', 800, 880, 'sidebar'],
    ['inspector', 1100, 1000, 'inspector'],
  ] as const)('a %s drawer open at %i px, after a resize to %i px: overlay %s', (panel, from, to, overlay) => {
    const ctx = signedIn(from);
    const width = Object.getOwnPropertyDescriptor(window, 'innerWidth');
    Object.defineProperty(window, 'innerWidth', { configurable: true, value: from });
    try {
      followWindowWidth(ctx);
      if (panel === 'sidebar') setSidebarShown(ctx, true);
      else setInspectorShown(ctx, true);
      drawWithController(ctx, <AppWindow />);
      expect(document.querySelector('.scrim')).not.toBeNull();
      Object.defineProperty(window, 'innerWidth', { configurable: true, value: to });
      fireEvent(window, new Event('resize'));
      expect(ctx.store.get().layout).toMatchObject({ windowWidth: to, overlay });
      // A docked panel needs no scrim; a drawer still open keeps its own.
      expect(document.querySelector('.scrim') !== null).toBe(overlay !== null);
    } finally {
      ctx.timers.dispose();
      if (width) Object.defineProperty(window, 'innerWidth', width);
    }
  });

  test('with no screenshots the docked panel starts closed in each conversation, and opening it keeps the stored preference', () => {
    const ctx = signedIn(1300);
    expect(isInspectorVisible(ctx.store.get())).toBe(false);
    setInspectorShown(ctx, true);
    expect(isInspectorVisible(ctx.store.get())).toBe(true);
    expect(localStorage.getItem('inspector')).toBeNull();
    ctx.store.patch('layout', { inspectorOpenedWhileEmpty: false }); // another conversation opened
    expect(isInspectorVisible(ctx.store.get())).toBe(false);

    ctx.store.patch('conversations', { screenshots: [{ label: 'a', ref: { artifact_id: 'x' } as never }] });
    expect(isInspectorVisible(ctx.store.get())).toBe(true);
    setInspectorShown(ctx, false);
    expect(localStorage.getItem('inspector')).toBe('0');
    ctx.store.patch('conversations', { offline: true });
    setInspectorShown(ctx, true);
    expect(localStorage.getItem('inspector')).toBe('0');
  });

  test('the docked sidebar stores its open state; the container class follows it', () => {
    const ctx = signedIn(1300);
    drawWithController(ctx, <AppWindow />);
    expect(document.querySelector('.app')!.className).toBe('app');
    fireEvent.click(screen.getByRole('button', { name: 'Hide sidebar' }));
    expect(isSidebarVisible(ctx.store.get())).toBe(false);
    expect(localStorage.getItem('sidebar')).toBe('0');
    expect(document.querySelector('.app')!.className).toBe('app sidebar-closed');
    setSidebarShown(ctx, true);
    expect(localStorage.getItem('sidebar')).toBe('1');
  });
});

describe('the resize handles read as their panel widths', () => {
  test.each([
    { label: 'Resize sidebar', widen: 'ArrowRight', narrow: 'ArrowLeft', start: 260, min: 190, max: 480, towards: 1 },
    { label: 'Resize Studio panel', widen: 'ArrowLeft', narrow: 'ArrowRight', start: 336, min: 240, max: 560, towards: -1 },
  ])('$label: the value follows the arrows, a drag and a reset, and stops at the limits', ({ label, widen, narrow, start, min, max, towards }) => {
    const ctx = testContext(scriptedApi(), { start: { windowWidth: 1300 } });
    ctx.store.patch('account', { user: { username: 'u' } });
    ctx.store.patch('conversations', { list: [] });
    ctx.store.patch('layout', { inspectorOpenedWhileEmpty: true });
    drawWithController(ctx, <AppWindow />);
    const handle = screen.getByRole('separator', { name: label });
    const reads = () => ['aria-valuenow', 'aria-valuemin', 'aria-valuemax'].map((name) => Number(handle.getAttribute(name)));
    try {
      expect(reads()).toEqual([start, min, max]);
      fireEvent.keyDown(handle, { key: widen });
      expect(reads()).toEqual([start + 16, min, max]);
      fireEvent.keyDown(handle, { key: narrow });
      fireEvent.keyDown(handle, { key: narrow });
      expect(reads()[0]).toBe(start - 16);
      for (let i = 0; i < 30; i++) fireEvent.keyDown(handle, { key: widen });
      expect(reads()[0]).toBe(max);
      fireEvent.dblClick(handle);
      expect(reads()[0]).toBe(start);

      fireEvent.pointerDown(handle, { button: 0, clientX: 500, pointerId: 1 });
      fireEvent(window, new PointerEvent('pointermove', { clientX: 500 + towards * 40 }));
      expect(reads()[0]).toBe(start + 40);
      fireEvent(window, new PointerEvent('pointermove', { clientX: 500 - towards * 1000 }));
      expect(reads()[0]).toBe(min);
      fireEvent(window, new PointerEvent('pointerup', {}));
      expect(reads()[0]).toBe(min);
    } finally {
      ctx.timers.dispose();
    }
  });
});

// Panel widths and when a panel is docked or an overlay drawer.
import { readSetting } from '../settings-storage';

export const layoutLimits = {
  sidebar: { default: 260, min: 190, max: 480, keepForRest: 380 },
  inspector: { default: 336, min: 240, max: 560, keepForRest: 420 },
  /** The sidebar is docked from this window width, else a drawer. */
  sidebarDockedFrom: 900,
  /** The screenshots panel is docked from this window width, else a drawer. */
  inspectorDockedFrom: 1200,
} as const;

export type Panel = 'sidebar' | 'inspector';

/** Whole pixels within min..max; a value that is no finite number counts as the minimum. */
export function clampWidth(value: number, min: number, max: number): number {
  if (!Number.isFinite(value)) return min;
  return Math.min(max, Math.max(min, Math.round(value)));
}

/** A stored width, clamped to the panel's range; the default when it is no positive number. */
export function storedWidth(key: string, panel: Panel): number {
  const limits = layoutLimits[panel];
  const text = readSetting(key);
  const value = text === undefined || text.trim() === '' ? NaN : Number(text);
  if (!(value > 0)) return limits.default;
  return clampWidth(value, limits.min, limits.max);
}

/** The range a drag may give a panel in a window of this width. */
export function resizeBounds(panel: Panel, windowWidth: number): { min: number; max: number } {
  const limits = layoutLimits[panel];
  return { min: limits.min, max: Math.min(limits.max, Math.max(limits.min, windowWidth - limits.keepForRest)) };
}

export function clampResize(panel: Panel, width: number, windowWidth: number): number {
  const { min, max } = resizeBounds(panel, windowWidth);
  return clampWidth(width, min, max);
}

export function sidebarDocked(windowWidth: number): boolean {
  return windowWidth >= layoutLimits.sidebarDockedFrom;
}

export function inspectorDocked(windowWidth: number): boolean {
  return windowWidth >= layoutLimits.inspectorDockedFrom;
}

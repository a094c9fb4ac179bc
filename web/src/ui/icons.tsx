// The line icons: our own drawings on a 24 by 24 grid, stroked in the current text colour.
// Each drawing is made afresh per use, so no element is shared between two places.
import type { JSX } from 'preact';

const d = (path: string) => <path d={path} />;

export const iconDrawings = {
  compose: () => (
    <>
      {d('M12 4H6a2 2 0 0 0-2 2v12a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-6')}
      {d('M17.5 3.5a2.1 2.1 0 0 1 3 3L12 15l-4 1 1-4z')}
    </>
  ),
  'panel-left': () => (
    <>
      <rect x="3" y="4" width="18" height="16" rx="2" />
      {d('M9 4v16')}
    </>
  ),
  'panel-right': () => (
    <>
      <rect x="3" y="4" width="18" height="16" rx="2" />
      {d('M15 4v16')}
    </>
  ),
  'arrow-up': () => d('M12 19V5M6 11l6-6 6 6'),
  'arrow-down': () => d('M12 5v14M6 13l6 6 6-6'),
  square: () => <rect x="6" y="6" width="12" height="12" rx="1.5" />,
  'chevron-down': () => d('M6 9l6 6 6-6'),
  'chevron-right': () => d('M9 6l6 6-6 6'),
  check: () => d('M5 12.5l4.5 4.5L19 7.5'),
  x: () => d('M6 6l12 12M18 6L6 18'),
  warning: () => (
    <>
      {d('M10.3 4.2L2.6 17.5A2 2 0 0 0 4.3 20.5h15.4a2 2 0 0 0 1.7-3L13.7 4.2a2 2 0 0 0-3.4 0z')}
      {d('M12 9.5v4M12 17h.01')}
    </>
  ),
  'alert-circle': () => (
    <>
      <circle cx="12" cy="12" r="9" />
      {d('M12 7.5v5M12 16h.01')}
    </>
  ),
  info: () => (
    <>
      <circle cx="12" cy="12" r="9" />
      {d('M12 11v5M12 8h.01')}
    </>
  ),
  'check-circle': () => (
    <>
      <circle cx="12" cy="12" r="9" />
      {d('M8 12.5l2.8 2.8L16.5 9.5')}
    </>
  ),
  box: () => (
    <>
      {d('M21 8l-9-5-9 5v8l9 5 9-5z')}
      {d('M3 8l9 5 9-5M12 13v8')}
    </>
  ),
  paperclip: () => d('M20 11.5l-8 8a5 5 0 0 1-7-7l8.5-8.5a3.3 3.3 0 0 1 4.7 4.7L9.7 17.2a1.7 1.7 0 0 1-2.4-2.4L15 7'),
  film: () => (
    <>
      <rect x="3" y="3" width="18" height="18" rx="2" />
      {d('M7 3v18M17 3v18M3 8h4M3 12h18M3 16h4M17 8h4M17 16h4')}
    </>
  ),
  image: () => (
    <>
      <rect x="3" y="4" width="18" height="16" rx="2" />
      <circle cx="9" cy="9.5" r="1.75" />
      {d('M21 16l-5-5-9 9')}
    </>
  ),
  file: () => (
    <>
      {d('M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z')}
      {d('M14 3v5h5')}
    </>
  ),
  'file-text': () => (
    <>
      {d('M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z')}
      {d('M14 3v5h5M9 13h6M9 17h4')}
    </>
  ),
  'file-code': () => (
    <>
      {d('M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z')}
      {d('M14 3v5h5M10 12.5L8 14.5l2 2M14 12.5l2 2-2 2')}
    </>
  ),
  gear: () => (
    <>
      <circle cx="12" cy="12" r="3" />
      {d('M12 2.5v3M12 18.5v3M2.5 12h3M18.5 12h3M5.3 5.3l2.1 2.1M16.6 16.6l2.1 2.1M5.3 18.7l2.1-2.1M16.6 7.4l2.1-2.1')}
    </>
  ),
  sun: () => (
    <>
      <circle cx="12" cy="12" r="4" />
      {d('M12 2v2M12 20v2M2 12h2M20 12h2M4.9 4.9l1.4 1.4M17.7 17.7l1.4 1.4M4.9 19.1l1.4-1.4M17.7 6.3l1.4-1.4')}
    </>
  ),
  moon: () => d('M20 14.5A8 8 0 1 1 9.5 4a6.5 6.5 0 0 0 10.5 10.5z'),
  monitor: () => (
    <>
      <rect x="3" y="4" width="18" height="12" rx="2" />
      {d('M8 20h8M12 16v4')}
    </>
  ),
  coins: () => (
    <>
      <ellipse cx="9" cy="7" rx="6" ry="3" />
      {d('M3 7v5c0 1.7 2.7 3 6 3s6-1.3 6-3V7')}
      {d('M9 15v2c0 1.7 2.7 3 6 3s6-1.3 6-3v-5c0-1.7-2.7-3-6-3')}
    </>
  ),
  refresh: () => (
    <>
      {d('M20 11a8 8 0 0 0-14.3-4.5L4 8.5')}
      {d('M4 4v4.5h4.5M4 13a8 8 0 0 0 14.3 4.5l1.7-2')}
      {d('M20 20v-4.5h-4.5')}
    </>
  ),
  plug: () => d('M9 3v5M15 3v5M6 8h12v3a6 6 0 0 1-12 0zM12 17v4'),
  map: () => (
    <>
      {d('M3 6.5l6-2.5 6 2.5 6-2.5v13.5l-6 2.5-6-2.5-6 2.5z')}
      {d('M9 4v13.5M15 6.5V20')}
    </>
  ),
  user: () => (
    <>
      <circle cx="12" cy="8" r="4" />
      {d('M4 20.5a8 8 0 0 1 16 0')}
    </>
  ),
  copy: () => (
    <>
      <rect x="9" y="9" width="11" height="11" rx="2" />
      {d('M15 9V6a2 2 0 0 0-2-2H6a2 2 0 0 0-2 2v7a2 2 0 0 0 2 2h3')}
    </>
  ),
  'cloud-off': () => (
    <>
      {d('M7 18h10.5a3.5 3.5 0 0 0 1.4-6.7A6 6 0 0 0 8.6 8.1M6.2 9.4A4.5 4.5 0 0 0 7 18')}
      {d('M3 3l18 18')}
    </>
  ),
  sliders: () => (
    <>
      {d('M4 6h9M17 6h3M4 12h3M11 12h9M4 18h11M19 18h1')}
      <circle cx="15" cy="6" r="2" />
      <circle cx="9" cy="12" r="2" />
      <circle cx="17" cy="18" r="2" />
    </>
  ),
  enlarge: () => d('M14 4h6v6M10 20H4v-6M20 4l-7 7M4 20l7-7'),
  message: () => d('M20 15a2 2 0 0 1-2 2H8l-4 4V6a2 2 0 0 1 2-2h12a2 2 0 0 1 2 2z'),
  'message-plus': () => (
    <>
      {d('M20 15a2 2 0 0 1-2 2H8l-4 4V6a2 2 0 0 1 2-2h12a2 2 0 0 1 2 2z')}
      {d('M12 7.5v6M9 10.5h6')}
    </>
  ),
  flag: () => d('M5 21V4M5 4h11l-2 4 2 4H5'),
  'thumbs-up': () => (
    <>
      {d('M7 11v9H4v-9z')}
      {d('M7 11l4-8a2.5 2.5 0 0 1 2.5 2.5V9h5a2 2 0 0 1 2 2.3l-1.2 7A2 2 0 0 1 17.3 20H7')}
    </>
  ),
  'thumbs-down': () => (
    <>
      {d('M7 13V4H4v9z')}
      {d('M7 13l4 8a2.5 2.5 0 0 0 2.5-2.5V15h5a2 2 0 0 0 2-2.3l-1.2-7A2 2 0 0 0 17.3 4H7')}
    </>
  ),
} satisfies Record<string, () => JSX.Element>;

export type IconName = keyof typeof iconDrawings;

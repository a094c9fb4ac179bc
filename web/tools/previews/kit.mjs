// Small SVG helpers shared by the preview scenes: markup, filters, icons and a 5x7 pixel font.

export const W = 640;
export const H = 360;

export function esc(text) {
  return String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

function attrs(a) {
  return Object.entries(a)
    .filter(([, v]) => v !== undefined && v !== null && v !== false)
    .map(([k, v]) => ` ${k}="${esc(v)}"`)
    .join('');
}

export function tag(name, a = {}, body) {
  return body === undefined ? `<${name}${attrs(a)}/>` : `<${name}${attrs(a)}>${body}</${name}>`;
}

export const rect = (x, y, w, h, a = {}) => tag('rect', { x, y, width: w, height: h, ...a });
export const circle = (cx, cy, r, a = {}) => tag('circle', { cx, cy, r, ...a });
export const path = (d, a = {}) => tag('path', { d, ...a });
export const group = (a, body) => tag('g', a, body);
export const text = (x, y, str, a = {}) => tag('text', { x, y, ...a }, esc(str));

export function svg(defs, body, { width = W, height = H, crisp = false } = {}) {
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${W}" height="${H}" viewBox="0 0 ${width} ${height}"` +
    `${crisp ? ' shape-rendering="crispEdges"' : ''}><defs>${defs}</defs>${body}</svg>`
  );
}

export function linear(id, stops, { x1 = 0, y1 = 0, x2 = 0, y2 = 1 } = {}) {
  const s = stops.map(([o, c, op]) => tag('stop', { offset: o, 'stop-color': c, 'stop-opacity': op })).join('');
  return tag('linearGradient', { id, x1, y1, x2, y2 }, s);
}

export function radial(id, stops, { cx = 0.5, cy = 0.5, r = 0.5, fx, fy } = {}) {
  const s = stops.map(([o, c, op]) => tag('stop', { offset: o, 'stop-color': c, 'stop-opacity': op })).join('');
  return tag('radialGradient', { id, cx, cy, r, fx, fy }, s);
}

/** Grey noise over the whole picture, to be laid on with a low opacity (paper, film, metal). */
export function noiseFilter(id, { freq = '0.85', octaves = 2, seed = 7 } = {}) {
  return (
    `<filter id="${id}" x="0" y="0" width="100%" height="100%" filterUnits="userSpaceOnUse">` +
    `<feTurbulence type="fractalNoise" baseFrequency="${freq}" numOctaves="${octaves}" seed="${seed}"/>` +
    '<feColorMatrix type="matrix" values="1 0 0 0 0  1 0 0 0 0  1 0 0 0 0  0 0 0 0 1"/></filter>'
  );
}

export function shadowFilter(id, { dx = 0, dy = 4, blur = 4, color = '#000', opacity = 0.35 } = {}) {
  return (
    `<filter id="${id}" x="-20%" y="-20%" width="140%" height="150%">` +
    `<feDropShadow dx="${dx}" dy="${dy}" stdDeviation="${blur}" flood-color="${color}" flood-opacity="${opacity}"/></filter>`
  );
}

export function glowFilter(id, blur = 3, strength = 2) {
  const merge = Array.from({ length: strength }, () => '<feMergeNode in="b"/>').join('');
  return (
    `<filter id="${id}" x="-30%" y="-60%" width="160%" height="220%">` +
    `<feGaussianBlur stdDeviation="${blur}" result="b"/><feMerge>${merge}<feMergeNode in="SourceGraphic"/></feMerge></filter>`
  );
}

/** Ragged, dry-brush edges: the shape is pushed about by streaky noise and thinned by fine noise. */
export function brushFilter(id, { scale = 9, seed = 3 } = {}) {
  return (
    `<filter id="${id}" x="-10%" y="-30%" width="120%" height="160%">` +
    `<feTurbulence type="fractalNoise" baseFrequency="0.02 0.09" numOctaves="3" seed="${seed}" result="warp"/>` +
    `<feDisplacementMap in="SourceGraphic" in2="warp" scale="${scale}" xChannelSelector="R" yChannelSelector="G" result="moved"/>` +
    `<feTurbulence type="fractalNoise" baseFrequency="0.012 0.7" numOctaves="2" seed="${seed + 1}" result="dry"/>` +
    '<feColorMatrix in="dry" type="matrix" values="0 0 0 0 0  0 0 0 0 0  0 0 0 0 0  0 0 0 -4 3.1" result="holes"/>' +
    '<feComposite in="moved" in2="holes" operator="in"/></filter>'
  );
}

/** Edges roughened a little, as if cut with scissors or torn. */
export function roughFilter(id, { scale = 4, freq = '0.06', seed = 5 } = {}) {
  return (
    `<filter id="${id}" x="-5%" y="-5%" width="110%" height="110%">` +
    `<feTurbulence type="turbulence" baseFrequency="${freq}" numOctaves="2" seed="${seed}" result="t"/>` +
    `<feDisplacementMap in="SourceGraphic" in2="t" scale="${scale}" xChannelSelector="R" yChannelSelector="G"/></filter>`
  );
}

// Icons, drawn around (0, 0) at about 40 px; place them with `at`.
export const at = (x, y, s, body, rotate = 0) => group({ transform: `translate(${x} ${y}) scale(${s})${rotate ? ` rotate(${rotate})` : ''}` }, body);

export function heartPath() {
  return 'M0 14C-22 0-18-18-8-18C-4-18-1-15 0-12C1-15 4-18 8-18C18-18 22 0 0 14Z';
}

export function sword({ blade = '#dfe6ee', edge = '#8a96a3', guard = '#c9a227', grip = '#6b3f1f', stroke = '#1b1b1b', sw = 2 } = {}) {
  const s = { stroke, 'stroke-width': sw, 'stroke-linejoin': 'round' };
  return group(
    { transform: 'rotate(45)' },
    path('M-4 8V-18L0-25L4-18V8Z', { fill: blade, ...s }) +
      path('M0-23V7', { stroke: edge, 'stroke-width': 1.5 }) +
      rect(-11, 8, 22, 5, { rx: 2, fill: guard, ...s }) +
      rect(-2.5, 13, 5, 10, { fill: grip, ...s }) +
      circle(0, 25.5, 3.5, { fill: guard, ...s }),
  );
}

export function potion({ glass = '#e8f3ff', liquid = '#e0315b', cork = '#a06a3a', stroke = '#1b1b1b', sw = 2 } = {}) {
  const s = { stroke, 'stroke-width': sw, 'stroke-linejoin': 'round' };
  return (
    path('M-5-14V-7C-12-4-16 1-16 7C-16 15-9 20 0 20C9 20 16 15 16 7C16 1 12-4 5-7V-14Z', { fill: glass, ...s }) +
    path('M-14 6C-9 3-4 9 0 6C5 3 9 8 14 6C14 14 8 18 0 18C-8 18-14 14-14 6Z', { fill: liquid }) +
    rect(-6, -20, 12, 7, { rx: 2, fill: cork, ...s }) +
    path('M-9 3C-10 6-10 9-8 12', { fill: 'none', stroke: '#fff', 'stroke-width': 2.5, 'stroke-linecap': 'round', opacity: 0.8 })
  );
}

export function gem({ fill = '#36c2ff', light = '#bfeeff', dark = '#1273b8', stroke = '#1b1b1b', sw = 2 } = {}) {
  return (
    path('M-16-5L-8-15H8L16-5L0 17Z', { fill, stroke, 'stroke-width': sw, 'stroke-linejoin': 'round' }) +
    path('M-16-5H16M-8-15L-4-5L0 17L4-5L8-15', { fill: 'none', stroke: dark, 'stroke-width': 1.2 }) +
    path('M-8-15L-4-5H-16Z', { fill: light, opacity: 0.9 })
  );
}

export function coin({ face = '#f6c431', rim = '#b8860b', mark = '#8a6100', stroke = '#1b1b1b', sw = 2, r = 12 } = {}) {
  return (
    circle(0, 0, r, { fill: face, stroke, 'stroke-width': sw }) +
    circle(0, 0, r * 0.68, { fill: 'none', stroke: rim, 'stroke-width': 1.6 }) +
    path(`M0 ${-r * 0.38}V${r * 0.38}`, { stroke: mark, 'stroke-width': 2.4, 'stroke-linecap': 'round' })
  );
}

export function key({ metal = '#d9b44a', stroke = '#1b1b1b', sw = 2 } = {}) {
  return path('M-14-6A8 8 0 1 1-14 6A8 8 0 1 1-14-6ZM-6-2H18V4H14V9H10V4H6V9H2V4H-6Z', {
    fill: metal,
    stroke,
    'stroke-width': sw,
    'fill-rule': 'evenodd',
    'stroke-linejoin': 'round',
  });
}

export function shield({ face = '#2f6fd6', trim = '#e9c46a', stroke = '#1b1b1b', sw = 2 } = {}) {
  return (
    path('M0-18L15-12V0C15 10 8 16 0 19C-8 16-15 10-15 0V-12Z', { fill: face, stroke, 'stroke-width': sw, 'stroke-linejoin': 'round' }) +
    path('M0-12V13M-9-3H9', { stroke: trim, 'stroke-width': 3, 'stroke-linecap': 'round' })
  );
}

// A 5x7 pixel font for the scenes drawn on a pixel grid (capitals, digits and a few signs).
const GLYPHS = {
  A: ['01110', '10001', '10001', '11111', '10001', '10001', '10001'],
  B: ['11110', '10001', '10001', '11110', '10001', '10001', '11110'],
  C: ['01111', '10000', '10000', '10000', '10000', '10000', '01111'],
  D: ['11110', '10001', '10001', '10001', '10001', '10001', '11110'],
  E: ['11111', '10000', '10000', '11110', '10000', '10000', '11111'],
  F: ['11111', '10000', '10000', '11110', '10000', '10000', '10000'],
  G: ['01111', '10000', '10000', '10011', '10001', '10001', '01111'],
  H: ['10001', '10001', '10001', '11111', '10001', '10001', '10001'],
  I: ['11111', '00100', '00100', '00100', '00100', '00100', '11111'],
  J: ['00111', '00010', '00010', '00010', '00010', '10010', '01100'],
  K: ['10001', '10010', '10100', '11000', '10100', '10010', '10001'],
  L: ['10000', '10000', '10000', '10000', '10000', '10000', '11111'],
  M: ['10001', '11011', '10101', '10101', '10001', '10001', '10001'],
  N: ['10001', '11001', '10101', '10011', '10001', '10001', '10001'],
  O: ['01110', '10001', '10001', '10001', '10001', '10001', '01110'],
  P: ['11110', '10001', '10001', '11110', '10000', '10000', '10000'],
  Q: ['01110', '10001', '10001', '10001', '10101', '10010', '01101'],
  R: ['11110', '10001', '10001', '11110', '10100', '10010', '10001'],
  S: ['01111', '10000', '10000', '01110', '00001', '00001', '11110'],
  T: ['11111', '00100', '00100', '00100', '00100', '00100', '00100'],
  U: ['10001', '10001', '10001', '10001', '10001', '10001', '01110'],
  V: ['10001', '10001', '10001', '10001', '10001', '01010', '00100'],
  W: ['10001', '10001', '10001', '10101', '10101', '11011', '10001'],
  X: ['10001', '10001', '01010', '00100', '01010', '10001', '10001'],
  Y: ['10001', '10001', '01010', '00100', '00100', '00100', '00100'],
  Z: ['11111', '00001', '00010', '00100', '01000', '10000', '11111'],
  0: ['01110', '10001', '10011', '10101', '11001', '10001', '01110'],
  1: ['00100', '01100', '00100', '00100', '00100', '00100', '01110'],
  2: ['01110', '10001', '00001', '00010', '00100', '01000', '11111'],
  3: ['11110', '00001', '00001', '01110', '00001', '00001', '11110'],
  4: ['00010', '00110', '01010', '10010', '11111', '00010', '00010'],
  5: ['11111', '10000', '11110', '00001', '00001', '10001', '01110'],
  6: ['00110', '01000', '10000', '11110', '10001', '10001', '01110'],
  7: ['11111', '00001', '00010', '00100', '01000', '01000', '01000'],
  8: ['01110', '10001', '10001', '01110', '10001', '10001', '01110'],
  9: ['01110', '10001', '10001', '01111', '00001', '00010', '01100'],
  ' ': ['00000', '00000', '00000', '00000', '00000', '00000', '00000'],
  x: ['00000', '00000', '10001', '01010', '00100', '01010', '10001'],
};

/** Pixel text on the grid: one rect per lit cell, `s` grid cells per font pixel. */
export function pixelText(x, y, str, { s = 1, fill = '#fff' } = {}) {
  let out = '';
  let cx = x;
  for (const ch of str) {
    const glyph = GLYPHS[ch] ?? GLYPHS[ch.toUpperCase()] ?? GLYPHS[' '];
    glyph.forEach((row, r) => {
      for (let c = 0; c < 5; c++) if (row[c] === '1') out += `<rect x="${cx + c * s}" y="${y + r * s}" width="${s}" height="${s}"/>`;
    });
    cx += 6 * s;
  }
  return group({ fill }, out);
}

export const pixelTextWidth = (str, s = 1) => str.length * 6 * s - s;

/** A sprite from rows of palette letters ('.' is empty), one grid cell per letter. */
export function sprite(x, y, rows, palette) {
  let out = '';
  rows.forEach((row, r) => {
    for (let c = 0; c < row.length; c++) {
      const color = palette[row[c]];
      if (color) out += `<rect x="${x + c}" y="${y + r}" width="1" height="1" fill="${color}"/>`;
    }
  });
  return out;
}

/** A repeatable pseudo-random sequence, so that every run draws the same picture. */
export function random(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 4294967296;
  };
}

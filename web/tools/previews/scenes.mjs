// The sixteen style preview scenes. Each draws the same small game screen (a title, a menu of
// three buttons, a health or currency bar and an item slot) in its own style: shapes, type,
// borders, ornaments and palette. Every scene returns an SVG document of 640 x 360.
import {
  H,
  W,
  at,
  brushFilter,
  circle,
  coin,
  gem,
  glowFilter,
  group,
  heartPath,
  key,
  linear,
  noiseFilter,
  path,
  pixelText,
  pixelTextWidth,
  potion,
  radial,
  random,
  rect,
  roughFilter,
  shadowFilter,
  shield,
  sprite,
  svg,
  sword,
  tag,
  text,
} from './kit.mjs';

const noise = (id, opacity, blend = 'multiply') => rect(0, 0, W, H, { filter: `url(#${id})`, opacity, style: `mix-blend-mode:${blend}` });

function anime() {
  const pink = '#ff5f9e';
  const violet = '#7a5cff';
  const r = random(11);
  let sky = '';
  for (let i = 0; i < 14; i++) {
    const a = (-70 + i * 11) * (Math.PI / 180);
    const x2 = 600 + Math.cos(a) * 900;
    const y2 = -40 + Math.sin(a + Math.PI / 2) * 900;
    sky += path(`M600 -40L${x2.toFixed(0)} ${y2.toFixed(0)}L${(x2 + 90).toFixed(0)} ${(y2 - 30).toFixed(0)}Z`, { fill: '#fff', opacity: 0.18 });
  }
  const sparkle = (x, y, s, fill = '#fff') => at(x, y, s, path('M0-10Q1-1 10 0Q1 1 0 10Q-1 1-10 0Q-1-1 0-10Z', { fill }));
  let bits = '';
  for (let i = 0; i < 20; i++) bits += sparkle(r() * W, r() * H, 0.4 + r() * 0.9, r() > 0.5 ? '#fff' : '#fff6a8');
  for (let i = 0; i < 24; i++) {
    const x = (r() * W).toFixed(0);
    const y = (r() * H).toFixed(0);
    bits += tag('ellipse', {
      cx: x,
      cy: y,
      rx: 7,
      ry: 4,
      fill: '#ffc2da',
      stroke: '#ff8fb1',
      'stroke-width': 1,
      transform: `rotate(${(r() * 180).toFixed(0)} ${x} ${y})`,
    });
  }
  const button = (y, label, on) =>
    group(
      {},
      rect(44, y + 6, 230, 46, { rx: 23, fill: violet }) +
        rect(40, y, 230, 46, { rx: 23, fill: on ? 'url(#pillOn)' : 'url(#pill)', stroke: on ? '#fff' : pink, 'stroke-width': 3.5 }) +
        rect(58, y + 7, 120, 9, { rx: 4.5, fill: '#fff', opacity: 0.7 }) +
        text(155, y + 32, label, {
          'text-anchor': 'middle',
          'font-family': 'URW Gothic',
          'font-weight': 700,
          'font-size': 22,
          fill: on ? '#fff' : violet,
          'letter-spacing': 1,
        }) +
        (on ? sparkle(250, y + 4, 1.1, '#fff6a8') : ''),
    );
  const hearts = [1, 1, 1, 0.5]
    .map((f, i) =>
      at(
        446 + i * 44,
        40,
        0.85,
        path(heartPath(), { fill: f === 1 ? pink : '#ffd1e3', stroke: '#fff', 'stroke-width': 4 }) +
          (f === 0.5 ? path('M0 14C-22 0-18-18-8-18C-4-18-1-15 0-12Z', { fill: pink }) : '') +
          circle(-8, -8, 3.5, { fill: '#fff', opacity: 0.85 }),
      ),
    )
    .join('');
  // The mascot: a round star with big glossy eyes and blushing cheeks.
  let star = 'M';
  for (let i = 0; i < 10; i++) {
    const a = -Math.PI / 2 + (i * Math.PI) / 5;
    const rad = i % 2 === 0 ? 62 : 30;
    star += `${(Math.cos(a) * rad).toFixed(1)} ${(Math.sin(a) * rad).toFixed(1)}${i < 9 ? 'L' : 'Z'}`;
  }
  const eye = (x) =>
    tag('ellipse', { cx: x, cy: -4, rx: 8, ry: 12, fill: '#3b1f6b' }) +
    tag('ellipse', { cx: x, cy: 2, rx: 6, ry: 6, fill: violet }) +
    circle(x - 3, -9, 3.6, { fill: '#fff' }) +
    circle(x + 3, 4, 1.8, { fill: '#fff' });
  const mascot = at(
    372,
    222,
    1,
    path(star, { fill: '#fff3a0', stroke: '#ffb347', 'stroke-width': 10, 'stroke-linejoin': 'round' }) +
      path(star, { fill: '#fff3a0', stroke: '#fff3a0', 'stroke-width': 4, 'stroke-linejoin': 'round' }) +
      eye(-13) +
      eye(13) +
      tag('ellipse', { cx: -26, cy: 12, rx: 7, ry: 4, fill: '#ff8fb1', opacity: 0.8 }) +
      tag('ellipse', { cx: 26, cy: 12, rx: 7, ry: 4, fill: '#ff8fb1', opacity: 0.8 }) +
      path('M-5 12Q0 18 5 12', { fill: 'none', stroke: '#3b1f6b', 'stroke-width': 2.5, 'stroke-linecap': 'round' }),
    -8,
  );
  const defs =
    linear('sky', [
      [0, '#ffd6e7'],
      [0.55, '#f4c9ff'],
      [1, '#b9a4ff'],
    ]) +
    linear('pill', [
      [0, '#ffffff'],
      [1, '#ffe3ef'],
    ]) +
    linear('pillOn', [
      [0, '#ffa8c8'],
      [1, pink],
    ]) +
    linear('slot', [
      [0, '#fff'],
      [1, '#e6dcff'],
    ]) +
    shadowFilter('sh', { dy: 5, blur: 0, color: violet, opacity: 1 });
  return svg(
    defs,
    rect(0, 0, W, H, { fill: 'url(#sky)' }) +
      sky +
      circle(600, -40, 130, { fill: '#fff', opacity: 0.45 }) +
      path('M0 300C120 270 220 320 340 296C460 272 540 300 640 286V360H0Z', { fill: '#ffe9f3' }) +
      path('M0 320C140 300 260 340 400 318C520 300 580 326 640 316V360H0Z', { fill: '#fff', opacity: 0.8 }) +
      bits +
      group({ filter: 'url(#sh)' }, mascot) +
      sparkle(316, 160, 1.3, '#fff6a8') +
      sparkle(432, 276, 1, '#fff') +
      group(
        { filter: 'url(#sh)' },
        text(36, 76, 'Star☆Dream', {
          'font-family': 'URW Gothic',
          'font-weight': 700,
          'font-style': 'oblique',
          'font-size': 52,
          fill: '#fff',
          stroke: pink,
          'stroke-width': 9,
          'paint-order': 'stroke',
          'stroke-linejoin': 'round',
        }),
      ) +
      rect(200, 88, 150, 24, { rx: 12, fill: violet, transform: 'rotate(-4 200 88)' }) +
      text(275, 106, '~ academy ~', {
        'text-anchor': 'middle',
        'font-family': 'URW Gothic',
        'font-size': 15,
        'font-weight': 700,
        fill: '#fff',
        transform: 'rotate(-4 200 88)',
      }) +
      button(130, 'START!', true) +
      button(194, 'Gacha', false) +
      button(258, 'Friends', false) +
      hearts +
      rect(424, 72, 176, 38, { rx: 19, fill: '#fff', stroke: violet, 'stroke-width': 3 }) +
      at(444, 91, 0.75, gem({ fill: '#c18bff', light: '#f1e2ff', dark: violet, stroke: violet })) +
      text(582, 99, '2,450', { 'text-anchor': 'end', 'font-family': 'URW Gothic', 'font-weight': 700, 'font-size': 22, fill: violet }) +
      rect(470, 190, 120, 120, { rx: 28, fill: 'url(#slot)', stroke: '#fff', 'stroke-width': 6, filter: 'url(#sh)' }) +
      rect(482, 202, 96, 96, { rx: 20, fill: 'none', stroke: '#ffb3cf', 'stroke-width': 2.5, 'stroke-dasharray': '6 6' }) +
      at(530, 252, 1.7, potion({ glass: '#fff', liquid: pink, cork: '#c18bff', stroke: violet, sw: 2.2 })) +
      sparkle(572, 206, 1.2, '#fff6a8') +
      sparkle(486, 296, 0.8),
  );
}

function crtPhosphor() {
  const g = '#39ff7a';
  const dim = '#138a3c';
  const mono = { 'font-family': 'DejaVu Sans Mono', 'font-weight': 700 };
  let grid = '';
  for (let i = 0; i <= 12; i++) grid += path(`M${470 + (i - 6) * 8} 196L${470 + (i - 6) * 70} 330`, { stroke: dim, 'stroke-width': 1.4 });
  for (let j = 0; j < 7; j++) {
    const y = 196 + Math.pow(j / 6, 1.8) * 134;
    grid += path(`M${470 - 48 - (y - 196) * 3.3} ${y.toFixed(1)}H${470 + 48 + (y - 196) * 3.3}`, { stroke: dim, 'stroke-width': 1.4 });
  }
  const mountains = path('M300 196L350 150L380 172L430 120L470 160L510 132L560 176L600 150L640 196', { fill: 'none', stroke: g, 'stroke-width': 2 });
  const button = (y, label, on) =>
    on
      ? rect(40, y, 240, 38, { fill: g }) + text(54, y + 26, `> ${label}`, { ...mono, 'font-size': 20, fill: '#021006' })
      : rect(40, y, 240, 38, { fill: 'none', stroke: g, 'stroke-width': 2 }) + text(54, y + 26, `  ${label}`, { ...mono, 'font-size': 20, fill: g });
  let cells = '';
  for (let i = 0; i < 10; i++) cells += rect(432 + i * 16, 42, 12, 16, i < 7 ? { fill: g } : { fill: 'none', stroke: dim, 'stroke-width': 2 });
  const defs =
    radial('tube', [
      [0, '#0a3a17'],
      [0.7, '#04170a'],
      [1, '#010602'],
    ]) +
    radial(
      'vig',
      [
        [0.55, '#000', 0],
        [1, '#000', 0.85],
      ],
      { r: 0.75 },
    ) +
    glowFilter('glow', 2.6, 2) +
    '<clipPath id="screen"><rect x="16" y="14" width="608" height="332" rx="30"/></clipPath>' +
    noiseFilter('nz', { freq: '0.9', seed: 2 }) +
    '<pattern id="scan" width="4" height="4" patternUnits="userSpaceOnUse"><rect width="4" height="1.6" fill="#000" opacity="0.55"/></pattern>';
  return svg(
    defs,
    rect(0, 0, W, H, { fill: '#050505' }) +
      rect(10, 8, 620, 344, { rx: 34, fill: 'url(#tube)' }) +
      group(
        { filter: 'url(#glow)', 'clip-path': 'url(#screen)' },
        text(40, 70, 'STAR SIGNAL', { ...mono, 'font-size': 44, fill: g, 'letter-spacing': 2 }) +
          text(42, 96, 'SYS READY. INSERT COIN_', { ...mono, 'font-size': 14, fill: dim }) +
          button(122, 'NEW GAME', true) +
          button(172, 'LOAD', false) +
          button(222, 'OPTIONS', false) +
          text(40, 300, 'C:\\> RUN SIGNAL.EXE', { ...mono, 'font-size': 14, fill: dim }) +
          rect(222, 288, 11, 16, { fill: g }) +
          text(388, 56, 'HP', { ...mono, 'font-size': 18, fill: g }) +
          cells +
          text(388, 88, 'CR', { ...mono, 'font-size': 18, fill: g }) +
          text(432, 88, '000420', { ...mono, 'font-size': 18, fill: g, 'letter-spacing': 3 }) +
          mountains +
          grid +
          rect(536, 232, 72, 72, { fill: '#031a09', stroke: g, 'stroke-width': 2, 'stroke-dasharray': '8 5' }) +
          at(572, 268, 1.05, gem({ fill: 'none', light: 'none', dark: g, stroke: g, sw: 2.2 })) +
          text(536, 326, 'SLOT 1', { ...mono, 'font-size': 12, fill: dim }),
      ) +
      noise('nz', 0.1, 'screen') +
      rect(10, 8, 620, 344, { rx: 34, fill: 'url(#scan)' }) +
      rect(10, 8, 620, 344, { rx: 34, fill: 'url(#vig)' }) +
      rect(10, 8, 620, 344, { rx: 34, fill: 'none', stroke: '#1a1a1a', 'stroke-width': 6 }) +
      path('M40 28C180 18 300 18 420 24', { stroke: '#fff', 'stroke-width': 10, opacity: 0.05, 'stroke-linecap': 'round', fill: 'none' }),
  );
}

function editorialCrpg() {
  const ink = '#2b1d12';
  const gold = '#a9823a';
  const serif = { 'font-family': 'C059' };
  const rule = (y, x1 = 300, x2 = 600) =>
    path(`M${x1} ${y}H${(x1 + x2) / 2 - 10}M${(x1 + x2) / 2 + 10} ${y}H${x2}`, { stroke: gold, 'stroke-width': 1.4 }) +
    path(`M${(x1 + x2) / 2} ${y - 5}L${(x1 + x2) / 2 + 5} ${y}L${(x1 + x2) / 2} ${y + 5}L${(x1 + x2) / 2 - 5} ${y}Z`, { fill: gold });
  let hatch = '';
  for (let i = 0; i < 40; i++) hatch += path(`M${40 + i * 6} 300L${70 + i * 6} 250`, { stroke: ink, 'stroke-width': 0.7, opacity: 0.35 });
  const item = (y, num, label, on) =>
    text(312, y, num, { ...serif, 'font-size': 15, fill: gold, 'font-style': 'italic' }) +
    text(346, y, label, { ...serif, 'font-size': 23, fill: on ? '#7a1f12' : ink, 'letter-spacing': 0.5 }) +
    (on ? path(`M300 ${y - 7}l-8-5v10z`, { fill: '#7a1f12' }) + path(`M346 ${y + 6}H520`, { stroke: '#7a1f12', 'stroke-width': 1 }) : '');
  const corner = (x, y, sx, sy) =>
    path(`M${x} ${y + sy * 26}V${y}H${x + sx * 26}M${x + sx * 6} ${y + sy * 16}V${y + sy * 6}H${x + sx * 16}`, {
      fill: 'none',
      stroke: gold,
      'stroke-width': 1.6,
    });
  const defs =
    radial(
      'parch',
      [
        [0, '#f6ead0'],
        [0.75, '#ead7b0'],
        [1, '#cdb07a'],
      ],
      { r: 0.8 },
    ) +
    noiseFilter('grain', { freq: '0.55', octaves: 3, seed: 4 }) +
    linear('vign', [
      [0, '#5a3a1a'],
      [1, '#2b1d12'],
    ]);
  return svg(
    defs,
    rect(0, 0, W, H, { fill: 'url(#parch)' }) +
      noise('grain', 0.28) +
      rect(14, 14, 612, 332, { fill: 'none', stroke: ink, 'stroke-width': 2 }) +
      rect(20, 20, 600, 320, { fill: 'none', stroke: gold, 'stroke-width': 1 }) +
      corner(28, 28, 1, 1) +
      corner(612, 28, -1, 1) +
      corner(28, 332, 1, -1) +
      corner(612, 332, -1, -1) +
      // Left column: an engraved vignette of a keep on a hill.
      rect(40, 40, 240, 270, { fill: '#efe0bf', stroke: ink, 'stroke-width': 1.5 }) +
      path('M40 250C90 220 140 236 180 214C220 194 250 210 280 200V310H40Z', { fill: '#d9c190', stroke: ink, 'stroke-width': 1.2 }) +
      hatch +
      path('M120 214V150H130V138H140V150H150V120H160V108H170V120H180V150H190V138H200V150H210V214Z', { fill: '#8c7350', stroke: ink, 'stroke-width': 1.4 }) +
      path('M160 214V186A8 8 0 0 1 176 186V214Z', { fill: ink }) +
      path('M165 108V84L186 92L165 98', { fill: '#7a1f12', stroke: ink, 'stroke-width': 1 }) +
      circle(232, 86, 18, { fill: 'none', stroke: ink, 'stroke-width': 1 }) +
      path('M60 70Q90 60 110 72M70 96Q100 86 124 98', { fill: 'none', stroke: ink, 'stroke-width': 1, opacity: 0.6 }) +
      text(160, 300, 'Plate I. — The Ashen Keep', { ...serif, 'font-size': 12, 'font-style': 'italic', fill: ink, 'text-anchor': 'middle' }) +
      // Right column: title, menu and the character's purse and vigour.
      text(300, 80, 'T', { ...serif, 'font-size': 58, fill: '#7a1f12', 'font-weight': 700 }) +
      text(336, 64, 'HE ASHEN', { ...serif, 'font-size': 26, fill: ink, 'letter-spacing': 3 }) +
      text(336, 92, 'CROWN', { ...serif, 'font-size': 26, fill: ink, 'letter-spacing': 3 }) +
      text(470, 92, 'a chronicle', { ...serif, 'font-size': 14, fill: gold, 'font-style': 'italic' }) +
      rule(112) +
      item(146, 'I.', 'Continue the Tale', true) +
      item(182, 'II.', 'Begin Anew', false) +
      item(218, 'III.', 'The Archive', false) +
      rule(238) +
      text(300, 268, 'Vigour', { ...serif, 'font-size': 14, 'font-style': 'italic', fill: ink }) +
      rect(352, 258, 150, 10, { fill: 'none', stroke: ink, 'stroke-width': 1.2 }) +
      rect(354, 260, 104, 6, { fill: '#7a1f12' }) +
      [1, 2, 3, 4].map((i) => path(`M${352 + i * 30} 258v10`, { stroke: ink, 'stroke-width': 0.8 })).join('') +
      text(300, 296, 'Purse', { ...serif, 'font-size': 14, 'font-style': 'italic', fill: ink }) +
      text(352, 297, '214 crowns', { ...serif, 'font-size': 16, fill: ink }) +
      rect(530, 254, 64, 64, { fill: '#efe0bf', stroke: ink, 'stroke-width': 1.5 }) +
      rect(535, 259, 54, 54, { fill: 'none', stroke: gold, 'stroke-width': 1 }) +
      at(562, 288, 0.95, key({ metal: '#c9a45c', stroke: ink, sw: 1.6 }), -30),
  );
}

function fashion() {
  const crimson = '#b3123c';
  const cream = '#efe3d6';
  const button = (y, label, on) =>
    (on ? rect(40, y, 200, 40, { fill: cream }) : rect(40, y, 200, 40, { fill: 'none', stroke: cream, 'stroke-width': 1 })) +
    text(140, y + 26, label, { 'text-anchor': 'middle', 'font-family': 'Nimbus Sans Narrow', 'font-size': 14, 'letter-spacing': 6, fill: on ? '#111' : cream });
  const defs =
    linear(
      'spot',
      [
        [0, '#2a2a2a'],
        [1, '#0d0d0d'],
      ],
      { x2: 1, y2: 0 },
    ) +
    noiseFilter('film', { freq: '0.95', seed: 9 }) +
    radial('light', [
      [0, '#fff', 0.22],
      [1, '#fff', 0],
    ]);
  return svg(
    defs,
    rect(0, 0, W, H, { fill: '#111' }) +
      rect(330, 0, 310, H, { fill: 'url(#spot)' }) +
      tag('ellipse', { cx: 470, cy: 150, rx: 170, ry: 190, fill: 'url(#light)' }) +
      // A figure in a long coat, in three flat shapes.
      circle(470, 70, 20, { fill: cream }) +
      path('M462 88H478L520 220L500 330H482L474 240L466 330H448L424 220Z', { fill: crimson }) +
      path('M456 96L430 200L442 204L466 110Z M484 96L510 200L498 204L474 110Z', { fill: '#7d0c29' }) +
      path('M464 88L470 140L476 88Z', { fill: cream }) +
      path('M330 330H640', { stroke: cream, 'stroke-width': 1 }) +
      text(40, 84, 'MAISON', { 'font-family': 'Nimbus Roman', 'font-size': 74, fill: cream, 'letter-spacing': 10 }) +
      text(44, 112, 'N° 7  —  THE RUNWAY COLLECTION', { 'font-family': 'Nimbus Sans Narrow', 'font-size': 12, 'letter-spacing': 4, fill: cream }) +
      path('M40 128H300', { stroke: crimson, 'stroke-width': 3 }) +
      button(148, 'DÉFILÉ', true) +
      button(198, 'ATELIER', false) +
      button(248, 'RÉGLAGES', false) +
      text(40, 322, 'Spring / Summer', { 'font-family': 'Nimbus Roman', 'font-style': 'italic', 'font-size': 22, fill: crimson }) +
      text(600, 44, '✦ 12 400', { 'text-anchor': 'end', 'font-family': 'Nimbus Roman', 'font-size': 20, fill: cream, 'letter-spacing': 2 }) +
      text(600, 66, 'ALLURE', { 'text-anchor': 'end', 'font-family': 'Nimbus Sans Narrow', 'font-size': 10, 'letter-spacing': 4, fill: cream }) +
      rect(500, 74, 100, 2, { fill: '#444' }) +
      rect(500, 74, 72, 2, { fill: crimson }) +
      rect(548, 236, 56, 76, { fill: 'none', stroke: cream, 'stroke-width': 1 }) +
      path('M562 268H590L594 300H558Z', { fill: cream }) +
      path('M568 268C568 254 584 254 584 268', { fill: 'none', stroke: cream, 'stroke-width': 2 }) +
      text(576, 326, 'LOOK 01', { 'text-anchor': 'middle', 'font-family': 'Nimbus Sans Narrow', 'font-size': 9, 'letter-spacing': 3, fill: cream }) +
      noise('film', 0.07, 'screen'),
  );
}

function industrialMetal() {
  const amber = '#f2a516';
  const narrow = { 'font-family': 'Nimbus Sans Narrow', 'font-weight': 700 };
  const rivet = (x, y) => circle(x, y, 4, { fill: 'url(#rivet)', stroke: '#1c1f22', 'stroke-width': 1 });
  const plate = (x, y, w, h, fill = 'url(#steel)') =>
    rect(x, y, w, h, { fill, stroke: '#15181b', 'stroke-width': 2 }) +
    path(`M${x + 2} ${y + h - 2}V${y + 2}H${x + w - 2}`, { fill: 'none', stroke: '#c8d0d6', 'stroke-width': 1.5, opacity: 0.7 }) +
    rivet(x + 9, y + 9) +
    rivet(x + w - 9, y + 9) +
    rivet(x + 9, y + h - 9) +
    rivet(x + w - 9, y + h - 9);
  const button = (y, label, on) =>
    plate(40, y, 240, 48, on ? 'url(#hot)' : 'url(#steel)') +
    text(160, y + 33, label, { ...narrow, 'text-anchor': 'middle', 'font-size': 24, 'letter-spacing': 4, fill: on ? '#1c1f22' : '#e9edf0' });
  let seg = '';
  for (let i = 0; i < 12; i++) seg += path(`M${396 + i * 17} 44h12l-5 18h-12z`, { fill: i < 8 ? amber : '#3a3f44' });
  const defs =
    linear('steel', [
      [0, '#8b949c'],
      [0.5, '#5f676e'],
      [1, '#454c52'],
    ]) +
    linear('hot', [
      [0, '#ffc24a'],
      [1, '#d98a00'],
    ]) +
    radial(
      'rivet',
      [
        [0, '#e8edf0'],
        [1, '#5a6167'],
      ],
      { fx: 0.35, fy: 0.35 },
    ) +
    linear('wall', [
      [0, '#3a4046'],
      [1, '#23272b'],
    ]) +
    `<filter id="brushed" x="0" y="0" width="100%" height="100%"><feTurbulence type="fractalNoise" baseFrequency="0.004 0.9" numOctaves="2" seed="8"/><feColorMatrix type="matrix" values="1 0 0 0 0  1 0 0 0 0  1 0 0 0 0  0 0 0 0 1"/></filter>` +
    '<pattern id="hazard" width="28" height="28" patternUnits="userSpaceOnUse" patternTransform="rotate(45)"><rect width="28" height="28" fill="#f2a516"/><rect width="14" height="28" fill="#15181b"/></pattern>';
  return svg(
    defs,
    rect(0, 0, W, H, { fill: 'url(#wall)' }) +
      rect(0, 0, W, H, { filter: 'url(#brushed)', opacity: 0.35, style: 'mix-blend-mode:overlay' }) +
      rect(0, 0, W, 14, { fill: 'url(#hazard)' }) +
      rect(0, 346, W, 14, { fill: 'url(#hazard)' }) +
      [60, 160, 260, 360, 460, 560].map((x) => rivet(x, 26) + rivet(x, 334)).join('') +
      // Pipes and a gauge behind the menu.
      rect(320, 150, 320, 26, { fill: '#59616a', stroke: '#15181b', 'stroke-width': 2 }) +
      rect(420, 140, 18, 46, { fill: '#6d767e', stroke: '#15181b', 'stroke-width': 2 }) +
      rect(350, 176, 26, 150, { fill: '#59616a', stroke: '#15181b', 'stroke-width': 2 }) +
      circle(420, 252, 44, { fill: '#d9dde0', stroke: '#15181b', 'stroke-width': 6 }) +
      path('M392 276A36 36 0 1 1 448 276', { fill: 'none', stroke: '#15181b', 'stroke-width': 2 }) +
      path('M436 218A36 36 0 0 1 448 276', { fill: 'none', stroke: '#c0392b', 'stroke-width': 5 }) +
      path('M420 252L440 226', { stroke: '#c0392b', 'stroke-width': 4, 'stroke-linecap': 'round' }) +
      circle(420, 252, 5, { fill: '#15181b' }) +
      text(40, 76, 'FORGE//09', { ...narrow, 'font-size': 50, fill: '#e9edf0', stroke: '#15181b', 'stroke-width': 2, 'letter-spacing': 2 }) +
      rect(40, 88, 146, 18, { fill: amber }) +
      text(46, 102, 'SECTOR 7 · LIVE', { ...narrow, 'font-size': 13, fill: '#15181b', 'letter-spacing': 1 }) +
      button(124, 'DEPLOY', true) +
      button(182, 'WORKSHOP', false) +
      button(240, 'SYSTEMS', false) +
      plate(380, 30, 230, 86) +
      seg +
      text(396, 94, 'SCRAP', { ...narrow, 'font-size': 16, fill: '#e9edf0', 'letter-spacing': 2 }) +
      text(594, 96, '3,880', { ...narrow, 'text-anchor': 'end', 'font-size': 24, fill: amber }) +
      plate(500, 220, 100, 100) +
      rect(516, 236, 68, 68, { fill: '#2b3035', stroke: '#15181b', 'stroke-width': 2 }) +
      at(550, 270, 1.1, sword({ blade: '#cfd6dc', edge: '#7c868f', guard: amber, grip: '#3a3f44', stroke: '#15181b' })),
  );
}

function modernOs() {
  const blue = '#3b82f6';
  const sans = { 'font-family': 'DejaVu Sans' };
  const button = (y, label, on) =>
    rect(72, y, 210, 40, { rx: 10, fill: on ? blue : '#fff', stroke: on ? 'none' : '#d5dbe3', 'stroke-width': 1.2 }) +
    text(177, y + 26, label, { ...sans, 'text-anchor': 'middle', 'font-size': 15, 'font-weight': on ? 700 : 400, fill: on ? '#fff' : '#111827' });
  const app = (x, top, bottom, glyph) =>
    rect(x, 312, 36, 36, { rx: 9, fill: `url(#app${x})` }) +
    glyph +
    linear(`app${x}`, [
      [0, top],
      [1, bottom],
    ]);
  const dockIcons = [
    [176, '#5eead4', '#0d9488', circle(194, 330, 8, { fill: 'none', stroke: '#fff', 'stroke-width': 3 })],
    [220, '#93c5fd', '#2563eb', path('M228 338L238 320L248 338Z', { fill: '#fff' })],
    [264, '#fca5a5', '#dc2626', rect(273, 321, 18, 18, { rx: 4, fill: 'none', stroke: '#fff', 'stroke-width': 3 })],
    [308, '#fde68a', '#f59e0b', path('M326 320l3 7h7l-6 5 2 7-6-4-6 4 2-7-6-5h7z', { fill: '#fff' })],
    [352, '#c4b5fd', '#7c3aed', path('M362 330h16M370 322v16', { stroke: '#fff', 'stroke-width': 3, 'stroke-linecap': 'round' })],
    [396, '#e5e7eb', '#9ca3af', circle(414, 330, 9, { fill: 'none', stroke: '#fff', 'stroke-width': 3, 'stroke-dasharray': '4 3' })],
    [440, '#86efac', '#16a34a', path('M449 331l6 6 10-13', { fill: 'none', stroke: '#fff', 'stroke-width': 3, 'stroke-linecap': 'round' })],
  ];
  const defs =
    linear(
      'wall',
      [
        [0, '#c7d7fe'],
        [0.5, '#e9d5ff'],
        [1, '#fbcfe8'],
      ],
      { x2: 1, y2: 1 },
    ) +
    linear(
      'waveA',
      [
        [0, '#818cf8'],
        [1, '#c084fc'],
      ],
      { x2: 1, y2: 0 },
    ) +
    linear(
      'waveB',
      [
        [0, '#60a5fa'],
        [1, '#a78bfa'],
      ],
      { x2: 1, y2: 0 },
    ) +
    linear(
      'waveC',
      [
        [0, '#f472b6'],
        [1, '#fb923c'],
      ],
      { x2: 1, y2: 0 },
    ) +
    `<filter id="soften" x="-10%" y="-10%" width="120%" height="120%"><feGaussianBlur stdDeviation="10"/></filter>` +
    shadowFilter('card', { dy: 12, blur: 16, color: '#1e293b', opacity: 0.25 }) +
    shadowFilter('small', { dy: 2, blur: 3, color: '#1e293b', opacity: 0.12 }) +
    noiseFilter('dither', { freq: '0.9', seed: 12 }) +
    linear(
      'bar',
      [
        [0, '#60a5fa'],
        [1, '#2563eb'],
      ],
      { x2: 1, y2: 0 },
    );
  return svg(
    defs,
    rect(0, 0, W, H, { fill: 'url(#wall)' }) +
      group(
        { filter: 'url(#soften)' },
        path('M-20 220C120 140 260 260 420 180C520 130 600 150 660 120V380H-20Z', { fill: 'url(#waveA)', opacity: 0.8 }) +
          path('M-20 280C140 220 300 300 460 240C560 204 620 230 660 210V380H-20Z', { fill: 'url(#waveB)', opacity: 0.75 }) +
          path('M-20 90C100 40 200 120 330 70C440 30 560 60 660 20V-20H-20Z', { fill: 'url(#waveC)', opacity: 0.45 }),
      ) +
      noise('dither', 0.1, 'soft-light') +
      // Menu bar.
      rect(0, 0, W, 18, { fill: '#ffffff', opacity: 0.55 }) +
      text(14, 13, '●   Skyline    File    Edit    View    Window', { ...sans, 'font-size': 10, fill: '#1f2937', style: 'white-space:pre' }) +
      text(626, 13, '100%    Tue 9:41', { ...sans, 'text-anchor': 'end', 'font-size': 10, fill: '#1f2937', style: 'white-space:pre' }) +
      // The window.
      group({ filter: 'url(#card)' }, rect(40, 30, 560, 266, { rx: 14, fill: '#f8fafc' })) +
      path('M40 44A14 14 0 0 1 54 30H586A14 14 0 0 1 600 44V62H40Z', { fill: '#e9edf3' }) +
      circle(62, 46, 6, { fill: '#ff5f57' }) +
      circle(82, 46, 6, { fill: '#febc2e' }) +
      circle(102, 46, 6, { fill: '#28c840' }) +
      text(320, 51, 'Skyline — Game', { ...sans, 'text-anchor': 'middle', 'font-size': 12, fill: '#4b5563' }) +
      path('M40 62H600', { stroke: '#dde3ea' }) +
      text(72, 104, 'Skyline', { ...sans, 'font-size': 32, 'font-weight': 700, fill: '#111827' }) +
      text(74, 126, 'Ready when you are.', { ...sans, 'font-size': 13, fill: '#6b7280' }) +
      button(144, 'Play', true) +
      button(192, 'Store', false) +
      button(240, 'Settings', false) +
      // Side card: balance, progress, a switch and the slots.
      group({ filter: 'url(#small)' }, rect(322, 82, 252, 196, { rx: 12, fill: '#fff' })) +
      text(342, 112, 'Balance', { ...sans, 'font-size': 12, fill: '#6b7280' }) +
      at(470, 108, 0.62, coin({ face: '#fbbf24', rim: '#f59e0b', mark: '#b45309', stroke: 'none' })) +
      text(554, 114, '1,250', { ...sans, 'text-anchor': 'end', 'font-size': 18, 'font-weight': 700, fill: '#111827' }) +
      text(342, 144, 'Health', { ...sans, 'font-size': 12, fill: '#6b7280' }) +
      text(554, 144, '82%', { ...sans, 'text-anchor': 'end', 'font-size': 12, fill: '#111827' }) +
      rect(342, 152, 212, 8, { rx: 4, fill: '#e5e7eb' }) +
      rect(342, 152, 174, 8, { rx: 4, fill: 'url(#bar)' }) +
      text(342, 190, 'Sound', { ...sans, 'font-size': 12, fill: '#6b7280' }) +
      rect(514, 176, 40, 22, { rx: 11, fill: blue }) +
      circle(543, 187, 9, { fill: '#fff' }) +
      rect(342, 208, 56, 56, { rx: 12, fill: '#eff6ff', stroke: blue, 'stroke-width': 2 }) +
      at(370, 236, 0.9, shield({ face: blue, trim: '#fff', stroke: 'none' })) +
      rect(420, 208, 56, 56, { rx: 12, fill: '#f3f4f6' }) +
      at(448, 237, 0.8, gem({ fill: '#a78bfa', light: '#ede9fe', dark: '#7c3aed', stroke: 'none' })) +
      rect(498, 208, 56, 56, { rx: 12, fill: '#f3f4f6' }) +
      text(526, 243, '+', { ...sans, 'text-anchor': 'middle', 'font-size': 22, fill: '#9ca3af' }) +
      // The dock.
      rect(164, 304, 324, 52, { rx: 16, fill: '#ffffff', opacity: 0.45, stroke: '#ffffff', 'stroke-opacity': 0.7 }) +
      dockIcons.map(([x, top, bottom, glyph]) => app(x, top, bottom, glyph)).join('') +
      circle(194, 352, 1.8, { fill: '#1f2937' }),
  );
}

function mystery() {
  const gold = '#d9c27a';
  const serif = { 'font-family': 'P052' };
  const flourish = (x, y, s) =>
    path(`M${x} ${y}c${8 * s} -10 ${20 * s} -10 ${26 * s} 0c${-6 * s} 6 ${-14 * s} 4 ${-12 * s} -2`, { fill: 'none', stroke: gold, 'stroke-width': 1.5 });
  const button = (y, label, on) =>
    rect(40, y, 230, 44, { fill: on ? '#3b2a63' : '#1a1433', stroke: gold, 'stroke-width': on ? 2 : 1 }) +
    rect(45, y + 5, 220, 34, { fill: 'none', stroke: gold, 'stroke-width': 0.6, opacity: 0.7 }) +
    text(155, y + 29, label, { ...serif, 'font-style': 'italic', 'text-anchor': 'middle', 'font-size': 20, fill: on ? '#fff3c9' : gold }) +
    (on ? circle(60, y + 22, 4, { fill: gold }) + circle(250, y + 22, 4, { fill: gold }) : '');
  const r = random(5);
  let stars = '';
  for (let i = 0; i < 40; i++)
    stars += circle((r() * W).toFixed(0), (r() * 180).toFixed(0), (r() * 1.3 + 0.3).toFixed(1), { fill: '#fff', opacity: (0.3 + r() * 0.6).toFixed(2) });
  const defs =
    linear('night', [
      [0, '#0e0b1f'],
      [1, '#2a1d4a'],
    ]) +
    radial('moon', [
      [0, '#fff7da'],
      [0.6, '#e9d9a0'],
      [1, '#e9d9a0', 0],
    ]) +
    radial('lamp', [
      [0, '#ffcc66', 0.55],
      [1, '#ffcc66', 0],
    ]) +
    `<filter id="fog" x="0" y="0" width="100%" height="100%"><feTurbulence type="fractalNoise" baseFrequency="0.008 0.03" numOctaves="4" seed="14"/><feColorMatrix type="matrix" values="0 0 0 0 0.8  0 0 0 0 0.75  0 0 0 0 0.95  0 0 0 1.4 -0.45"/></filter>` +
    glowFilter('soft', 3, 1);
  return svg(
    defs,
    rect(0, 0, W, H, { fill: 'url(#night)' }) +
      stars +
      circle(590, 112, 52, { fill: 'url(#moon)' }) +
      circle(580, 106, 28, { fill: '#fff4cc' }) +
      circle(595, 100, 25, { fill: '#1a1433', opacity: 0.9 }) +
      // A manor on the hill, one window lit.
      path('M330 250L380 210V180H392V200L430 170L470 200V150L500 120L530 150V250Z', { fill: '#07050f' }) +
      rect(446, 206, 12, 16, { fill: '#ffcc66' }) +
      circle(452, 214, 30, { fill: 'url(#lamp)' }) +
      path('M300 260C380 240 480 250 640 230V360H300Z', { fill: '#07050f' }) +
      path('M560 250V190M560 196L548 184M560 210L576 196', { stroke: '#07050f', 'stroke-width': 5, 'stroke-linecap': 'round' }) +
      rect(0, 0, W, H, { filter: 'url(#fog)', opacity: 0.55 }) +
      group({ filter: 'url(#soft)' }, text(40, 76, 'The Hollow Key', { ...serif, 'font-style': 'italic', 'font-size': 46, fill: gold })) +
      flourish(42, 98, 1) +
      path('M72 94H240', { stroke: gold, 'stroke-width': 1 }) +
      flourish(270, 98, -1) +
      button(120, 'Investigate', true) +
      button(176, 'Case Files', false) +
      button(232, 'Parlour', false) +
      text(40, 316, 'Sanity', { ...serif, 'font-style': 'italic', 'font-size': 15, fill: gold }) +
      rect(96, 304, 160, 12, { fill: '#1a1433', stroke: gold, 'stroke-width': 1 }) +
      rect(99, 307, 96, 6, { fill: '#8c5bd6' }) +
      rect(480, 20, 124, 32, { fill: '#1a1433', stroke: gold, 'stroke-width': 1 }) +
      text(592, 42, '◆ 7 clues', { ...serif, 'text-anchor': 'end', 'font-size': 18, fill: gold }) +
      rect(520, 270, 72, 72, { fill: '#1a1433', stroke: gold, 'stroke-width': 1.5, transform: 'rotate(45 556 306)' }) +
      at(556, 306, 1, key({ metal: gold, stroke: '#07050f', sw: 1.6 }), -40),
  );
}

function mythicInk() {
  const ink = '#1c1c1c';
  const red = '#8c1c13';
  // A brush stroke: a round, loaded head on the left that thins to a dry tail on the right.
  const stroke = (x, y, w, h, seed, fill = ink) =>
    path(
      `M${x + h / 2} ${y}C${x + w * 0.4} ${y - 3} ${x + w * 0.8} ${y + 3} ${x + w} ${y + h * 0.42}` +
        `C${x + w * 0.82} ${y + h * 0.7} ${x + w * 0.4} ${y + h + 3} ${x + h / 2} ${y + h}A${h / 2} ${h / 2} 0 0 1 ${x + h / 2} ${y}Z`,
      { fill, filter: `url(#brush${seed})` },
    );
  const button = (y, label, on, seed) =>
    stroke(30, y, on ? 260 : 230, 44, seed, on ? ink : '#3a3a3a') +
    text(150, y + 30, label, { 'font-family': 'C059', 'font-weight': 700, 'text-anchor': 'middle', 'font-size': 22, fill: '#f2ead8', 'letter-spacing': 3 });
  const defs =
    radial(
      'paper',
      [
        [0, '#f7f0df'],
        [1, '#e4d7ba'],
      ],
      { r: 0.8 },
    ) +
    noiseFilter('fibre', { freq: '0.04 0.6', octaves: 3, seed: 21 }) +
    noiseFilter('speck', { freq: '0.9', octaves: 1, seed: 22 }) +
    brushFilter('brush1', { seed: 1 }) +
    brushFilter('brush2', { seed: 3 }) +
    brushFilter('brush3', { seed: 5 }) +
    brushFilter('brush4', { seed: 7, scale: 14 }) +
    roughFilter('bleed', { scale: 5, freq: '0.08' }) +
    `<filter id="wash" x="-10%" y="-10%" width="120%" height="120%"><feTurbulence type="fractalNoise" baseFrequency="0.03" numOctaves="3" seed="9" result="t"/><feDisplacementMap in="SourceGraphic" in2="t" scale="10" xChannelSelector="R" yChannelSelector="G"/><feGaussianBlur stdDeviation="1.5"/></filter>` +
    linear('farPeak', [
      [0, '#4a463f', 0.75],
      [0.6, '#8a8478', 0.35],
      [1, '#e4d7ba', 0],
    ]) +
    linear('nearPeak', [
      [0, '#1c1c1c', 0.9],
      [0.5, '#3a3632', 0.55],
      [1, '#e4d7ba', 0],
    ]);
  return svg(
    defs,
    rect(0, 0, W, H, { fill: 'url(#paper)' }) +
      noise('fibre', 0.18) +
      // Ink-wash mountains.
      path('M290 250C330 200 360 150 384 118C400 140 410 170 432 186C452 150 466 110 482 86C506 130 530 176 566 196C590 170 612 150 640 140V360H290Z', {
        fill: 'url(#farPeak)',
        filter: 'url(#wash)',
      }) +
      path('M330 300C370 260 400 210 424 178C440 200 452 226 470 238C494 200 514 168 540 150C566 196 600 236 640 256V360H330Z', {
        fill: 'url(#nearPeak)',
        filter: 'url(#wash)',
      }) +
      circle(590, 120, 26, { fill: red, opacity: 0.85, filter: 'url(#bleed)' }) +
      // An ensō for the item slot.
      group({ filter: 'url(#brush4)' }, path('M548 250A44 44 0 1 1 520 226', { fill: 'none', stroke: ink, 'stroke-width': 11, 'stroke-linecap': 'round' })) +
      at(510, 266, 1.05, sword({ blade: '#f2ead8', edge: ink, guard: red, grip: ink, stroke: ink }), 0) +
      group(
        { filter: 'url(#bleed)' },
        text(36, 82, 'INKBLADE', { 'font-family': 'C059', 'font-weight': 700, 'font-size': 54, fill: ink, 'letter-spacing': 2 }),
      ) +
      group(
        { filter: 'url(#bleed)' },
        rect(386, 38, 40, 48, { fill: red }) +
          path('M396 48H416M406 48V58M394 62H418M400 62L396 78M412 62V78H418M402 70H410', {
            fill: 'none',
            stroke: '#f2ead8',
            'stroke-width': 3.2,
            'stroke-linecap': 'square',
          }),
      ) +
      text(40, 110, 'Chapter of the Nine Peaks', { 'font-family': 'C059', 'font-style': 'italic', 'font-size': 16, fill: '#4a453d' }) +
      button(134, 'BEGIN', true, 1) +
      button(192, 'SCROLLS', false, 2) +
      button(250, 'SHRINE', false, 3) +
      text(440, 44, 'Qi', { 'font-family': 'C059', 'font-style': 'italic', 'font-size': 18, fill: ink }) +
      stroke(466, 30, 136, 18, 4, red) +
      text(390, 320, '⚬ 88 jade', { 'font-family': 'C059', 'font-size': 16, fill: ink }) +
      noise('speck', 0.06),
  );
}

function papercraft() {
  const terra = '#e07a5f';
  const navy = '#3d405b';
  const sage = '#81b29a';
  const sand = '#f2cc8f';
  const bookman = { 'font-family': 'URW Bookman', 'font-weight': 700 };
  const letters = 'PAPERVALE'.split('');
  const colors = [terra, sand, sage, '#f4f1de', terra, sand, sage, '#f4f1de', terra];
  const title = letters
    .map((ch, i) => {
      const x = 40 + i * 36;
      const rot = [-6, 4, -3, 5, -4, 3, -5, 4, -2][i];
      return group(
        { transform: `rotate(${rot} ${x + 16} 60)`, filter: 'url(#lift)' },
        rect(x, 34, 32, 44, { rx: 3, fill: colors[i] }) + text(x + 16, 68, ch, { ...bookman, 'text-anchor': 'middle', 'font-size': 30, fill: navy }),
      );
    })
    .join('');
  const button = (y, label, on, rot) =>
    group(
      { transform: `rotate(${rot} 150 ${y + 22})`, filter: 'url(#lift)' },
      path(`M40 ${y}H250L270 ${y + 22}L250 ${y + 44}H40Z`, { fill: on ? terra : '#f4f1de' }) +
        circle(252, y + 22, 5, { fill: '#e8dcc4', stroke: navy, 'stroke-width': 1.5 }) +
        path(`M48 ${y + 6}H242`, { stroke: on ? '#fff' : navy, 'stroke-width': 1.2, 'stroke-dasharray': '5 4', opacity: 0.6 }) +
        text(140, y + 30, label, { ...bookman, 'text-anchor': 'middle', 'font-size': 20, fill: on ? '#fff' : navy }),
    );
  const defs =
    shadowFilter('lift', { dx: 2, dy: 5, blur: 3.5, color: '#3d2b1f', opacity: 0.35 }) +
    shadowFilter('deep', { dx: 0, dy: 7, blur: 6, color: '#3d2b1f', opacity: 0.3 }) +
    noiseFilter('pulp', { freq: '0.7', octaves: 3, seed: 31 }) +
    roughFilter('cut', { scale: 3, freq: '0.05', seed: 2 });
  return svg(
    defs,
    rect(0, 0, W, H, { fill: '#f7efe2' }) +
      circle(598, 104, 30, { fill: sand, filter: 'url(#lift)' }) +
      group({ filter: 'url(#lift)' }, path('M300 128C300 116 314 110 324 116C328 102 350 100 356 114C368 108 382 116 378 128Z', { fill: '#fffaf0' })) +
      group(
        { filter: 'url(#cut)' },
        path('M260 210C320 150 380 170 430 130C480 96 560 120 640 90V360H260Z', { fill: sage, filter: 'url(#deep)' }) +
          path('M200 270C300 220 380 250 460 210C540 176 600 200 640 190V360H200Z', { fill: '#5f9c80', filter: 'url(#deep)' }) +
          path('M0 320C120 290 260 320 400 292C500 272 580 290 640 282V360H0Z', { fill: navy, filter: 'url(#deep)' }),
      ) +
      // Paper trees.
      [
        [360, 200],
        [400, 186],
        [590, 150],
      ]
        .map(([x, y]) => path(`M${x} ${y}l18 42h-36z`, { fill: '#3f7d62', filter: 'url(#lift)' }) + rect(x - 3, y + 42, 6, 10, { fill: '#8d5b3a' }))
        .join('') +
      title +
      button(108, 'Play', true, -2) +
      button(166, 'Crafts', false, 1.5) +
      button(224, 'Options', false, -1) +
      // Health as a paper strip with stitches.
      group(
        { filter: 'url(#lift)', transform: 'rotate(2 500 40)' },
        rect(392, 24, 210, 30, { fill: '#f4f1de' }) +
          rect(398, 30, 138, 18, { fill: terra }) +
          path('M398 39H596', { stroke: navy, 'stroke-width': 1.4, 'stroke-dasharray': '6 4', opacity: 0.6 }),
      ) +
      at(410, 39, 0.55, path(heartPath(), { fill: '#fff' })) +
      group(
        { filter: 'url(#lift)' },
        circle(430, 90, 16, { fill: sand }) + circle(430, 90, 11, { fill: 'none', stroke: navy, 'stroke-width': 1.2, 'stroke-dasharray': '3 3' }),
      ) +
      text(454, 98, '× 36', { ...bookman, 'font-size': 20, fill: navy }) +
      // The item slot is a paper pocket.
      group(
        { filter: 'url(#deep)', transform: 'rotate(-3 540 260)' },
        rect(488, 212, 104, 100, { rx: 6, fill: '#f4f1de' }) +
          at(540, 252, 1.25, potion({ glass: '#fff', liquid: terra, cork: '#8d5b3a', stroke: navy, sw: 1.6 })) +
          path('M488 268H592V306A6 6 0 0 1 586 312H494A6 6 0 0 1 488 306Z', { fill: sand }) +
          path('M494 274H586', { stroke: navy, 'stroke-width': 1.2, 'stroke-dasharray': '5 4', opacity: 0.6 }),
      ) +
      noise('pulp', 0.16),
  );
}

function pixelCozy() {
  // Drawn on a 160 x 90 grid, four screen pixels a cell.
  const night = '#2d1b3d';
  const gold = '#ffcc66';
  const mint = '#7ad9a0';
  const dark = '#1a0f24';
  const cream = '#fff1d6';
  const r = random(3);
  const cell = (x, y, fill) => `<rect x="${x}" y="${y}" width="1" height="1" fill="${fill}"/>`;
  // The sky: a gradient of five colours in ordered (Bayer) dither.
  const bands = [night, '#35204a', '#402a57', '#4d3363', '#5d3d6e', '#704a7a'];
  const bayer = [0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5];
  let sky = rect(0, 0, 160, 90, { fill: night });
  for (let y = 0; y < 64; y++) {
    const t = (y / 64) * (bands.length - 1);
    const i = Math.floor(t);
    const f = t - i;
    for (let x = 0; x < 160; x++) {
      const c = f * 16 > bayer[(y % 4) * 4 + (x % 4)] ? bands[i + 1] : bands[i];
      if (c !== night) sky += cell(x, y, c);
    }
  }
  for (let i = 0; i < 46; i++) {
    const x = Math.floor(r() * 160);
    const y = Math.floor(r() * 44);
    const c = r() > 0.7 ? gold : cream;
    sky += cell(x, y, c);
    if (r() > 0.8) sky += cell(x - 1, y, '#8a6bb0') + cell(x + 1, y, '#8a6bb0') + cell(x, y - 1, '#8a6bb0') + cell(x, y + 1, '#8a6bb0');
  }
  const cloud = (x, y) => sprite(x, y, ['...cccc.....', '.cccccccc...', 'cccccccccccc', '.dddddddddd.'], { c: '#7a5a8e', d: '#664a7c' });
  sky += cloud(70, 10) + cloud(20, 30) + cloud(96, 26);
  sky += sprite(132, 6, ['..ccc.', '.cccc.', 'cccc..', 'cccc..', '.cccc.', '..ccc.'], { c: cream });
  // Two hills of grass, every cell one of a few greens, with flowers on the near one.
  const greensFar = ['#3f6b4f', '#3f6b4f', '#3f6b4f', '#36604a', '#487657'];
  const greensNear = ['#4f8a5f', '#4f8a5f', '#4f8a5f', '#5e9a69', '#447c55', '#6aa872'];
  let hills = '';
  for (let x = 0; x < 160; x++) {
    const h1 = Math.round(56 + 4 * Math.sin(x / 9) + 2 * Math.sin(x / 4));
    const h2 = Math.round(68 + 3 * Math.sin(x / 7 + 2));
    hills += rect(x, h1, 1, h2 - h1, { fill: greensFar[0] }) + rect(x, h2, 1, 90 - h2, { fill: greensNear[0] });
    hills += cell(x, h1, '#5e8a5a') + cell(x, h2, '#7ab97a');
    for (let y = h1 + 2; y < h2; y += 1) if (r() > 0.93) hills += cell(x, y, greensFar[4]) + cell(x, y + 1, greensFar[3]);
    for (let y = h2 + 2; y < 90; y++) {
      const v = r();
      if (v > 0.985) hills += cell(x, y, v > 0.993 ? '#ff8fa8' : gold) + cell(x, y + 1, '#2f5a3f');
      else if (v > 0.88) hills += cell(x, y, greensNear[5]) + cell(x, y + 1, greensNear[4]);
      else if (v < 0.04) hills += cell(x, y, greensNear[3]);
    }
  }
  // A stone path from the door, a fence, and fireflies.
  for (let y = 57; y < 90; y++) {
    const w = 2 + Math.floor((y - 57) / 6);
    const x0 = 127 - Math.floor((y - 57) / 3);
    for (let x = x0; x < x0 + w; x++) hills += cell(x, y, (x + y) % 3 === 0 ? '#a08a78' : '#c9b8a0');
  }
  let fence = '';
  for (let x = 90; x < 116; x += 4) fence += rect(x, 58, 1, 6, { fill: '#c9a27a' });
  fence += rect(89, 59, 28, 1, { fill: '#e0c094' }) + rect(89, 62, 28, 1, { fill: '#a07a58' });
  // A villager with a lantern by the fence, and a pumpkin patch.
  const villager = sprite(104, 62, ['..hhhh..', '.hhhhhh.', 'hhhhhhhh', '..ffff..', '..fefe..', '..ffff.l', '.bbbbbbL', 'fbbbbbb.', '.bbbbbb.', '.pp..pp.'], {
    h: '#b5485a',
    f: '#f2c9a0',
    e: dark,
    b: '#3d6fb5',
    p: '#4a2d63',
    l: '#6b3f2a',
    L: gold,
  });
  const pumpkin = (x, y) => sprite(x, y, ['..s..', '.ooo.', 'ooOoo', 'ooOoo', '.ooo.'], { s: '#3f7d3f', o: '#e8823a', O: '#c45f22' });
  const patch = pumpkin(76, 78) + pumpkin(84, 81) + pumpkin(92, 77) + pumpkin(100, 82);
  let flies = '';
  for (let i = 0; i < 9; i++) {
    const x = 62 + Math.floor(r() * 90);
    const y = 40 + Math.floor(r() * 30);
    flies += cell(x, y, '#fff7a0') + cell(x - 1, y, '#b39a4a') + cell(x + 1, y, '#b39a4a') + cell(x, y - 1, '#b39a4a') + cell(x, y + 1, '#b39a4a');
  }
  const house =
    sprite(
      114,
      40,
      [
        '..............cc......',
        '.......rrrr...cc......',
        '......rrrrrr..cc......',
        '.....rrrRrrrr.cc......',
        '....rrrRrrrrrrrr......',
        '...rrrRrrrrrRrrrr.....',
        '..rrrRrrrrrRrrrrrr....',
        '.rrrrrrrrrrrrrrrrrr...',
        'kkkkkkkkkkkkkkkkkkkk..',
        '.wwwwwwwwwwwwwwwwww...',
        '.wWyyWwwwwwwwwWyyWw...',
        '.wWyyWwwwddwwwWyyWw...',
        '.wwwwwwwwddwwwwwwww...',
        '.wwwwwwwwddwwwwwwww...',
        '.wwwwwwwwdDwwwwwwww...',
        '.sssssssssssssssssss..',
      ],
      { r: '#b5485a', R: '#c9606e', k: '#6e2a3a', c: '#8a5a4a', w: '#e8c9a0', W: '#6b3f2a', y: gold, d: '#6b3f2a', D: gold, s: '#8a7a6a' },
    ) + sprite(127, 32, ['..ee', '.ee.', 'ee..', '.ee.'], { e: '#9a86ad' });
  const tree = (x, y) =>
    sprite(
      x,
      y,
      [
        '...gggg...',
        '..ggGggg..',
        '.gggGGggg.',
        'ggggGggggg',
        'gGgggggGgg',
        'ggGgggggGg',
        '.ggggggggd',
        '..ddgggdd.',
        '....tt....',
        '....tt....',
        '...tttt...',
      ],
      { g: '#2f5a3f', G: '#4f8a5f', d: '#24452f', t: '#6b3f2a' },
    );
  let forest = '';
  for (let x = -4; x < 160; x += 7) {
    const y = Math.round(50 + 4 * Math.sin(x / 9) + 2 * Math.sin(x / 4)) - 5;
    forest += sprite(x, y, ['..gg..', '.gggg.', 'gggggg', 'gggggg'], { g: x % 14 === 3 ? '#2a4a3a' : '#31503f' });
  }
  // A chunky frame: dark outline, light bevel, cut corners.
  const frame = (x, y, w, h, fill) =>
    rect(x + 1, y, w - 2, h, { fill: dark }) +
    rect(x, y + 1, w, h - 2, { fill: dark }) +
    rect(x + 1, y + 1, w - 2, h - 2, { fill: cream }) +
    rect(x + 2, y + 2, w - 4, h - 4, { fill }) +
    rect(x + 2, y + 2, w - 4, 1, { fill: '#ffffff40' }) +
    rect(x + 2, y + h - 3, w - 4, 1, { fill: '#00000040' }) +
    rect(x, y + 1, 1, 1, { fill: dark }) +
    rect(x + w - 1, y + h - 2, 1, 1, { fill: dark });
  const button = (y, label, on) =>
    frame(10, y, 50, 13, on ? gold : '#8a6bb0') +
    pixelText(10 + Math.round((50 - pixelTextWidth(label)) / 2), y + 3, label, { fill: on ? dark : cream }) +
    (on
      ? sprite(
          4,
          y + 3,
          ['x...', 'xx..', 'xxx.', 'xx..', 'x...'].map((s) => s.replace(/x/g, 'c')),
          { c: gold },
        )
      : '');
  const heart = (x, full) => sprite(x, 5, ['.hh.hh.', 'hhhhhhh', 'hhhhhhh', '.hhhhh.', '..hhh..', '...h...'], { h: full ? '#ff5d73' : '#5a3b6b' });
  const coinSprite = sprite(110, 15, ['.ccc.', 'cCccc', 'cCccc', 'ccccc', '.ccc.'], { c: gold, C: cream });
  const apple = sprite(141, 71, ['...l..', '..l...', '.rrrr.', 'rrwrrr', 'rwrrrr', 'rrrrrr', '.rrrr.'], { r: '#e0475a', w: cream, l: mint });
  const title = 'COZY GROVE';
  return svg(
    '',
    sky +
      forest +
      hills +
      tree(96, 46) +
      tree(146, 48) +
      tree(78, 52) +
      fence +
      house +
      villager +
      patch +
      flies +
      frame(6, 4, 78, 22, '#4a2d63') +
      pixelText(10, 8, title, { s: 1, fill: dark }) +
      pixelText(9, 7, title, { s: 1, fill: gold }) +
      pixelText(11, 17, 'VILLAGE', { fill: mint }) +
      button(32, 'PLAY', true) +
      button(48, 'SHOP', false) +
      button(64, 'QUIT', false) +
      frame(96, 2, 60, 22, '#4a2d63') +
      [0, 1, 2, 3].map((i) => heart(100 + i * 9, i < 3)).join('') +
      coinSprite +
      pixelText(118, 15, '128', { fill: cream }) +
      frame(136, 66, 16, 16, '#4a2d63') +
      apple +
      frame(118, 66, 16, 16, '#4a2d63') +
      sprite(122, 70, ['..b..', '.bbb.', 'bbbbb', '.bbb.', '..b..'], { b: mint }),
    { width: 160, height: 90, crisp: true },
  );
}

function punk() {
  const pink = '#ff2fa0';
  const acid = '#d7ff3a';
  const fonts = ['Nimbus Sans', 'C059', 'DejaVu Sans Mono', 'URW Gothic', 'P052', 'Nimbus Sans Narrow'];
  const word = 'RIOT RUN';
  const ransom = word
    .split('')
    .map((ch, i) => {
      if (ch === ' ') return '';
      const x = 32 + i * 41 - (i > 4 ? 20 : 0);
      const rot = [-8, 6, -4, 9, 0, -7, 5, -3][i];
      const bg = [acid, '#fff', pink, '#111', acid, '#fff', pink, '#f4f4f4'][i];
      const fg = bg === '#111' ? acid : bg === pink ? '#fff' : '#111';
      return group(
        { transform: `rotate(${rot} ${x + 20} 58)` },
        rect(x, 26, 40, 52, { fill: bg, stroke: '#111', 'stroke-width': 2 }) +
          text(x + 20, 68, ch, { 'text-anchor': 'middle', 'font-family': fonts[i % fonts.length], 'font-weight': 700, 'font-size': 38, fill: fg }),
      );
    })
    .join('');
  const tape = (x, y, rot) => rect(x, y, 46, 16, { fill: '#e8e2c8', opacity: 0.85, transform: `rotate(${rot} ${x + 23} ${y + 8})` });
  const button = (y, label, on, rot) =>
    group(
      { transform: `rotate(${rot} 150 ${y + 22})` },
      path(`M40 ${y + 3}L272 ${y}L268 ${y + 44}L44 ${y + 47}Z`, { fill: on ? pink : '#f4f4f4', stroke: '#111', 'stroke-width': 3 }) +
        text(154, y + 33, label, {
          'text-anchor': 'middle',
          'font-family': 'Nimbus Sans',
          'font-weight': 700,
          'font-size': 26,
          fill: on ? '#fff' : '#111',
          'letter-spacing': 1,
        }) +
        tape(22, y - 4, -20),
    ) + (on ? path(`M282 ${y + 8}l18 14l-18 14`, { fill: 'none', stroke: acid, 'stroke-width': 5 }) : '');
  const r = random(9);
  let splat = '';
  for (let i = 0; i < 26; i++) splat += circle((420 + r() * 200).toFixed(0), (150 + r() * 120).toFixed(0), (1 + r() * 5).toFixed(1), { fill: acid });
  const defs =
    noiseFilter('xerox', { freq: '0.6', octaves: 3, seed: 41 }) +
    '<pattern id="dots" width="9" height="9" patternUnits="userSpaceOnUse"><circle cx="4.5" cy="4.5" r="2.2" fill="#ff2fa0"/></pattern>' +
    roughFilter('torn', { scale: 10, freq: '0.09', seed: 6 }) +
    `<filter id="spray"><feGaussianBlur stdDeviation="1.4"/></filter>`;
  return svg(
    defs,
    rect(0, 0, W, H, { fill: '#0a0a0a' }) +
      noise('xerox', 0.35, 'screen') +
      path('M330 100L640 70V360H300Z', { fill: 'url(#dots)', opacity: 0.55, filter: 'url(#torn)' }) +
      path('M360 120L610 104L620 320L380 332Z', { fill: '#f4f4f4', filter: 'url(#torn)', transform: 'rotate(3 490 220)' }) +
      group(
        { filter: 'url(#spray)' },
        path('M400 300C440 200 520 260 560 150', { fill: 'none', stroke: '#111', 'stroke-width': 14, 'stroke-linecap': 'round' }) +
          path('M430 190L590 290M590 190L430 290', { stroke: pink, 'stroke-width': 12, 'stroke-linecap': 'round' }),
      ) +
      splat +
      ransom +
      button(112, 'PLAY LOUD', true, -2) +
      button(172, 'MERCH', false, 2) +
      button(232, 'NOISE', false, -1.5) +
      // Health: a scrawled bar, crossed out.
      text(382, 40, 'HP', { 'font-family': 'DejaVu Sans Mono', 'font-weight': 700, 'font-size': 20, fill: acid }) +
      path('M416 26L606 22L604 46L418 50Z', { fill: 'none', stroke: '#fff', 'stroke-width': 3 }) +
      path('M420 30L548 28L546 44L422 46Z', { fill: acid }) +
      path('M556 26L596 46M596 26L556 46', { stroke: pink, 'stroke-width': 4 }) +
      text(606, 82, '$ 666', {
        'text-anchor': 'end',
        'font-family': 'C059',
        'font-weight': 700,
        'font-size': 26,
        fill: '#fff',
        transform: 'rotate(-4 560 80)',
      }) +
      group(
        { transform: 'rotate(6 540 300)' },
        rect(500, 262, 76, 76, { fill: acid, stroke: '#111', 'stroke-width': 4 }) +
          at(
            538,
            300,
            1.1,
            path('M-14-14L14 14M14-14L-14 14', { stroke: '#111', 'stroke-width': 7, 'stroke-linecap': 'round' }) +
              circle(0, 0, 20, { fill: 'none', stroke: '#111', 'stroke-width': 4 }),
          ),
      ) +
      tape(480, 252, 30),
  );
}

function rpg() {
  const gold = '#e5c36b';
  const serif = { 'font-family': 'URW Bookman', 'font-weight': 700 };
  const sans = { 'font-family': 'DejaVu Sans', 'font-weight': 700 };
  const windowBox = (x, y, w, h) =>
    rect(x, y, w, h, { rx: 8, fill: 'url(#win)', stroke: '#f4efe0', 'stroke-width': 3 }) +
    rect(x + 4, y + 4, w - 8, h - 8, { rx: 5, fill: 'none', stroke: '#0b1326', 'stroke-width': 2 }) +
    rect(x - 3, y - 3, w + 6, h + 6, { rx: 10, fill: 'none', stroke: '#0b1326', 'stroke-width': 2 });
  // The menu cursor: a pointing glove.
  const hand = (x, y) =>
    path(`M${x} ${y - 6}h8l4-3h16a3 3 0 0 1 0 6h-10v2h4a3 3 0 0 1 0 6h-4a3 3 0 0 1 0 6h-10l-8-4z`, {
      fill: '#fff',
      stroke: '#0b1326',
      'stroke-width': 1.6,
      'stroke-linejoin': 'round',
    }) + rect(x - 4, y - 7, 5, 15, { rx: 1.5, fill: '#c7d2e8', stroke: '#0b1326', 'stroke-width': 1.4 });
  const defs =
    linear('dusk', [
      [0, '#2c2f6b'],
      [0.6, '#b5577a'],
      [1, '#f0a35e'],
    ]) +
    linear('win', [
      [0, '#3b56b8'],
      [1, '#16245e'],
    ]) +
    linear('goldText', [
      [0, '#fff3c4'],
      [0.5, gold],
      [1, '#9a6d1c'],
    ]) +
    linear('hp', [
      [0, '#7cf08a'],
      [1, '#1f9e3a'],
    ]) +
    linear('mp', [
      [0, '#7fc8ff'],
      [1, '#1f62c9'],
    ]) +
    shadowFilter('drop', { dx: 3, dy: 3, blur: 0, color: '#0b1326', opacity: 1 });
  const r = random(2);
  let stars = '';
  for (let i = 0; i < 30; i++) stars += circle((r() * W).toFixed(0), (r() * 140).toFixed(0), (r() * 1.2 + 0.4).toFixed(1), { fill: '#fff', opacity: 0.7 });
  return svg(
    defs,
    rect(0, 0, W, H, { fill: 'url(#dusk)' }) +
      stars +
      // Castle on a cliff.
      path('M300 360V250L360 230L420 246L470 210L560 236L640 220V360Z', { fill: '#2a1f3d' }) +
      path('M430 210V130H444V116H458V130H466V150H490V100L505 78L520 100V150H540V130H554V116H568V130H574V220Z', { fill: '#1b1430' }) +
      rect(500, 112, 8, 12, { fill: '#ffd36b' }) +
      rect(446, 150, 6, 10, { fill: '#ffd36b' }) +
      group(
        { filter: 'url(#drop)' },
        text(40, 72, 'Crystal Saga', { ...serif, 'font-size': 46, fill: 'url(#goldText)', stroke: '#5a3a0a', 'stroke-width': 1.5 }),
      ) +
      text(44, 96, 'CHAPTER II · THE SUNKEN CROWN', { ...sans, 'font-size': 11, fill: '#fff3c4', 'letter-spacing': 2 }) +
      windowBox(40, 118, 220, 150) +
      hand(52, 152) +
      text(92, 158, 'New Game', { ...sans, 'font-size': 20, fill: '#fff' }) +
      text(92, 200, 'Continue', { ...sans, 'font-size': 20, fill: '#fff' }) +
      text(92, 242, 'Config', { ...sans, 'font-size': 20, fill: '#fff' }) +
      windowBox(376, 24, 236, 94) +
      text(392, 54, 'ARIN', { ...sans, 'font-size': 15, fill: '#fff' }) +
      text(470, 54, 'Lv 12', { ...sans, 'font-size': 13, fill: gold }) +
      text(392, 78, 'HP', { ...sans, 'font-size': 12, fill: '#7cf08a' }) +
      rect(420, 68, 140, 10, { rx: 3, fill: '#0b1326' }) +
      rect(421, 69, 110, 8, { rx: 2, fill: 'url(#hp)' }) +
      text(596, 78, '284', { ...sans, 'text-anchor': 'end', 'font-size': 12, fill: '#fff' }) +
      text(392, 100, 'MP', { ...sans, 'font-size': 12, fill: '#7fc8ff' }) +
      rect(420, 90, 140, 10, { rx: 3, fill: '#0b1326' }) +
      rect(421, 91, 64, 8, { rx: 2, fill: 'url(#mp)' }) +
      text(596, 100, '96', { ...sans, 'text-anchor': 'end', 'font-size': 12, fill: '#fff' }) +
      windowBox(376, 270, 236, 62) +
      at(400, 301, 0.6, coin({ face: gold, rim: '#9a6d1c', mark: '#6b4a10', stroke: '#0b1326' })) +
      text(418, 307, '12,480 G', { ...sans, 'font-size': 17, fill: '#fff' }) +
      rect(548, 280, 50, 42, { rx: 4, fill: '#0b1326', stroke: gold, 'stroke-width': 1.5 }) +
      at(573, 301, 0.85, sword({ blade: '#e6ecf5', edge: '#8a9bb5', guard: gold, grip: '#6b3f1f', stroke: '#0b1326', sw: 2 })),
  );
}

function sports() {
  const orange = '#ff5a1f';
  const narrow = { 'font-family': 'Nimbus Sans Narrow', 'font-weight': 700, 'font-style': 'oblique' };
  let stripes = '';
  for (let i = 0; i < 9; i++) stripes += path(`M${-200 + i * 120} 360L${40 + i * 120} 150H${100 + i * 120}L${-140 + i * 120} 360Z`, { fill: '#0f4a37' });
  const button = (y, label, on) =>
    path(`M56 ${y}H292L276 ${y + 44}H40Z`, { fill: on ? orange : '#f5f5f5' }) +
    path(`M40 ${y + 44}L56 ${y}`, { stroke: on ? '#fff' : orange, 'stroke-width': 6 }) +
    text(166, y + 32, label, { ...narrow, 'text-anchor': 'middle', 'font-size': 26, fill: on ? '#fff' : '#0b3d2e', 'letter-spacing': 1 });
  let stamina = '';
  for (let i = 0; i < 8; i++) stamina += path(`M${404 + i * 24} 82h18l8 10-8 10h-18l8-10z`, { fill: i < 6 ? orange : '#1d5a45' });
  const defs =
    linear('pitch', [
      [0, '#13553f'],
      [1, '#0b3d2e'],
    ]) +
    linear('board', [
      [0, '#1b1b1b'],
      [1, '#000'],
    ]) +
    radial('flood', [
      [0, '#fff', 0.5],
      [1, '#fff', 0],
    ]) +
    noiseFilter('turf', { freq: '0.9 0.3', octaves: 2, seed: 51 });
  return svg(
    defs,
    rect(0, 0, W, H, { fill: '#08261d' }) +
      // Stands and floodlights.
      rect(0, 0, W, 150, { fill: '#0a1f19' }) +
      [80, 560].map((x) => circle(x, 20, 70, { fill: 'url(#flood)' }) + rect(x - 18, 10, 36, 14, { fill: '#fff' })).join('') +
      Array.from({ length: 6 }, (_, i) => rect(0, 60 + i * 14, W, 6, { fill: '#12332a' })).join('') +
      path('M0 150H640V360H0Z', { fill: 'url(#pitch)' }) +
      stripes +
      noise('turf', 0.12, 'overlay') +
      path('M340 360L420 200H640', { fill: 'none', stroke: '#f5f5f5', 'stroke-width': 4, opacity: 0.8 }) +
      tag('ellipse', { cx: 560, cy: 280, rx: 70, ry: 28, fill: 'none', stroke: '#f5f5f5', 'stroke-width': 4, opacity: 0.8 }) +
      // Speed lines behind the title.
      [0, 1, 2].map((i) => path(`M16 ${40 + i * 12}H${98 - i * 26}`, { stroke: orange, 'stroke-width': 5 })).join('') +
      text(100, 76, 'GOAL RUSH', { ...narrow, 'font-size': 56, textLength: 262, lengthAdjust: 'spacingAndGlyphs', fill: '#f5f5f5', 'letter-spacing': 1 }) +
      rect(128, 86, 168, 20, { fill: orange, transform: 'skewX(-15)' }) +
      text(134, 101, 'WORLD LEAGUE 26', { ...narrow, 'font-size': 15, fill: '#fff', 'letter-spacing': 2 }) +
      button(126, 'KICK OFF', true) +
      button(182, 'SQUAD', false) +
      button(238, 'TRANSFERS', false) +
      // Scoreboard, stamina and coins.
      rect(380, 24, 236, 46, { fill: 'url(#board)', stroke: '#f5f5f5', 'stroke-width': 2, transform: 'skewX(-10)' }) +
      text(398, 56, 'HOM', { ...narrow, 'font-size': 20, fill: '#f5f5f5' }) +
      text(494, 58, '2 : 1', { ...narrow, 'text-anchor': 'middle', 'font-size': 30, fill: orange }) +
      text(552, 56, 'AWY', { ...narrow, 'font-size': 20, fill: '#f5f5f5' }) +
      stamina +
      text(612, 132, '⬤ 9,750', { ...narrow, 'text-anchor': 'end', 'font-size': 22, fill: '#ffd34d' }) +
      // Player card as the item slot.
      path('M516 206H596L588 322H508Z', { fill: '#f5f5f5' }) +
      path('M520 212H590L584 272H514Z', { fill: orange }) +
      path('M540 228l10-6h10l10 6-4 8h-4v26h-14v-26h-4z', { fill: '#fff' }) +
      text(552, 300, '10', { ...narrow, 'text-anchor': 'middle', 'font-size': 30, fill: '#0b3d2e' }) +
      text(552, 316, 'STRIKER', { ...narrow, 'text-anchor': 'middle', 'font-size': 10, fill: '#0b3d2e', 'letter-spacing': 2 }),
  );
}

// Bricks with studs, shared by `stud` and `stud_candy`.
function brick(x, y, w, h, { fill, light, dark, stud = 16, studs, gloss = false }) {
  const n = studs ?? Math.max(1, Math.round(w / 32));
  let out = rect(x, y, w, h, { rx: 4, fill, stroke: dark, 'stroke-width': 2.5 });
  out += rect(x + 3, y + 3, w - 6, 4, { rx: 2, fill: light, opacity: 0.7 });
  for (let i = 0; i < n; i++) {
    const cx = x + (w / n) * (i + 0.5);
    out +=
      rect(cx - stud / 2, y - 7, stud, 9, { fill, stroke: dark, 'stroke-width': 2.5 }) +
      tag('ellipse', { cx, cy: y - 7, rx: stud / 2, ry: 4, fill: light, stroke: dark, 'stroke-width': 2 });
    if (gloss) out += tag('ellipse', { cx: cx - stud / 5, cy: y - 8, rx: stud / 6, ry: 1.6, fill: '#fff', opacity: 0.9 });
  }
  return out;
}

function stud() {
  const red = '#d0302b';
  const yellow = '#f2c200';
  const blue = '#1f5fbf';
  const bold = { 'font-family': 'DejaVu Sans', 'font-weight': 700 };
  let plate = '';
  for (let y = 10; y < H; y += 26) for (let x = 10 + ((y / 26) % 2) * 0; x < W; x += 26) plate += circle(x, y, 8, { fill: 'url(#plateStud)' });
  const colours = {
    r: { fill: red, light: '#ff6b5e', dark: '#7a1410' },
    y: { fill: yellow, light: '#ffe680', dark: '#8a6d00' },
    b: { fill: blue, light: '#5d93ee', dark: '#0c2f66' },
  };
  const button = (y, label, c) =>
    brick(40, y, 224, 40, { ...colours[c], stud: 18, studs: 5 }) +
    text(152, y + 28, label, { ...bold, 'text-anchor': 'middle', 'font-size': 20, fill: c === 'y' ? '#3a2a00' : '#fff' });
  const defs =
    radial(
      'plateStud',
      [
        [0, '#8fd16a'],
        [0.7, '#5aa83a'],
        [1, '#3f7f28'],
      ],
      { fx: 0.35, fy: 0.35 },
    ) + shadowFilter('drop', { dy: 5, blur: 2, opacity: 0.4 });
  return svg(
    defs,
    rect(0, 0, W, H, { fill: '#4d9a31' }) +
      plate +
      // Title bricks.
      group(
        { filter: 'url(#drop)' },
        brick(36, 34, 300, 62, { ...colours.y, stud: 20, studs: 8 }) +
          text(186, 80, 'BRICK CITY', { ...bold, 'text-anchor': 'middle', 'font-size': 38, fill: red, stroke: '#7a1410', 'stroke-width': 1.5 }) +
          button(128, 'BUILD', 'r') +
          button(186, 'CATALOG', 'b') +
          button(244, 'SETTINGS', 'b') +
          // A little tower of bricks.
          brick(360, 264, 128, 40, colours.b) +
          brick(376, 220, 96, 40, colours.r) +
          brick(392, 176, 64, 40, colours.y) +
          // Health: a row of 1x1 bricks.
          [0, 1, 2, 3, 4].map((i) => brick(410 + i * 38, 34, 32, 28, i < 4 ? colours.r : { fill: '#8a8a8a', light: '#bdbdbd', dark: '#444' })).join('') +
          brick(410, 92, 184, 38, { fill: '#fff', light: '#fff', dark: '#555', studs: 5 }) +
          at(434, 111, 0.8, coin({ face: yellow, rim: '#8a6d00', mark: '#8a6d00', stroke: '#3a2a00' })) +
          text(584, 120, '1,500', { ...bold, 'text-anchor': 'end', 'font-size': 22, fill: '#222' }) +
          // The item slot is a 2x2 brick with a tool on it.
          brick(516, 232, 84, 84, { fill: '#e8e8e8', light: '#fff', dark: '#555', studs: 2, stud: 22 }) +
          at(558, 276, 1.1, sword({ blade: '#d9d9d9', edge: '#888', guard: blue, grip: red, stroke: '#222' })),
      ),
  );
}

function studCandy() {
  const pink = '#ff8cc8';
  const sky = '#7fd8ff';
  const lemon = '#fff06a';
  const mint = '#9ef0c8';
  const round = { 'font-family': 'URW Gothic', 'font-weight': 700 };
  const jelly = (fill, dark) => ({ fill, light: '#fff', dark, gloss: true });
  const r = random(17);
  let sprinkles = '';
  const sprinkleColours = [pink, sky, lemon, mint, '#c79bff', '#fff'];
  for (let i = 0; i < 70; i++) {
    const x = (r() * W).toFixed(0);
    const y = (r() * H).toFixed(0);
    sprinkles += rect(x, y, 10, 3.5, { rx: 1.75, fill: sprinkleColours[i % 6], transform: `rotate(${(r() * 180).toFixed(0)} ${x} ${y})` });
  }
  const button = (y, label, fill, dark) =>
    brick(40, y, 224, 42, { ...jelly(fill, dark), stud: 20, studs: 5 }) +
    rect(40, y, 224, 42, { rx: 4, fill: 'url(#shine)' }) +
    text(152, y + 29, label, { ...round, 'text-anchor': 'middle', 'font-size': 21, fill: dark, stroke: '#fff', 'stroke-width': 3, 'paint-order': 'stroke' });
  let drips = 'M0 0H640V22';
  for (let x = 640; x > 0; x -= 40)
    drips += `C${x - 8} 22 ${x - 10} ${x % 80 === 0 ? 52 : 36} ${x - 20} ${x % 80 === 0 ? 52 : 36}C${x - 30} ${x % 80 === 0 ? 52 : 36} ${x - 32} 22 ${x - 40} 22`;
  drips += 'Z';
  const defs =
    linear('bg', [
      [0, '#ffe3f3'],
      [1, '#d9f4ff'],
    ]) +
    linear('shine', [
      [0, '#fff', 0.55],
      [0.45, '#fff', 0.05],
      [1, '#fff', 0],
    ]) +
    radial(
      'candyStud',
      [
        [0, '#fff'],
        [0.5, '#ffd1ea'],
        [1, '#ffb3d9'],
      ],
      { fx: 0.3, fy: 0.3 },
    ) +
    shadowFilter('drop', { dy: 6, blur: 4, color: '#c74d93', opacity: 0.35 });
  let dots = '';
  for (let y = 70; y < H; y += 30) for (let x = 15; x < W; x += 30) dots += circle(x, y, 7, { fill: 'url(#candyStud)', opacity: 0.7 });
  return svg(
    defs,
    rect(0, 0, W, H, { fill: 'url(#bg)' }) +
      dots +
      sprinkles +
      path(drips, { fill: '#fff', stroke: '#ffb3d9', 'stroke-width': 3 }) +
      group(
        { filter: 'url(#drop)' },
        text(40, 96, 'Sugar Blox', {
          ...round,
          'font-size': 54,
          fill: pink,
          stroke: '#fff',
          'stroke-width': 10,
          'paint-order': 'stroke',
          'stroke-linejoin': 'round',
        }) +
          button(132, 'Play', pink, '#d94c97') +
          button(190, 'Sweet Shop', sky, '#3a9cc9') +
          button(248, 'Settings', mint, '#3fae7f') +
          // Health as a candy bar.
          brick(398, 60, 200, 30, { ...jelly('#fff', '#e89cc4'), studs: 6, stud: 14 }) +
          rect(402, 66, 140, 20, { rx: 3, fill: pink }) +
          rect(402, 66, 140, 20, { rx: 3, fill: 'url(#shine)' }) +
          at(394, 75, 0.8, path(heartPath(), { fill: '#ff5fa8', stroke: '#fff', 'stroke-width': 4 })) +
          circle(420, 126, 16, { fill: lemon, stroke: '#d9b400', 'stroke-width': 3 }) +
          path('M412 126A8 8 0 0 1 428 126', { fill: 'none', stroke: '#fff', 'stroke-width': 3, 'stroke-linecap': 'round' }) +
          text(446, 134, '× 2,048', { ...round, 'font-size': 22, fill: '#d94c97' }) +
          brick(496, 220, 100, 96, { ...jelly(lemon, '#c9a800'), studs: 2, stud: 26 }) +
          rect(496, 220, 100, 96, { rx: 4, fill: 'url(#shine)' }) +
          // A lollipop in the slot.
          path('M546 262V304', { stroke: '#fff', 'stroke-width': 6, 'stroke-linecap': 'round' }) +
          circle(546, 256, 22, { fill: pink, stroke: '#d94c97', 'stroke-width': 3 }) +
          path('M546 256m-12 0a12 12 0 0 1 24 0a6 6 0 0 1-12 0', { fill: 'none', stroke: '#fff', 'stroke-width': 4 }),
      ),
  );
}

function tactical() {
  const olive = '#8a9a5b';
  const khaki = '#d6d2c4';
  const mono = { 'font-family': 'DejaVu Sans Mono', 'font-weight': 700 };
  let topo = '';
  const r = random(61);
  for (let k = 0; k < 9; k++) {
    const cx = 470;
    const cy = 200;
    let d = '';
    for (let i = 0; i <= 48; i++) {
      const a = (i / 48) * Math.PI * 2;
      const rad = 26 + k * 22 + 10 * Math.sin(a * 3 + k * 0.6) + 6 * Math.cos(a * 5 - k);
      d += `${i === 0 ? 'M' : 'L'}${(cx + Math.cos(a) * rad * 1.5).toFixed(1)} ${(cy + Math.sin(a) * rad).toFixed(1)}`;
    }
    topo += path(d + 'Z', { fill: 'none', stroke: olive, 'stroke-width': k % 3 === 0 ? 1.6 : 0.8, opacity: 0.55 });
  }
  let grid = '';
  for (let x = 0; x <= W; x += 40) grid += path(`M${x} 0V${H}`, { stroke: khaki, 'stroke-width': 0.4, opacity: 0.25 });
  for (let y = 0; y <= H; y += 40) grid += path(`M0 ${y}H${W}`, { stroke: khaki, 'stroke-width': 0.4, opacity: 0.25 });
  const chamfer = (x, y, w, h, c = 10) => `M${x + c} ${y}H${x + w}V${y + h - c}L${x + w - c} ${y + h}H${x}V${y + c}Z`;
  const brackets = (x, y, w, h, l = 12) =>
    path(`M${x} ${y + l}V${y}H${x + l}M${x + w - l} ${y}H${x + w}V${y + l}M${x + w} ${y + h - l}V${y + h}H${x + w - l}M${x + l} ${y + h}H${x}V${y + h - l}`, {
      fill: 'none',
      stroke: khaki,
      'stroke-width': 2,
    });
  const button = (y, label, on) =>
    path(chamfer(40, y, 230, 40), { fill: on ? olive : '#2a3326', stroke: on ? khaki : olive, 'stroke-width': 1.5, opacity: on ? 1 : 0.95 }) +
    text(58, y + 26, (on ? '▶ ' : '  ') + label, { ...mono, 'font-size': 16, fill: on ? '#1b2117' : khaki, 'letter-spacing': 2 }) +
    text(256, y + 26, on ? '01' : y > 200 ? '03' : '02', { ...mono, 'text-anchor': 'end', 'font-size': 11, fill: on ? '#1b2117' : olive });
  let ammo = '';
  for (let i = 0; i < 15; i++) ammo += rect(436 + i * 11, 64, 6, 16, { fill: i < 11 ? khaki : '#3a4533' });
  const defs =
    radial(
      'dark',
      [
        [0, '#364230'],
        [1, '#1b2117'],
      ],
      { r: 0.8 },
    ) +
    noiseFilter('grit', { freq: '0.8', octaves: 2, seed: 62 }) +
    '<pattern id="camo" width="120" height="120" patternUnits="userSpaceOnUse"><rect width="120" height="120" fill="#2f3a2a"/><path d="M10 20c20-14 40 4 30 20s-34 10-30-20zM70 60c24-10 44 10 30 26s-40 4-30-26zM20 90c14-6 30 6 20 18s-26 0-20-18z" fill="#3b4733"/><path d="M60 10c10-6 22 2 16 10s-20 4-16-10zM90 100c10-4 20 4 14 10s-18 2-14-10z" fill="#252e22"/></pattern>';
  return svg(
    defs,
    rect(0, 0, W, H, { fill: 'url(#dark)' }) +
      rect(0, 0, W, H, { fill: 'url(#camo)', opacity: 0.35 }) +
      grid +
      topo +
      noise('grit', 0.12, 'overlay') +
      // Reticle on the objective.
      circle(500, 200, 34, { fill: 'none', stroke: '#e0b84a', 'stroke-width': 2 }) +
      path('M500 156V182M500 218V244M456 200H482M518 200H544', { stroke: '#e0b84a', 'stroke-width': 2 }) +
      text(612, 156, 'OBJ ALPHA  420m', { ...mono, 'text-anchor': 'end', 'font-size': 11, fill: '#e0b84a', style: 'white-space:pre' }) +
      text(40, 62, 'IRON SIGHT', { 'font-family': 'Nimbus Sans Narrow', 'font-weight': 700, 'font-size': 44, fill: khaki, 'letter-spacing': 4 }) +
      text(42, 84, 'OP-7 // GRID 38T LN 4127 // 0400Z', { ...mono, 'font-size': 11, fill: olive }) +
      brackets(30, 104, 250, 172) +
      button(114, 'DEPLOY', true) +
      button(164, 'LOADOUT', false) +
      button(214, 'INTEL', false) +
      text(40, 310, 'HP', { ...mono, 'font-size': 13, fill: khaki }) +
      rect(66, 300, 160, 10, { fill: 'none', stroke: khaki, 'stroke-width': 1 }) +
      rect(68, 302, 118, 6, { fill: khaki }) +
      [1, 2, 3].map((i) => path(`M${66 + i * 40} 300v10`, { stroke: '#1b2117', 'stroke-width': 1.5 })).join('') +
      // Ammunition and funds, top right.
      path(chamfer(420, 24, 190, 70), { fill: '#1b2117', stroke: olive, 'stroke-width': 1.5, opacity: 0.9 }) +
      text(436, 52, '30', { ...mono, 'font-size': 22, fill: khaki }) +
      text(470, 52, '/ 120', { ...mono, 'font-size': 13, fill: olive }) +
      text(596, 52, '$ 2,350', { ...mono, 'text-anchor': 'end', 'font-size': 13, fill: khaki }) +
      ammo +
      // Equipment slot.
      path(chamfer(520, 262, 80, 70, 12), { fill: '#1b2117', stroke: khaki, 'stroke-width': 1.5 }) +
      brackets(524, 266, 72, 62, 8) +
      path('M548 282h24v6h-4v24h-16v-24h-4z', { fill: olive, stroke: khaki, 'stroke-width': 1.2 }) +
      text(560, 326, 'MAG ×3', { ...mono, 'text-anchor': 'middle', 'font-size': 9, fill: khaki }),
  );
}

export const scenes = {
  anime,
  crt_phosphor: crtPhosphor,
  editorial_crpg: editorialCrpg,
  fashion,
  industrial_metal: industrialMetal,
  modern_os: modernOs,
  mystery,
  mythic_ink: mythicInk,
  papercraft,
  pixel_cozy: pixelCozy,
  punk,
  rpg,
  sports,
  stud,
  stud_candy: studCandy,
  tactical,
};

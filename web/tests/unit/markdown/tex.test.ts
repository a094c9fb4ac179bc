import { describe, expect, it } from 'vitest';
import { rewriteShortTex } from '../../../src/markdown/tex';

describe('short TeX rewrite', () => {
  it.each<[string, string]>([
    ['$90^\\circ$', '90°'],
    ['$90^{\\circ}$', '90°'],
    ['$x^2 + y^{-1}$', 'x² + y⁻¹'],
    ['$\\Delta t \\approx 0.5\\,s$', 'Δ t ≈ 0.5 s'],
    ['$damage$', '`damage`'],
    ['$(x, y)$', '`(x, y)`'],
    ['$a,b$', '`a,b`'],
    ['$3.5$', '3.5'],
    ['$-2$', '-2'],
    ['$−7$', '−7'],
    ['$E = mc^2$', 'E = mc²'],
    ['$\\lambda$', 'lambda'],
    ['$\\text{speed} \\times 2$', 'speed × 2'],
    ['$\\mathbf{v}_{max} \\le 10\\%$', 'vmax ≤ 10%'],
    ['$a \\neq b \\quad c \\ge d$', 'a ≠ b   c ≥ d'],
    ['$x^a$', 'x^a'],
    ['$5 and $10', '$5 and $10'],
    ['costs $5 or $ 6$', 'costs $5 or $ 6$'],
    ['$ x^2$', '$ x^2$'],
    ['$x^2 $', '$x^2 $'],
    ['$a b$', '$a b$'],
    ['$x^2\ny$', '$x^2\ny$'],
    ['$' + 'x'.repeat(88) + '^2$', 'x'.repeat(88) + '²'],
    ['$' + 'x'.repeat(89) + '^2$', '$' + 'x'.repeat(89) + '^2$'],
  ])('%j gives %j', (input, expected) => {
    expect(rewriteShortTex(input)).toBe(expected);
  });

  it.each<[string]>([['`$x^2$` stays'], ['```\n$x^2$\n```'], ['```js\n$x^2$ and no closing fence'], ['a `b $x^2$` c']])('leaves code alone: %j', (input) => {
    expect(rewriteShortTex(input)).toBe(input);
  });

  it('rewrites prose around code, and a lone backtick is prose', () => {
    expect(rewriteShortTex('$x^2$ `$y^2$` $z^2$')).toBe('x² `$y^2$` z²');
    expect(rewriteShortTex('it`s $x^2$\nnext` line')).toBe('it`s x²\nnext` line');
  });
});

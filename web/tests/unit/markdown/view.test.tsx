import { act, fireEvent, render } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MarkdownView } from '../../../src/markdown/MarkdownView';
import { Icon, type IconName } from '../../../src/ui/Icon';

function view(text: string): HTMLElement {
  return render(<MarkdownView text={text} />).container.firstElementChild as HTMLElement;
}

const desktopInvoke = vi.fn<(cmd: string, args?: object) => Promise<unknown>>();

beforeEach(() => {
  desktopInvoke.mockReset().mockResolvedValue(null);
  window.__CORVANE__ = { invoke: desktopInvoke, listen: async () => async () => {} };
});
afterEach(() => {
  delete window.__CORVANE__;
});

describe('callouts', () => {
  it('a quotation opening with [!TIP] on its own line is a Tip callout whose body starts on the next line', () => {
    const root = view('> [!TIP]\n> Save often.\n> Really.');
    const callout = root.querySelector('[role="note"]')!;
    expect(callout.className).toContain('md-callout-tip');
    expect(callout.getAttribute('data-tone')).toBe('success');
    expect(callout.querySelector('.md-callout-title')!.textContent).toBe('Tip');
    expect(callout.querySelector('.md-callout-body')!.innerHTML).toBe('<p>Save often.\nReally.</p>');
    expect(root.querySelector('blockquote')).toBeNull();
  });

  it.each<[string, string, string | null, string]>([
    ['> [!note] text on the same line', 'Note', null, '<p>text on the same line</p>'],
    ['> [!IMPORTANT]  \n> after a hard break', 'Important', null, '<p>after a hard break</p>'],
    ['> [!Warning]\n>\n> own paragraph', 'Warning', 'warning', '<p>own paragraph</p>'],
    ['> [!CAUTION]\t\n> tabs', 'Caution', 'danger', '<p>tabs</p>'],
  ])('%j', (text, title, tone, body) => {
    const callout = view(text).querySelector('[role="note"]')!;
    expect(callout.querySelector('.md-callout-title')!.textContent).toBe(title);
    expect(callout.getAttribute('data-tone')).toBe(tone);
    expect(callout.querySelector('.md-callout-body')!.innerHTML).toBe(body);
  });

  it('finds quotations nested in lists and quotations; other quotations stay ordinary', () => {
    const root = view('- item\n\n  > [!NOTE]\n  > nested\n\n> outer\n>\n> > [!TIP]\n> > inner\n\n> [!UNKNOWN] plain\n\n> text [!TIP] later');
    expect(Array.from(root.querySelectorAll('.md-callout-title')).map((t) => t.textContent)).toEqual(['Note', 'Tip']);
    expect(Array.from(root.querySelectorAll('blockquote > p')).map((p) => p.textContent)).toEqual(['outer', '[!UNKNOWN] plain', 'text [!TIP] later']);
  });
});

describe('code blocks', () => {
  it('show the language, or "text", and the code unchanged', () => {
    const root = view('```lua extra\nlocal x = 1 <b>\n```\n\n    indented\n\n```\nplain\n```\n\n```c++\nint x;\n```');
    expect(Array.from(root.querySelectorAll('.md-code-lang')).map((l) => l.textContent)).toEqual(['lua', 'text', 'text', 'c']);
    const codes = Array.from(root.querySelectorAll('pre > code'));
    expect(codes[0]!.textContent).toBe('local x = 1 <b>\n');
    expect(codes[0]!.className).toBe('language-lua');
    expect(codes[1]!.textContent).toBe('indented\n');
  });

  it('Copy copies the plain code and reads Copied for 1.4 s', async () => {
    vi.useFakeTimers();
    try {
      const writeText = vi.fn().mockResolvedValue(undefined);
      Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
      const root = view('```ts\nconst a = 1;\n```');
      const button = root.querySelector('.md-code-copy') as HTMLButtonElement;
      expect(button.textContent).toBe('Copy');
      await act(async () => {
        fireEvent.click(button);
        await Promise.resolve();
      });
      expect(writeText).toHaveBeenCalledWith('const a = 1;\n');
      expect(button.textContent).toBe('Copied');
      await act(() => {
        vi.advanceTimersByTime(1399);
      });
      expect(button.textContent).toBe('Copied');
      await act(() => {
        vi.advanceTimersByTime(1);
      });
      expect(button.textContent).toBe('Copy');
    } finally {
      vi.useRealTimers();
    }
  });

  it('a refused copy does not read Copied', async () => {
    Object.defineProperty(navigator, 'clipboard', { value: { writeText: vi.fn().mockRejectedValue(new Error('denied')) }, configurable: true });
    const button = view('```\nx\n```').querySelector('.md-code-copy') as HTMLButtonElement;
    await act(async () => {
      fireEvent.click(button);
      await new Promise((r) => setTimeout(r, 0));
    });
    expect(button.textContent).toBe('Copy');
  });
});

describe('links, file chips and pictures', () => {
  it.each<[string, string | null]>([
    ['[a](https://example.com/x)', 'https://example.com/x'],
    ['[a](HTTP://example.com)', 'HTTP://example.com'],
    ['[a](mailto:me@example.com)', 'mailto:me@example.com'],
    ['<https://example.com>', 'https://example.com'],
    ['https://example.com/bare', 'https://example.com/bare'],
    ['www.example.com', 'http://www.example.com'],
    ['me@example.com', 'mailto:me@example.com'],
    ['[a][r]\n\n[r]: https://example.com/ref', 'https://example.com/ref'],
    ['[a](&#x68;ttps://example.com/e)', 'https://example.com/e'],
    ['[a](javascript:alert(1))', null],
    ['[a](JaVaScRiPt:alert(1))', null],
    ['[a](&#106;avascript:alert(1))', null],
    ['[a](&#x6A;avascript&colon;alert(1))', null],
    ['[a](java&#x0A;script:alert(1))', null],
    ['[a](<javascript:alert(1)>)', null],
    ['[a](%20javascript:alert(1))', null],
    ['<javascript:alert(1)>', null],
    ['<JAVASCRIPT:alert(1)>', null],
    ['[a][r]\n\n[r]: javascript:alert(1)', null],
    ['[a][r]\n\n[r]: <javascript:alert(1)> "t"', null],
    ['[a](vbscript:x)', null],
    ['[a](data:text/html,x)', null],
    ['[a](about:blank)', null],
    ['[a](tel:123)', null],
    ['[a](/relative)', null],
    ['[a](#top)', null],
    ['[a]()', null],
    ['[a](//example.com)', null],
  ])('%j', (text, href) => {
    const root = view(text);
    const links = Array.from(root.querySelectorAll('a'));
    if (href === null) {
      expect(links).toHaveLength(0);
      expect(root.textContent).not.toBe('');
    } else {
      expect(links.map((a) => a.getAttribute('href'))).toEqual([href]);
    }
  });

  it('a refused link keeps its text and inner markup', () => {
    const root = view('see [**bold** link](javascript:void(0)) here');
    expect(root.innerHTML).toBe('<p>see <strong>bold</strong> link here</p>');
  });

  it('raw HTML shows as text, never as markup', () => {
    const root = view('<script>alert(1)</script>\n\nA <img src=x onerror=alert(1)> and <a href="javascript:x">b</a>');
    expect(root.querySelector('script, img, a')).toBeNull();
    expect(root.textContent).toContain('<script>alert(1)</script>');
    expect(root.textContent).toContain('<img src=x onerror=alert(1)>');
  });

  // A keyboard activation of a link reaches it as a click.
  it.each<[string, MouseEvent]>([
    ['click', new MouseEvent('click', { button: 0, bubbles: true, cancelable: true })],
    ['middle click', new MouseEvent('auxclick', { button: 1, bubbles: true, cancelable: true })],
  ])('a link opens outside on a %s, never inside the window', (_how, event) => {
    const a = view('[a](https://example.com/a)').querySelector('a')!;
    a.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(desktopInvoke).toHaveBeenCalledWith('plugin:opener|open_url', { url: 'https://example.com/a' });
  });

  it('a right-button press does not open anything', () => {
    const a = view('[a](https://example.com/a)').querySelector('a')!;
    a.dispatchEvent(new MouseEvent('auxclick', { button: 2, bubbles: true, cancelable: true }));
    expect(desktopInvoke).not.toHaveBeenCalled();
  });

  it.each<[string, string, string, string]>([
    ['[notes](file:///C:/Projects/My%20Game/readme.md)', 'notes', 'readme.md', 'file-text'],
    ['[](file:///C:/Projects/game/main.luau)', 'main.luau', 'main.luau', 'file-code'],
    ['[  ](file:///tmp/shot.PNG)', 'shot.PNG', 'shot.PNG', 'image'],
    ['<file:///home/me/place.rbxlx>', 'file:///home/me/place.rbxlx', 'place.rbxlx', 'file-code'],
    ['[data](file:///tmp/archive.zip)', 'data', 'archive.zip', 'file'],
  ])('%j is a file chip', (text, label, tooltip, icon) => {
    const root = view(text);
    expect(root.querySelector('a')).toBeNull();
    const chip = root.querySelector('.md-file-chip')!;
    expect(chip.querySelector('.md-file-chip-label')!.textContent).toBe(label);
    expect(chip.getAttribute('title')).toBe(tooltip);
    expect(chip.querySelector('svg')!.innerHTML).toBe(render(<IconProbe name={icon} />).container.querySelector('svg')!.innerHTML);
  });

  it.each<[string, string | null]>([
    ['![shot](https://example.com/a.png "T")', 'https://example.com/a.png'],
    ['![shot](HTTPS://example.com/a.png)', 'HTTPS://example.com/a.png'],
    ['![shot](http://example.com/a.png)', null],
    ['![shot](javascript:alert(1))', null],
    ['![shot](data:image/png;base64,AAAA)', null],
    ['![shot](file:///tmp/a.png)', null],
    ['![shot](/a.png)', null],
  ])('picture %j', (text, src) => {
    const imgs = Array.from(view(text).querySelectorAll('img'));
    expect(imgs.map((i) => i.getAttribute('src'))).toEqual(src === null ? [] : [src]);
  });

  it('a picture keeps its plain alternative text', () => {
    const img = view('![a *big* `map`](https://example.com/m.png)').querySelector('img')!;
    expect(img.getAttribute('alt')).toBe('a big map');
    expect(view('![](https://example.com/m.png)').querySelector('img')!.getAttribute('alt')).toBe('');
  });
});

describe('extensions', () => {
  it('tables sit in a sideways-scrolling wrapper', () => {
    const root = view('| a | b |\n|:--|--:|\n| 1 | 2 |');
    const wrap = root.querySelector('.md-table-wrap')!;
    expect(wrap.firstElementChild!.tagName).toBe('TABLE');
    expect(wrap.querySelector('td:last-child')!.getAttribute('style')).toMatch(/text-align:\s*right/);
  });

  it('task lists, strikethrough and footnotes', () => {
    const root = view('- [ ] open\n- [x] done\n- [ ] <input checked type=checkbox> typed\n\n~~gone~~ and a note[^n].\n\n[^n]: The note.');
    const boxes = Array.from(root.querySelectorAll('input')) as HTMLInputElement[];
    expect(boxes.map((b) => [b.checked, b.disabled])).toEqual([
      [false, true],
      [true, true],
      [false, true],
    ]);
    expect(root.textContent).toContain('<input checked type=checkbox> typed');
    expect(root.querySelector('del')!.textContent).toBe('gone');
    const ref = root.querySelector('.footnote-ref a')!;
    const target = document.getElementById(ref.getAttribute('data-target')!)!;
    expect(target.textContent).toContain('The note.');
  });

  it('footnote ids of two replies stay apart', () => {
    const a = view('x[^1]\n\n[^1]: one');
    const b = view('y[^1]\n\n[^1]: two');
    expect(a.querySelector('.footnote-item')!.id).not.toBe(b.querySelector('.footnote-item')!.id);
  });

  it('uses the "md" class unless another is given', () => {
    expect(view('x').className).toBe('md');
    expect(render(<MarkdownView text="x" class="md compact" />).container.firstElementChild!.className).toBe('md compact');
  });

  it('applies the TeX rewrite outside code only', () => {
    const root = view('Angle $90^\\circ$, code `$x^2$`, and $speed$.');
    expect(root.innerHTML).toBe('<p>Angle 90°, code <code>$x^2$</code>, and <code>speed</code>.</p>');
  });
});

function IconProbe({ name }: { name: string }) {
  return <Icon name={name as IconName} />;
}

import { afterEach, describe, expect, it, vi } from 'vitest';
import { shellDesktop } from '../../../src/desktop';
import { openExternal as openWith } from '../../../src/markdown/open-external';

const openExternal = (address: string) => openWith(shellDesktop(), address);

afterEach(() => {
  delete window.__CORVANE__;
});

function desktop(result: Promise<unknown> = Promise.resolve(null)) {
  const invoke = vi.fn<(cmd: string, args?: object) => Promise<unknown>>().mockReturnValue(result);
  window.__CORVANE__ = { invoke, listen: async () => async () => {} };
  return invoke;
}

describe('openExternal', () => {
  it.each(['https://example.com/a?b=1', 'HTTP://example.com', 'mailto:help@example.com', 'tel:+15551234'])('hands %s to the opener', (url) => {
    const invoke = desktop();
    openExternal(url);
    expect(invoke).toHaveBeenCalledExactlyOnceWith('plugin:opener|open_url', { url });
  });

  it.each(['javascript:alert(1)', ' https://example.com', 'file:///etc/passwd', 'data:text/html,x', 'robloxdev://oauth/callback', '/relative', ''])(
    'ignores %j',
    (url) => {
      const invoke = desktop();
      const open = vi.spyOn(window, 'open').mockReturnValue(null);
      openExternal(url);
      expect(invoke).not.toHaveBeenCalled();
      expect(open).not.toHaveBeenCalled();
    },
  );

  it('ignores a failure of the opener', async () => {
    desktop(Promise.reject(new Error('no browser')));
    expect(() => openExternal('https://example.com')).not.toThrow();
    await new Promise((r) => setTimeout(r, 0));
  });

  it('in a plain browser opens a new window with neither opener nor referrer', () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    openExternal('https://example.com/x');
    expect(open).toHaveBeenCalledExactlyOnceWith('https://example.com/x', '_blank', 'noopener,noreferrer');
  });
});

// Views drawn alone, outside a window: the window's providers around them, on the test's page.
import type { ComponentChildren } from 'preact';
import { useRef } from 'preact/hooks';
import { CloudHolder } from '../../src/cloud/holder';
import { createPictureStore, PicturesHolder, type PictureStore } from '../../src/conversation/pictures';
import { DesktopHolder } from '../../src/desktop';
import { page } from './page';

export function OnPage({ children }: { children?: ComponentChildren }) {
  const { api, desktop } = page();
  const pictures = useRef<PictureStore | null>(null);
  pictures.current ??= createPictureStore((ref) => api.image(ref));
  return (
    <CloudHolder.Provider value={api}>
      <DesktopHolder.Provider value={desktop}>
        <PicturesHolder.Provider value={pictures.current}>{children}</PicturesHolder.Provider>
      </DesktopHolder.Provider>
    </CloudHolder.Provider>
  );
}

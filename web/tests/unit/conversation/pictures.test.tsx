import { act, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ImageRef } from '../../../src/cloud/image';
import { createPictureStore, usePicture, type PictureStore } from '../../../src/conversation/pictures';
import { PictureViewer, ScreenshotsPanel, type ScreenshotsPanelProps } from '../../../src/conversation/ScreenshotsPanel';
import { deferred, type Deferred } from '../../support/deferred';
import { recordObjectUrls } from '../../support/object-urls';
import { cloud, freshPage, signedIn } from '../../support/page';
import { OnPage } from '../../support/providers';

const ref = (id: string): ImageRef => ({ artifact_id: id, kind: 'image', manifest_sha256: `sha-${id}` });

/** A store whose loads the test answers, counting addresses made and released. */
function countingStore() {
  const loads = new Map<string, Deferred<string>>();
  let made = 0;
  const released: string[] = [];
  const store = createPictureStore(
    (r) => {
      const d = deferred<string>();
      loads.set(r.artifact_id, d);
      return d.promise;
    },
    (url) => void released.push(url),
  );
  const arrive = async (id: string) => {
    made += 1;
    await act(async () => loads.get(id)!.resolve(`blob:${id}`));
  };
  return { store, loads, arrive, made: () => made, released };
}

function Shown({ pictureRef, store }: { pictureRef: ImageRef | null; store: PictureStore }) {
  const url = usePicture(pictureRef, store);
  return url ? <img src={url} alt="" /> : <span class="waiting" />;
}

describe('object addresses of pictures', () => {
  it('are released on removal and on replacement; one fetch serves two views of the same picture', async () => {
    const c = countingStore();
    const { rerender, unmount } = render(
      <>
        <Shown key="1" pictureRef={ref('a')} store={c.store} />
        <Shown key="2" pictureRef={ref('a')} store={c.store} />
      </>,
    );
    expect(c.loads.size).toBe(1);
    await c.arrive('a');
    expect(document.querySelectorAll('img')).toHaveLength(2);
    rerender(
      <>
        <Shown key="1" pictureRef={ref('a')} store={c.store} />
        <Shown key="2" pictureRef={ref('b')} store={c.store} />
      </>,
    );
    expect(c.released).toEqual([]);
    await c.arrive('b');
    rerender(
      <>
        <Shown key="2" pictureRef={ref('b')} store={c.store} />
      </>,
    );
    expect(c.released).toEqual(['blob:a']);
    act(() => unmount());
    expect(c.released).toEqual(['blob:a', 'blob:b']);
    expect(c.made()).toBe(c.released.length);
    expect(c.store.held()).toBe(0);
  });

  it('a picture that arrives after its view has gone is released at once; a failed one leaves the placeholder', async () => {
    const c = countingStore();
    const { unmount } = render(<Shown pictureRef={ref('late')} store={c.store} />);
    act(() => unmount());
    await c.arrive('late');
    expect(c.released).toEqual(['blob:late']);

    render(<Shown pictureRef={ref('bad')} store={c.store} />);
    await act(async () => c.loads.get('bad')!.reject(new Error('Image bytes changed')));
    expect(document.querySelector('.waiting')).not.toBeNull();
    expect(c.store.held()).toBe(0);
  });
});

describe('the screenshots panel and the viewer against the service', () => {
  let created: string[];
  let revoked: string[];
  beforeEach(async () => {
    await freshPage();
    await signedIn();
    ({ created, revoked } = recordObjectUrls());
  });
  afterEach(() => vi.restoreAllMocks());

  const panel = (over: Partial<ScreenshotsPanelProps> = {}) => (
    <ScreenshotsPanel
      screenshots={[]}
      loading={false}
      offline={false}
      onZoom={() => {}}
      onClose={() => {}}
      width={336}
      resizable
      resizeLimits={{ min: 240, max: 560 }}
      onResizeStart={() => {}}
      onResizeReset={() => {}}
      onResizeStep={() => {}}
      {...over}
    />
  );

  it('shows the empty, loading and offline bodies', () => {
    const { rerender } = render(panel());
    expect(screen.getByText('No screenshots yet')).toBeTruthy();
    expect(screen.getByText('As Corvane builds, Studio screenshots of what it made collect here.')).toBeTruthy();
    rerender(panel({ loading: true }));
    expect(document.querySelectorAll('.shimmer-block')).toHaveLength(2);
    rerender(panel({ loading: true, offline: true }));
    expect(screen.getByText('Offline')).toBeTruthy();
    expect(screen.getByText('Studio screenshots of what Corvane built appear here when it reconnects.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Hide Studio screenshots' })).toBeTruthy();
    expect(screen.getByRole('separator', { name: 'Resize Studio panel' })).toBeTruthy();
  });

  it('covers load their pictures and every address is released when they go', async () => {
    const one = (await cloud.artifact({ parts: [Buffer.from('jpeg-one').toString('base64')] })).ref as ImageRef;
    const two = (await cloud.artifact({ parts: [Buffer.from('jpeg-two').toString('base64')] })).ref as ImageRef;
    const onZoom = vi.fn();
    const { rerender, unmount } = render(
      <OnPage>
        {panel({
          onZoom,
          screenshots: [
            { label: 'Pier', ref: one },
            { label: 'Tower', ref: two },
          ],
        })}
      </OnPage>,
    );
    await waitFor(() => expect(document.querySelectorAll('.shot img')).toHaveLength(2));
    fireEvent.click(screen.getByRole('button', { name: 'Enlarge Tower' }));
    expect(onZoom).toHaveBeenCalledWith({ ref: two, caption: 'Tower' });
    // A conversation switch: the covers go.
    rerender(<OnPage>{panel({ screenshots: [] })}</OnPage>);
    expect(revoked.sort()).toEqual([...created].sort());
    act(() => unmount());
    expect(created).toHaveLength(2);
  });

  it('the viewer closes on Escape, the close button and a click beside the picture, not on the picture', async () => {
    const onClose = vi.fn();
    render(
      <OnPage>
        <PictureViewer picture={{ src: '/previews/ui_style/crt_phosphor.webp', caption: 'CRT phosphor' }} onClose={onClose} />
      </OnPage>,
    );
    const viewer = screen.getByRole('dialog', { name: 'CRT phosphor' });
    fireEvent.click(screen.getByRole('img', { name: 'CRT phosphor' }));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(viewer);
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(3);
  });
});

// Pictures of the conversation (thread strips, panel covers, the viewer) as object addresses.
// Every address is held by the views that show it and released when the last one lets go; a
// picture that arrives after every holder has gone is released at once.
import { createContext } from 'preact';
import { useContext, useEffect, useState } from 'preact/hooks';
import type { ImageRef } from '../cloud/image';

export interface PictureLease {
  /** The address once loaded; null until then, and for good when loading failed. */
  readonly ready: Promise<string | null>;
  release(): void;
}

interface Entry {
  holders: number;
  url: string | null;
  ready: Promise<string | null>;
}

export interface PictureStore {
  acquire(ref: ImageRef): PictureLease;
  /** Addresses held now (for tests and teardown checks). */
  held(): number;
}

export function pictureKey(ref: ImageRef): string {
  return `${ref.artifact_id}\n${ref.kind}\n${ref.manifest_sha256}`;
}

export function createPictureStore(load: (ref: ImageRef) => Promise<string>, revoke: (url: string) => void = (url) => URL.revokeObjectURL(url)): PictureStore {
  const entries = new Map<string, Entry>();

  const acquire = (ref: ImageRef): PictureLease => {
    const key = pictureKey(ref);
    let entry = entries.get(key);
    if (!entry) {
      const fresh: Entry = { holders: 0, url: null, ready: Promise.resolve(null) };
      fresh.ready = load(ref).then(
        (url) => {
          if (entries.get(key) !== fresh) {
            // Every holder left before it arrived.
            revoke(url);
            return null;
          }
          fresh.url = url;
          return url;
        },
        () => {
          if (entries.get(key) === fresh) entries.delete(key);
          return null;
        },
      );
      entries.set(key, fresh);
      entry = fresh;
    }
    const held = entry;
    held.holders += 1;
    let released = false;
    return {
      ready: held.ready,
      release() {
        if (released) return;
        released = true;
        held.holders -= 1;
        if (held.holders > 0 || entries.get(key) !== held) return;
        entries.delete(key);
        if (held.url !== null) revoke(held.url);
      },
    };
  };

  return { acquire, held: () => entries.size };
}

/** The store of the window's pictures, which the window provides to its views. */
export const PicturesHolder = createContext<PictureStore | null>(null);

/** The given store, else the window's. */
export function usePictures(given?: PictureStore): PictureStore {
  const held = useContext(PicturesHolder);
  const store = given ?? held;
  if (!store) throw new Error('The view is drawn outside a window with a picture store');
  return store;
}

/** The address of a picture while the calling view shows it; null until it arrives. */
export function usePicture(ref: ImageRef | null | undefined, given?: PictureStore): string | null {
  const store = usePictures(given);
  const [url, setUrl] = useState<string | null>(null);
  const key = ref ? pictureKey(ref) : '';
  useEffect(() => {
    setUrl(null);
    if (!ref) return;
    const lease = store.acquire(ref);
    let live = true;
    void lease.ready.then((loaded) => {
      if (live) setUrl(loaded);
    });
    return () => {
      live = false;
      lease.release();
    };
    // The reference is compared by its identity fields.
  }, [key, store]);
  return url;
}

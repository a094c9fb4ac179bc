import { useEffect, useState } from 'preact/hooks';
import type { ImageRef } from '../cloud/image';

export type LoadPicture = (ref: ImageRef) => Promise<string>;

/**
 * The local address of an artifact picture while it is shown. The address is released when the
 * picture goes away or its reference changes; one that arrives after that is released at once.
 */
export function useArtifactPicture(ref: ImageRef | null | undefined, load: LoadPicture): { src: string | null; failed: boolean } {
  const [state, setState] = useState<{ src: string | null; failed: boolean }>({ src: null, failed: false });
  const id = ref ? `${ref.artifact_id}\n${ref.kind}\n${ref.manifest_sha256}` : '';

  useEffect(() => {
    if (!ref) {
      setState({ src: null, failed: false });
      return;
    }
    let current = true;
    let made: string | null = null;
    setState({ src: null, failed: false });
    load(ref).then(
      (url) => {
        if (!current) {
          URL.revokeObjectURL(url);
          return;
        }
        made = url;
        setState({ src: url, failed: false });
      },
      () => {
        if (current) setState({ src: null, failed: true });
      },
    );
    return () => {
      current = false;
      if (made) URL.revokeObjectURL(made);
    };
    // Keyed by the reference's identity, not by the object that carries it.
  }, [id, load]);

  return state;
}

import type { CloudCore } from './core';
import { sha256Hex } from './digest';

export interface ImageRef {
  artifact_id: string;
  kind: string;
  manifest_sha256: string;
}

interface ManifestPart {
  size: number;
  sha256: string;
}

const IDENTITY_CHANGED = 'Image identity changed';
const DOWNLOAD_FAILED = 'Image download failed';
const BYTES_CHANGED = 'Image bytes changed';

/** Downloads an image artifact part by part, checking every digest; gives an object URL. */
export async function image(core: CloudCore, ref: ImageRef): Promise<string> {
  const base = `/v1/artifacts/${encodeURIComponent(ref.artifact_id)}`;
  const answer = await core.json<{ artifact?: Record<string, unknown> }>(base);
  const record = answer?.artifact;
  if (
    !record ||
    record.id !== ref.artifact_id ||
    record.status !== 'ready' ||
    record.kind !== ref.kind ||
    record.manifest_sha256 !== ref.manifest_sha256 ||
    typeof record.manifest !== 'object' ||
    record.manifest === null
  ) {
    throw new Error(IDENTITY_CHANGED);
  }
  const manifestText = JSON.stringify(record.manifest);
  if ((await sha256Hex(new TextEncoder().encode(manifestText))) !== ref.manifest_sha256) {
    throw new Error(IDENTITY_CHANGED);
  }
  const parts = (record.manifest as { parts?: unknown }).parts;
  if (!Array.isArray(parts)) throw new Error(IDENTITY_CHANGED);

  const chunks: ArrayBuffer[] = [];
  for (let n = 0; n < parts.length; n += 1) {
    const part = parts[n] as ManifestPart;
    const bytes = await core.fetchWithin(`${base}/parts/${n}`, {}, (response) => {
      if (response.status < 200 || response.status > 299) throw new Error(DOWNLOAD_FAILED);
      return response.arrayBuffer();
    });
    if (bytes.byteLength !== part?.size || (await sha256Hex(bytes)) !== part.sha256) {
      throw new Error(BYTES_CHANGED);
    }
    chunks.push(bytes);
  }
  return URL.createObjectURL(new Blob(chunks, { type: 'image/jpeg' }));
}

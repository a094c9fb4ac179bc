import { sha256 } from '@noble/hashes/sha2.js';
import { bytesToHex } from '@noble/hashes/utils.js';

/** SHA-256 of the bytes as 64 lowercase hexadecimal characters. */
export async function sha256Hex(bytes: BufferSource): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  let hex = '';
  for (const b of digest) hex += b.toString(16).padStart(2, '0');
  return hex;
}

/** Bytes of a file read and hashed at a time. */
export const BLOB_DIGEST_CHUNK = 1024 * 1024;

/**
 * SHA-256 of a file or blob, read a chunk at a time: only one chunk is held at once, and the
 * page gets its turn between chunks, so a 90 MB video neither doubles in memory nor freezes the
 * window.
 */
export async function sha256HexOfBlob(blob: Blob, chunkSize = BLOB_DIGEST_CHUNK): Promise<string> {
  const hash = sha256.create();
  for (let offset = 0; offset < blob.size; offset += chunkSize) {
    const chunk = new Uint8Array(await blob.slice(offset, offset + chunkSize).arrayBuffer());
    hash.update(chunk);
  }
  return bytesToHex(hash.digest());
}

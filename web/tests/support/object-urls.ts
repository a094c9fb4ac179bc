// Records the object URLs the page makes and releases; each is still made and released for real.
import { vi } from 'vitest';

export interface ObjectUrlRecord {
  created: string[];
  revoked: string[];
}

export function recordObjectUrls(): ObjectUrlRecord {
  const record: ObjectUrlRecord = { created: [], revoked: [] };
  const make = URL.createObjectURL.bind(URL);
  const free = URL.revokeObjectURL.bind(URL);
  vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
    const url = make(blob as Blob);
    record.created.push(url);
    return url;
  });
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => {
    record.revoked.push(url);
    free(url);
  });
  return record;
}

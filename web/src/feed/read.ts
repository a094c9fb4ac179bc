// Defensive reads of feed event fields: a missing or mistyped field counts as absent.
import type { ArtifactRef, AttachmentNote, ProjectRecord } from './types';

export function textField(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

export function numberField(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
}

export function arrayField<T>(value: unknown): readonly T[] | undefined {
  return Array.isArray(value) ? (value as T[]) : undefined;
}

export function recordField(value: unknown): Record<string, unknown> | undefined {
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : undefined;
}

/** A project record keeps only its fields of the right type. */
export function projectRecordOf(value: unknown): ProjectRecord | null {
  const record = recordField(value);
  if (!record) return null;
  const project: ProjectRecord = {};
  for (const key of ['name', 'status', 'art_style'] as const) if (typeof record[key] === 'string') project[key] = record[key];
  return project;
}

/** The notes of a user event's attached files: each one an object, its fields read as their types. */
export function attachmentNotesOf(value: unknown): AttachmentNote[] | undefined {
  if (!Array.isArray(value)) return undefined;
  const notes: AttachmentNote[] = [];
  for (const entry of value) {
    const record = recordField(entry);
    if (!record) continue;
    const bytes = numberField(record.bytes);
    notes.push({ name: textField(record.name), content_type: textField(record.content_type), bytes: bytes !== undefined && bytes >= 0 ? bytes : 0 });
  }
  return notes;
}

/** An artifact reference with its three texts, or none. */
export function artifactRefOf(value: unknown): ArtifactRef | undefined {
  const record = recordField(value);
  if (!record) return undefined;
  const { artifact_id, kind, manifest_sha256 } = record;
  if (typeof artifact_id !== 'string' || typeof kind !== 'string' || typeof manifest_sha256 !== 'string') return undefined;
  return { artifact_id, kind, manifest_sha256 };
}

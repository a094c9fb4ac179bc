// Defensive reads of feed event fields: a missing or mistyped field counts as absent.

export function textField(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

export function numberField(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
}

export function arrayField<T>(value: unknown): readonly T[] | undefined {
  return Array.isArray(value) ? (value as T[]) : undefined;
}

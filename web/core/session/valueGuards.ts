// Small type guards shared by the checks of what the service and the storage hand us.

/** A plain object, as JSON gives one; not null, not a list. */
export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function isFiniteNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

/**
 * An id of the service: non-empty text. A number is not taken over as text,
 * since the client compares ids exactly and sends them back in paths.
 */
export function isId(value: unknown): value is string {
  return typeof value === 'string' && value !== '';
}

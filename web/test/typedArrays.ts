// Vitest's deep equality walks a typed array as an object of indexed keys: 1.4 s to compare two of
// 100,000 bytes, and tests compare files' bytes of megabytes. Two typed arrays of the same kind are
// compared here element by element, as that walk would (Object.is per element); anything else,
// typed arrays of two kinds or realms included, is left to it.
export function sameTypedArrays(a: unknown, b: unknown): boolean | undefined {
  if (!ArrayBuffer.isView(a) || !ArrayBuffer.isView(b) || Object.getPrototypeOf(a) !== Object.getPrototypeOf(b)) return undefined;
  if (Object.prototype.toString.call(a) === '[object DataView]') return undefined;
  const x = a as unknown as ArrayLike<unknown>;
  const y = b as unknown as ArrayLike<unknown>;
  if (x.length !== y.length) return false;
  for (let i = 0; i < x.length; i += 1) if (!Object.is(x[i], y[i])) return false;
  return true;
}

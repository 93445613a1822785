import { describe, expect, it } from 'vitest';

// The quick comparison of typed arrays (./typedArrays.ts, installed by the setup) must agree with
// the deep equality it stands in for.
describe('typed arrays in toEqual', () => {
  const big = Uint8Array.from({ length: 100_000 }, (_, i) => i % 251);
  const lastDiffers = big.slice();
  lastDiffers[99_999] = 255;

  it.each<[string, unknown, unknown, boolean]>([
    ['the same bytes', big, big.slice(), true],
    ['one byte differing at the end', big, lastDiffers, false],
    ['a shorter array', new Uint8Array([1, 2]), new Uint8Array([1, 2, 3]), false],
    ['two empty arrays', new Uint16Array(0), new Uint16Array(0), true],
    ['+0 and -0', new Float64Array([0]), new Float64Array([-0]), false],
    ['NaN and NaN', new Float32Array([NaN]), new Float32Array([NaN]), true],
    ['two kinds with the same values', new Uint8Array([1]), new Int8Array([1]), false],
    ['inside objects', { data: new Uint8Array([1, 2]) }, { data: new Uint8Array([1, 2]) }, true],
    ['inside objects, differing', { data: new Uint8Array([1, 2]) }, { data: new Uint8Array([1, 3]) }, false],
    ['a typed array and a plain array', new Uint8Array([1]), [1], false],
  ])('%s', (_name, a, b, equal) => {
    if (equal) expect(a).toEqual(b);
    else expect(a).not.toEqual(b);
  });

  it('keeps toStrictEqual telling a Buffer from a Uint8Array', () => {
    expect(new Uint8Array([1])).not.toStrictEqual(Buffer.from([1]));
  });
});

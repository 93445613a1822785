import { describe, expect, it } from 'vitest';
import { base64ToBytes, bytesToBase64 } from './base64';

// A reference encoder that works on the whole input at once.
const reference = (bytes: Uint8Array) => Buffer.from(bytes).toString('base64');

describe('Base64', () => {
  it.each([
    ['no bytes', 0],
    ['one byte', 1],
    ['two bytes (one padding)', 2],
    ['exactly one chunk', 8_192],
    ['one byte over a chunk', 8_193],
    ['100,000 bytes over several chunks', 100_000],
  ])('encodes %s as the one-step standard encoding, and decodes it back', (_name, size) => {
    const bytes = Uint8Array.from({ length: size }, (_, i) => (i * 131 + 7) % 256);
    const text = bytesToBase64(bytes);
    expect(text).toBe(reference(bytes));
    expect(base64ToBytes(text)).toEqual(bytes);
  });

  it.each(['not base64!', 'a', 'ab=c', '#$%&'])('refuses %j', (text) => {
    expect(() => base64ToBytes(text)).toThrow();
  });
});

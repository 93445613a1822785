import { describe, expect, it, vi } from 'vitest';
import { withoutBidiControls } from '../desktop/path';
import { clipped, shownName } from './display';

vi.mock('../desktop/path', async (actual) => {
  const real = await actual<typeof import('../desktop/path')>();
  return { ...real, withoutBidiControls: vi.fn(real.withoutBidiControls) };
});

describe('shownName', () => {
  it.each([
    ['report\u202egpj.exe.md', 'reportgpj.exe.md'],
    ['\u2066a\u2069\u202ab\u202c', 'ab'],
    ['普通名称.docx', '普通名称.docx'],
  ])('%j shows as %j', (name, shown) => {
    expect(shownName(name)).toBe(shown);
  });

  it('cuts a huge name, never inside a surrogate pair', () => {
    expect(clipped('ab😀cd', 3)).toBe('ab…');
    expect(clipped('x'.repeat(1_000_000)).length).toBe(2001);
    expect(shownName('y'.repeat(10_000)).length).toBe(501);
  });

  it.each([
    ['a megabyte of one letter', '长'.repeat(1_000_000), `${'长'.repeat(500)}…`],
    ['controls before a megabyte', `${'\u202e'.repeat(600)}${'a'.repeat(1_000_000)}`, `${'a'.repeat(500)}…`],
    ['a head of controls', `${'\u2066'.repeat(2500)}${'b'.repeat(1_000_000)}`, `${'b'.repeat(500)}…`],
    ['a surrogate pair across the head', `${'c'.repeat(999)}😀${'d'.repeat(1_000_000)}`, `${'c'.repeat(500)}…`],
  ])('shows %s as its cleaned head, and cleans no more than that head', (_, name, shown) => {
    vi.mocked(withoutBidiControls).mockClear();
    expect(shownName(name)).toBe(shown);
    for (const [text] of vi.mocked(withoutBidiControls).mock.calls) expect(text.length).toBeLessThanOrEqual(1000);
  });
});

import { describe, expect, it } from 'vitest';
import { clipped, shownName } from './display';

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
});

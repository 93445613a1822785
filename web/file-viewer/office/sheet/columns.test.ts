import { cellAddress, columnLetters } from './columns';

describe('columnLetters', () => {
  it.each([
    [0, 'A'],
    [1, 'B'],
    [25, 'Z'],
    [26, 'AA'],
    [27, 'AB'],
    [51, 'AZ'],
    [52, 'BA'],
    [701, 'ZZ'],
    [702, 'AAA'],
    [16383, 'XFD'],
  ])('%i → %s', (index, letters) => {
    expect(columnLetters(index)).toBe(letters);
  });

  it('round-trips every index through bijective base 26', () => {
    for (let index = 0; index < 20000; index += 1) {
      let back = 0;
      for (const letter of columnLetters(index)) back = back * 26 + (letter.charCodeAt(0) - 64);
      expect(back - 1).toBe(index);
    }
  });

  it('writes an address as letters and a 1-based row', () => {
    expect(cellAddress(0, 0)).toBe('A1');
    expect(cellAddress(199, 27)).toBe('AB200');
  });
});

import { countLines, cutLongLines, formatTextSize, gutterText, hasLongLine, LINE_DISPLAY_LIMIT, planTextDisplay, TEXT_DISPLAY_LIMIT, TEXT_HIGHLIGHT_LIMIT } from './limits';

describe('countLines', () => {
  it.each([
    ['', 1],
    ['one', 1],
    ['one\n', 2],
    ['a\nb\nc', 3],
    ['a\r\nb\r\n', 3],
    ['a\rb', 2],
    ['a\r\rb', 3],
    ['a\n\rb', 3],
    ['\n\n\n', 4],
  ])('%j has %i lines', (text, lines) => {
    expect(countLines(text)).toBe(lines);
  });
});

describe('planTextDisplay', () => {
  it('cuts a text past the display limit and skips highlighting', () => {
    const text = 'x'.repeat(99) + '\n';
    const whole = text.repeat(7000); // 700,000 characters
    const plan = planTextDisplay(whole);
    expect(plan.truncated).toBe(true);
    expect(plan.shown).toHaveLength(TEXT_DISPLAY_LIMIT);
    expect(whole.startsWith(plan.shown)).toBe(true);
    expect(plan.highlight).toBe(false);
    expect(plan.totalLines).toBe(7001);
    expect(plan.shownLines).toBe(6001);
  });

  it.each([
    ['at the highlight limit', TEXT_HIGHLIGHT_LIMIT, false, true],
    ['one past the highlight limit', TEXT_HIGHLIGHT_LIMIT + 1, false, false],
    ['at the display limit', TEXT_DISPLAY_LIMIT, false, false],
    ['one past the display limit', TEXT_DISPLAY_LIMIT + 1, true, false],
  ])('%s', (_label, length, truncated, highlight) => {
    const plan = planTextDisplay('a'.repeat(length));
    expect(plan.truncated).toBe(truncated);
    expect(plan.highlight).toBe(highlight);
    expect(plan.shown.length).toBe(Math.min(length, TEXT_DISPLAY_LIMIT));
  });
});

describe('gutterText', () => {
  it.each([
    [0, '1'],
    [1, '1'],
    [3, '1\n2\n3'],
  ])('%i lines', (lines, text) => {
    expect(gutterText(lines)).toBe(text);
  });
});

describe('formatTextSize', () => {
  it.each([
    [Number.NaN, '0 B'],
    [Number.POSITIVE_INFINITY, '0 B'],
    [-1, '0 B'],
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.00 KB'],
    [1536, '1.50 KB'],
    [10 * 1024, '10.0 KB'],
    [600_000, '585.9 KB'],
    [1024 ** 2, '1.00 MB'],
    [80 * 1024 ** 2, '80.0 MB'],
    [3 * 1024 ** 3, '3.00 GB'],
    [2048 * 1024 ** 3, '2048.0 GB'],
  ])('%d bytes read %s', (value, text) => {
    expect(formatTextSize(value)).toBe(text);
  });
});

describe('long lines', () => {
  const L = LINE_DISPLAY_LIMIT;
  const line = (length: number, c = 'A') => c.repeat(length);
  it.each([
    ['short lines', 'a\nb\n', 'a\nb\n', 0],
    ['a line at the limit', line(L), line(L), 0],
    ['a line one past the limit', line(L + 1), line(L), 1],
    ['a long first, middle and last line', `${line(L + 5)}\nok\n${line(3 * L, 'B')}\n\n${line(L + 1, 'C')}`, `${line(L)}\nok\n${line(L, 'B')}\n\n${line(L, 'C')}`, 3],
    ['CRLF line ends', `${line(L + 2)}\r\nx\r\n`, `${line(L)}\nx\n`, 1],
    // A lone CR ends a line as the count says; drawn, a CR would be a space.
    ['CR-only lines, none long, longer together than one line may be', `${line(6000)}\r${line(6000, 'B')}\r${line(6000, 'C')}`, `${line(6000)}\n${line(6000, 'B')}\n${line(6000, 'C')}`, 0],
    ['a long line among CR-only ones', `${line(6000)}\r${line(L + 1, 'B')}\r`, `${line(6000)}\n${line(L, 'B')}\n`, 1],
    ['mixed line ends', `${line(L + 1)}\r\n${line(L + 1, 'B')}\r${line(L + 1, 'C')}\n`, `${line(L)}\n${line(L, 'B')}\n${line(L, 'C')}\n`, 3],
  ])('%s', (_name, text, drawn, cut) => {
    expect(hasLongLine(text)).toBe(cut > 0);
    expect(cutLongLines(text)).toEqual({ text: drawn, cut });
    expect(countLines(drawn)).toBe(countLines(text));
  });

  it('a plan draws the shown text with its long lines cut and keeps the rest of the plan', () => {
    const text = `${line(1_000_000)}\nend`;
    const plan = planTextDisplay(text);
    expect(plan.shown).toHaveLength(TEXT_DISPLAY_LIMIT);
    expect(plan.drawn).toBe(line(L));
    expect(plan.cutLines).toBe(1);
    expect(plan.shownLines).toBe(1);
    expect(plan.totalLines).toBe(2);
  });
});

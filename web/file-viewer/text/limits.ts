// How much of a text enters the page, how it is counted and how its size reads.

/** Characters shown (and summarised); copy and download keep the whole text. */
export const TEXT_DISPLAY_LIMIT = 600_000;
/** Above this many shown characters highlighting would stall scrolling. */
export const TEXT_HIGHLIGHT_LIMIT = 180_000;
/**
 * Characters of one line shown. A line without spaces (Base64, a minified file) offers the browser
 * no place to break, and laid out wrapped, 100,000 of its characters hold the page for seconds.
 */
export const LINE_DISPLAY_LIMIT = 10_000;

/** Lines split at CRLF, CR or LF; the empty text is one line, and a final line break opens one more. */
export function countLines(text: string): number {
  let lines = 1;
  for (let i = 0; i < text.length; i += 1) {
    const code = text.charCodeAt(i);
    if (code === 10) lines += 1;
    else if (code === 13) {
      lines += 1;
      if (text.charCodeAt(i + 1) === 10) i += 1;
    }
  }
  return lines;
}

export interface TextDisplayPlan {
  shown: string;
  /** What the view draws: the shown text with every line cut at LINE_DISPLAY_LIMIT. */
  drawn: string;
  /** Lines of the shown text that were cut. */
  cutLines: number;
  truncated: boolean;
  highlight: boolean;
  totalLines: number;
  shownLines: number;
}

/** Whether a line of the text is longer than LINE_DISPLAY_LIMIT. */
export function hasLongLine(text: string): boolean {
  let start = 0;
  for (let end = text.indexOf('\n'); ; end = text.indexOf('\n', start)) {
    if ((end < 0 ? text.length : end) - start > LINE_DISPLAY_LIMIT) return true;
    if (end < 0) return false;
    start = end + 1;
  }
}

/** The text with every line cut at LINE_DISPLAY_LIMIT, and how many were; the line count stays. */
export function cutLongLines(text: string): { text: string; cut: number } {
  if (!hasLongLine(text)) return { text, cut: 0 };
  const parts: string[] = [];
  let cut = 0;
  let start = 0;
  for (let end = text.indexOf('\n'); ; end = text.indexOf('\n', start)) {
    const stop = end < 0 ? text.length : end;
    if (stop - start > LINE_DISPLAY_LIMIT) cut += 1;
    parts.push(text.slice(start, Math.min(stop, start + LINE_DISPLAY_LIMIT)));
    if (end < 0) break;
    start = end + 1;
  }
  return { text: parts.join('\n'), cut };
}

export function planTextDisplay(text: string): TextDisplayPlan {
  const truncated = text.length > TEXT_DISPLAY_LIMIT;
  const shown = truncated ? text.slice(0, TEXT_DISPLAY_LIMIT) : text;
  const totalLines = countLines(text);
  const { text: drawn, cut: cutLines } = cutLongLines(shown);
  return {
    shown,
    drawn,
    cutLines,
    truncated,
    highlight: shown.length <= TEXT_HIGHLIGHT_LIMIT,
    totalLines,
    shownLines: truncated ? countLines(shown) : totalLines,
  };
}

/** "1 2 … n" one per line, at least one: the gutter is a single element, not one per line. */
export function gutterText(lines: number): string {
  const count = Math.max(1, lines);
  const numbers = new Array<string>(count);
  for (let i = 0; i < count; i += 1) numbers[i] = String(i + 1);
  return numbers.join('\n');
}

const SIZE_UNITS = ['KB', 'MB', 'GB'];

export function formatTextSize(value: number): string {
  if (!Number.isFinite(value) || value < 0) return '0 B';
  if (value < 1024) return `${value} B`;
  let size = value / 1024;
  let unit = 0;
  while (size >= 1024 && unit < SIZE_UNITS.length - 1) {
    size /= 1024;
    unit += 1;
  }
  return `${size.toFixed(size >= 10 ? 1 : 2)} ${SIZE_UNITS[unit]}`;
}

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

// Lines end at CR LF, CR or LF, as they are counted: old Mac exports and some CSV writers end
// theirs with CR alone.
const LINE_END = /\r\n?|\n/g;

/** Whether a line of the text is longer than LINE_DISPLAY_LIMIT. */
export function hasLongLine(text: string): boolean {
  if (text.length <= LINE_DISPLAY_LIMIT) return false;
  const pattern = new RegExp(LINE_END.source, 'g');
  let start = 0;
  for (let match = pattern.exec(text); match; match = pattern.exec(text)) {
    if (match.index - start > LINE_DISPLAY_LIMIT) return true;
    start = match.index + match[0].length;
  }
  return text.length - start > LINE_DISPLAY_LIMIT;
}

/**
 * The text as the view draws it: every line cut at LINE_DISPLAY_LIMIT, and how many were; lines end
 * in LF, since the view draws a lone CR as a space. The line count stays.
 */
export function cutLongLines(text: string): { text: string; cut: number } {
  const lines = text.split(LINE_END);
  let cut = 0;
  for (let i = 0; i < lines.length; i += 1) {
    if (lines[i].length <= LINE_DISPLAY_LIMIT) continue;
    lines[i] = lines[i].slice(0, LINE_DISPLAY_LIMIT);
    cut += 1;
  }
  return { text: lines.join('\n'), cut };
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

// Splits a growing markdown text into its top-level blocks, so a streaming reply re-parses only
// its last block. CommonMark closes a block for good once a later top-level block has begun, and
// a block after a blank line starts afresh at the top level; so every block but the last is
// finished and renders the same on its own. Definitions (link references,
// footnotes) reach across blocks: a text that may hold one is rendered whole instead.
import { unified } from 'unified';
import remarkParse from 'remark-parse';
import remarkGfm from 'remark-gfm';

const parser = unified().use(remarkParse).use(remarkGfm).freeze();

/** Every definition of CommonMark and GFM ends its label with "]:" (`[a]: /u`, `[^1]: note`). */
export const DEFINITION_MARK = ']:';

export interface BlockSplit {
  /** Finished pieces: top-level blocks, those without a blank line between them together. */
  finished: readonly string[];
  /** The last block, still open to what comes next. */
  tail: string;
  /** The text may hold a definition: render it whole. */
  whole: boolean;
}

function lineStart(text: string, offset: number): number {
  return text.lastIndexOf('\n', offset - 1) + 1;
}

/**
 * Follows one text as it grows. `update` with a text that extends the last one parses only from
 * the start of the last open block; any other text starts over.
 */
export class BlockSplitter {
  private text = '';
  private finished: string[] = [];
  /** Offset of the first character after the finished blocks. */
  private finishedEnd = 0;
  private whole = false;
  /** Where the current line stands: 0 in text, 1 blank so far, 2 blank after a blank line. */
  private lineState = 1;

  /**
   * `appending`: the text only grows at its end (a streaming reply). Then only the open text is
   * compared with the last one; the finished part is compared too, an O(length) check, whenever
   * `appending` is false.
   */
  update(content: string, appending = false): BlockSplit {
    if (content !== this.text) {
      if (!this.extends(content, appending)) this.reset();
      // A "]" may have ended the last text: look one character back.
      if (!this.whole && content.includes(DEFINITION_MARK, Math.max(0, this.text.length - 1))) this.whole = true;
      const added = this.text.length;
      this.text = content;
      if (!this.whole && this.mayStartPiece(added)) this.advance();
    }
    if (this.whole) return { finished: [], tail: content, whole: true };
    return { finished: this.finished, tail: content.slice(this.finishedEnd), whole: false };
  }

  private extends(content: string, appending: boolean): boolean {
    if (content.length < this.text.length) return false;
    if (!appending) return content.startsWith(this.text);
    // The open text, and the few characters before it, must be as they were.
    const from = Math.max(0, this.finishedEnd - 64);
    return content.startsWith(this.text.slice(from), from);
  }

  private reset(): void {
    this.text = '';
    this.finished = [];
    this.finishedEnd = 0;
    this.whole = false;
    this.lineState = 1;
  }

  /**
   * Pieces begin only at a line with text after a blank line: only then can the finished pieces
   * change, and the open text is parsed again. Reads just the characters added since `from`.
   */
  private mayStartPiece(from: number): boolean {
    let found = false;
    let state = this.lineState;
    for (let i = from; i < this.text.length; i += 1) {
      const c = this.text.charCodeAt(i);
      if (c === 10) state = state === 0 ? 1 : 2;
      else if (c !== 32 && c !== 9 && c !== 13) {
        if (state === 2) found = true;
        state = 0;
      }
    }
    this.lineState = state;
    return found;
  }

  private advance(): void {
    const open = this.text.slice(this.finishedEnd);
    const nodes = parser.parse(open).children;
    // A block that follows the one before without a blank line may have been shaped by it (an
    // open paragraph decides what may interrupt it): such blocks stay together in one piece.
    const pieces: { start: number; end: number }[] = [];
    let lastLine = -1;
    for (const node of nodes) {
      const { start, end } = node.position!;
      const last = pieces.at(-1);
      if (last && start.line <= lastLine + 1) last.end = end.offset!;
      else pieces.push({ start: lineStart(open, start.offset!), end: end.offset! });
      lastLine = end.line;
    }
    if (pieces.length < 2) return;
    // A piece ends where its last block ends: blank lines after it are no part of it, and a
    // fence that its container's end closed must not take them in when parsed alone.
    const added = pieces.slice(0, -1).map(({ start, end }) => open.slice(start, end));
    // A fresh array: renderers compare the list by identity.
    this.finished = [...this.finished, ...added];
    this.finishedEnd += pieces.at(-1)!.start;
  }
}

/** The top-level blocks of a whole text, as the splitter cuts them (for tests and benches). */
export function splitBlocks(content: string): BlockSplit {
  return new BlockSplitter().update(content);
}

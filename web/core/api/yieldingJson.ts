// JSON.parse of a large reply in slices, so that no one task holds the page: the text is walked
// once, and every container larger than PIECE_CHARS is built from its elements, each element
// (or the whole of a smaller container) parsed by JSON.parse. The result equals JSON.parse's, and
// any text JSON.parse refuses is refused (with a SyntaxError). A body read in pieces is walked as
// its pieces: joined, a reply of megabytes of Chinese text became one string of twice its size, and
// making it was itself a task of 100-200 ms.

/** Texts shorter than this are parsed in one go. */
export const YIELDING_FROM_CHARS = 256 * 1024;
/** Containers at most this long are parsed whole by JSON.parse. */
const PIECE_CHARS = 16 * 1024;
/** Bytes decoded at a time. */
const DECODE_BYTES = 128 * 1024;
/** How long one slice may run before the parse gives way. */
const SLICE_MS = 8;

const OPEN_OBJECT = 0x7b; // {
const CLOSE_OBJECT = 0x7d; // }
const OPEN_ARRAY = 0x5b; // [
const CLOSE_ARRAY = 0x5d; // ]
const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const COMMA = 0x2c;
const COLON = 0x3a;

interface Big {
  start: number;
  end: number;
  value: unknown;
}

/** A container being walked. Frames are kept per depth and reused. */
interface Frame {
  object: boolean;
  open: number;
  /** The separators at this depth (commas), in order. */
  commas: number[];
  /** Per element of an object: where its colon is (-1: none yet). */
  colons: number[];
  colon: number;
  /** Elements that are large containers already built, by element index. */
  bigs: Map<number, Big> | null;
}

/** What the walk reads of its text: a string, or `Pieces` of one. */
type Text = Pick<string, 'length' | 'charCodeAt' | 'indexOf' | 'slice'>;

/** A text held as the pieces it was decoded in, read as one by position. */
export class Pieces implements Text {
  readonly length: number;
  private readonly parts: string[];
  private readonly starts: number[];
  /** The piece last read: its index, where it starts and ends. */
  private k = 0;
  private start = 0;
  private end = 0;
  private current = '';

  constructor(parts: readonly string[]) {
    this.parts = parts.filter((part) => part.length > 0);
    this.starts = [];
    let at = 0;
    for (const part of this.parts) {
      this.starts.push(at);
      at += part.length;
    }
    this.length = at;
    if (this.parts.length > 0) this.seek(0);
  }

  /** Makes the piece holding `i` (within the text) the current one. */
  private seek(i: number): void {
    let lo = 0;
    let hi = this.parts.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (this.starts[mid]! <= i) lo = mid;
      else hi = mid - 1;
    }
    this.k = lo;
    this.current = this.parts[lo]!;
    this.start = this.starts[lo]!;
    this.end = this.start + this.current.length;
  }

  charCodeAt(i: number): number {
    if (i < this.start || i >= this.end) {
      if (i < 0 || i >= this.length) return NaN;
      this.seek(i);
    }
    return this.current.charCodeAt(i - this.start);
  }

  indexOf(search: string, from = 0): number {
    if (search.length !== 1) throw new Error('Pieces.indexOf looks for one character');
    if (from >= this.length) return -1;
    const start = Math.max(0, from);
    if (start < this.start || start >= this.end) this.seek(start);
    for (let k = this.k, local = start - this.start; k < this.parts.length; k += 1, local = 0) {
      const found = this.parts[k]!.indexOf(search, local);
      if (found >= 0) return this.starts[k]! + found;
    }
    return -1;
  }

  slice(from = 0, to = this.length): string {
    const a = Math.max(0, Math.min(from, this.length));
    const b = Math.max(a, Math.min(to, this.length));
    if (a === b) return '';
    if (a < this.start || a >= this.end) this.seek(a);
    if (b <= this.end) return this.current.slice(a - this.start, b - this.start);
    const out: string[] = [];
    for (let k = this.k; k < this.parts.length && this.starts[k]! < b; k += 1) {
      out.push(this.parts[k]!.slice(Math.max(0, a - this.starts[k]!), b - this.starts[k]!));
    }
    return out.join('');
  }
}

function syntaxError(what: string, at: number): SyntaxError {
  return new SyntaxError(`JSON: ${what} at position ${at}`);
}

function isBlank(text: Text, from: number, to: number): boolean {
  for (let i = from; i < to; i += 1) {
    const c = text.charCodeAt(i);
    if (c !== 0x20 && c !== 0x0a && c !== 0x0d && c !== 0x09) return false;
  }
  return true;
}

/** The end (exclusive) of the string whose opening quote is at `at`. */
function stringEnd(text: Text, at: number): number {
  let close = text.indexOf('"', at + 1);
  for (;;) {
    if (close < 0) throw syntaxError('unterminated string', at);
    let backslashes = 0;
    while (text.charCodeAt(close - 1 - backslashes) === BACKSLASH) backslashes += 1;
    if (backslashes % 2 === 0) return close + 1;
    close = text.indexOf('"', close + 1);
  }
}

function defineOwn(target: Record<string, unknown>, key: string, value: unknown): void {
  // As JSON.parse makes it: "__proto__" is an own property, never the prototype.
  if (key === '__proto__') Object.defineProperty(target, key, { value, writable: true, enumerable: true, configurable: true });
  else target[key] = value;
}

/** The value of one element's text from `from` to `to`, which may hold one large container already built. */
function elementValue(text: Text, from: number, to: number, big: Big | undefined): unknown {
  if (big === undefined) return JSON.parse(text.slice(from, to));
  if (!isBlank(text, from, big.start) || !isBlank(text, big.end, to)) throw syntaxError('unexpected text beside a value', from);
  return big.value;
}

/** Builds a large container from its walked frame, giving way between elements. */
function* build(text: Text, frame: Frame, close: number, deadline: { at: number }): Generator<void, unknown> {
  const { commas, colons, bigs } = frame;
  const count = commas.length + 1;
  if (commas.length === 0 && bigs === null && isBlank(text, frame.open + 1, close)) return frame.object ? {} : [];
  const out: unknown[] | Record<string, unknown> = frame.object ? {} : [];
  for (let k = 0; k < count; k += 1) {
    if ((k & 63) === 0 && performance.now() > deadline.at) yield;
    const from = k === 0 ? frame.open + 1 : commas[k - 1]! + 1;
    const to = k < commas.length ? commas[k]! : close;
    const big = bigs?.get(k);
    if (frame.object) {
      const colon = colons[k]!;
      if (colon < 0) throw syntaxError('expected ":"', from);
      if (big !== undefined && big.start < colon) throw syntaxError('a key that is no string', big.start);
      const key: unknown = JSON.parse(text.slice(from, colon));
      if (typeof key !== 'string') throw syntaxError('a key that is no string', from);
      defineOwn(out as Record<string, unknown>, key, elementValue(text, colon + 1, to, big));
    } else {
      (out as unknown[]).push(elementValue(text, from, to, big));
    }
  }
  return out;
}

function* walk(text: Text, deadline: { at: number }, pieceChars: number): Generator<void, unknown> {
  const frames: Frame[] = [];
  let depth = -1;
  const length = text.length;
  let i = 0;
  while (i < length && isBlank(text, i, i + 1)) i += 1;
  const first = text.charCodeAt(i);
  if (first !== OPEN_OBJECT && first !== OPEN_ARRAY) return JSON.parse(text.slice(0, length));
  let steps = 0;
  while (i < length) {
    if ((++steps & 4095) === 0 && performance.now() > deadline.at) yield;
    const c = text.charCodeAt(i);
    if (c === QUOTE) {
      i = stringEnd(text, i);
      continue;
    }
    if (c === OPEN_OBJECT || c === OPEN_ARRAY) {
      depth += 1;
      let frame = frames[depth];
      if (frame === undefined) {
        frame = { object: false, open: 0, commas: [], colons: [], colon: -1, bigs: null };
        frames[depth] = frame;
      }
      frame.object = c === OPEN_OBJECT;
      frame.open = i;
      frame.commas.length = 0;
      frame.colons.length = 0;
      frame.colon = -1;
      frame.bigs = null;
    } else if (c === CLOSE_OBJECT || c === CLOSE_ARRAY) {
      const frame = depth >= 0 ? frames[depth] : undefined;
      if (frame === undefined || frame.object !== (c === CLOSE_OBJECT)) throw syntaxError('unexpected bracket', i);
      if (frame.object) frame.colons.push(frame.colon);
      depth -= 1;
      if (depth < 0) {
        if (!isBlank(text, i + 1, length)) throw syntaxError('unexpected text after the end', i + 1);
        return yield* build(text, frame, i, deadline);
      }
      if (i - frame.open + 1 > pieceChars) {
        const value = yield* build(text, frame, i, deadline);
        const parent = frames[depth]!;
        const index = parent.commas.length;
        if (parent.bigs === null) parent.bigs = new Map();
        if (parent.bigs.has(index)) throw syntaxError('two values in one element', frame.open);
        parent.bigs.set(index, { start: frame.open, end: i + 1, value });
      }
    } else if (c === COMMA) {
      const frame = depth >= 0 ? frames[depth] : undefined;
      if (frame === undefined) throw syntaxError('unexpected ","', i);
      frame.commas.push(i);
      if (frame.object) {
        frame.colons.push(frame.colon);
        frame.colon = -1;
      }
    } else if (c === COLON) {
      const frame = depth >= 0 ? frames[depth] : undefined;
      if (frame === undefined || !frame.object || frame.colon >= 0) throw syntaxError('unexpected ":"', i);
      frame.colon = i;
    } else if (depth < 0) {
      throw syntaxError('unexpected text after the end', i);
    }
    i += 1;
  }
  throw syntaxError('unexpected end', length);
}

/** Gives way to the page: to a frame and to other tasks. */
export function nextTask(): Promise<void> {
  const scheduler = (globalThis as { scheduler?: { yield?: () => Promise<void> } }).scheduler;
  if (typeof scheduler?.yield === 'function') return scheduler.yield();
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

/** JSON.parse(text), in slices of a few milliseconds when the text is large; a text in pieces is never joined. */
export async function parseJsonYielding(text: string | Pieces, giveWay: () => Promise<void> = nextTask): Promise<unknown> {
  if (text.length < YIELDING_FROM_CHARS) return JSON.parse(text.slice(0, text.length));
  const deadline = { at: performance.now() + SLICE_MS };
  const steps = walk(text, deadline, PIECE_CHARS);
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
    await giveWay();
    deadline.at = performance.now() + SLICE_MS;
  }
}

/** The same walk in one go, building every container longer than `pieceChars` from its elements. */
export function parseJsonInPieces(text: string | Pieces, pieceChars: number): unknown {
  const steps = walk(text, { at: Number.POSITIVE_INFINITY }, pieceChars);
  const step = steps.next();
  if (!step.done) throw new Error('a walk without a deadline gave way');
  return step.value;
}

/**
 * The body of `res` as text, decoded chunk by chunk as it is read: read whole, a body of megabytes
 * was decoded in one long task.
 */
export async function readTextInSlices(res: Response, giveWay: () => Promise<void> = nextTask): Promise<string> {
  return (await readPiecesInSlices(res, giveWay)).slice();
}

/** As `readTextInSlices`, the text left in the pieces it was decoded in (for `parseJsonYielding`). */
export async function readPiecesInSlices(res: Response, giveWay: () => Promise<void> = nextTask): Promise<Pieces> {
  const body = res.body;
  if (body === null) return new Pieces([await res.text()]);
  const reader = body.getReader();
  const decoder = new TextDecoder();
  const parts: string[] = [];
  let sliceEnds = performance.now() + SLICE_MS;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    // A body that arrived before it was read comes as one chunk of megabytes; chunks already read
    // resolve at once, all in one task. Either way the decoding gives way now and then.
    for (let from = 0; from < value.length; from += DECODE_BYTES) {
      parts.push(decoder.decode(value.subarray(from, from + DECODE_BYTES), { stream: true }));
      if (performance.now() > sliceEnds) {
        await giveWay();
        sliceEnds = performance.now() + SLICE_MS;
      }
    }
  }
  parts.push(decoder.decode());
  return new Pieces(parts);
}

import { describe, expect, it } from 'vitest';
import { ReadableStream as NodeReadableStream } from 'node:stream/web';
import { parseJsonInPieces, parseJsonYielding, Pieces, readPiecesInSlices, readTextInSlices, YIELDING_FROM_CHARS } from './yieldingJson';

/** A small deterministic random source, so that a failing case can be found again. */
function randomSource(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

const AWKWARD_STRINGS = ['', 'a', '"', '\\', '\\"', 'a,b', '{[', ']}', ':', '中文', '\u2028', '\n\t', '\ud83d\ude00', '\\\\"'];

function randomValue(rand: () => number, depth: number): unknown {
  const pick = rand();
  if (depth > 4 || pick < 0.35) {
    const kinds = [
      () => null,
      () => rand() < 0.5,
      () => Math.round((rand() - 0.5) * 1e6) / 100,
      () => AWKWARD_STRINGS[Math.floor(rand() * AWKWARD_STRINGS.length)]!,
      () => 'x'.repeat(Math.floor(rand() * 40)),
    ];
    return kinds[Math.floor(rand() * kinds.length)]!();
  }
  const size = Math.floor(rand() * 6);
  if (pick < 0.65) return Array.from({ length: size }, () => randomValue(rand, depth + 1));
  const out: Record<string, unknown> = {};
  for (let k = 0; k < size; k += 1) out[rand() < 0.2 ? AWKWARD_STRINGS[k % AWKWARD_STRINGS.length]! : `k${k}`] = randomValue(rand, depth + 1);
  return out;
}

/** JSON text with whitespace of every kind between its tokens. */
function spaced(value: unknown, rand: () => number): string {
  const ws = () => [' ', '\n', '\t', '\r\n', ''][Math.floor(rand() * 5)]!;
  if (Array.isArray(value)) return `${ws()}[${ws()}${value.map((v) => spaced(v, rand)).join(`${ws()},`)}${ws()}]${ws()}`;
  if (value !== null && typeof value === 'object') {
    const parts = Object.entries(value).map(([k, v]) => `${ws()}${JSON.stringify(k)}${ws()}:${spaced(v, rand)}`);
    return `${ws()}{${parts.join(',')}${ws()}}${ws()}`;
  }
  return `${ws()}${JSON.stringify(value)}${ws()}`;
}

/** The text cut at random places, into pieces of 1 to `most` characters (an escape or a pair cut too). */
function cut(text: string, rand: () => number, most = 12): Pieces {
  const parts: string[] = [];
  for (let i = 0; i < text.length; ) {
    const n = 1 + Math.floor(rand() * most);
    parts.push(text.slice(i, i + n));
    i += n;
  }
  return new Pieces(parts);
}

function outcome(parse: () => unknown): unknown {
  try {
    return { value: parse() };
  } catch (err) {
    return { threw: err instanceof SyntaxError ? 'SyntaxError' : String(err) };
  }
}

describe('parseJsonInPieces', () => {
  it('gives what JSON.parse gives for any JSON, whichever containers are built from their elements', () => {
    const rand = randomSource(7);
    for (let n = 0; n < 400; n += 1) {
      const text = spaced({ list: randomValue(rand, 0), more: randomValue(rand, 1) }, rand);
      const expected = JSON.parse(text);
      for (const pieceChars of [0, 8, 64, 1e9]) {
        expect(parseJsonInPieces(text, pieceChars), `${text} (pieces over ${pieceChars})`).toEqual(expected);
        expect(parseJsonInPieces(cut(text, rand), pieceChars), `${text} cut (pieces over ${pieceChars})`).toEqual(expected);
      }
    }
  });

  it.each([
    ['a trailing comma in a list', '[1,2,]'],
    ['a trailing comma in an object', '{"a":1,}'],
    ['an empty element', '[1,,2]'],
    ['a leading comma', '[,1]'],
    ['two values in one element', '[1 2]'],
    ['a container beside a value', '[[1] 2]'],
    ['a value before a container', '[2 [1]]'],
    ['two containers in one element', '[[1][2]]'],
    ['a key without a value', '{"a"}'],
    ['a key without a colon', '{"a" 1}'],
    ['two colons', '{"a":1:2}'],
    ['a colon in a list', '[1:2]'],
    ['a key that is a number', '{1:2}'],
    ['a key that is a container', '{[1]:2}'],
    ['an unquoted key', '{a:1}'],
    ['a mismatched bracket', '[1}'],
    ['a closing bracket too many', '[1]]'],
    ['an unclosed list', '[1,[2]'],
    ['an unterminated string', '["abc]'],
    ['a string ending in an escaped quote', '["abc\\"]'],
    ['a raw line break in a string', '["a\nb"]'],
    ['a bad escape', '["\\x"]'],
    ['text after the end', '{"a":1} x'],
    ['a second document', '[1][2]'],
    ['a bad literal', '[tru]'],
    ['a leading zero', '[01]'],
    ['a comma after the end', '[1],'],
    ['nothing', ''],
    ['blank', '  \n '],
  ])('refuses %s as JSON.parse does', (_name, text) => {
    expect(outcome(() => JSON.parse(text))).toEqual({ threw: 'SyntaxError' });
    for (const pieceChars of [0, 1e9]) {
      expect(outcome(() => parseJsonInPieces(text, pieceChars))).toEqual({ threw: 'SyntaxError' });
      // Cut after every character: no token is whole in one piece.
      expect(outcome(() => parseJsonInPieces(new Pieces([...text]), pieceChars))).toEqual({ threw: 'SyntaxError' });
    }
  });

  it('makes "__proto__" an own property, never the prototype, as JSON.parse does', () => {
    const text = '{"__proto__":{"polluted":true},"list":[{"__proto__":{"x":1}}]}';
    const parsed = parseJsonInPieces(text, 0) as Record<string, unknown>;
    expect(Object.getPrototypeOf(parsed)).toBe(Object.prototype);
    expect(Object.getOwnPropertyDescriptor(parsed, '__proto__')?.value).toEqual({ polluted: true });
    expect(({} as Record<string, unknown>)['polluted']).toBeUndefined();
    expect(parsed).toEqual(JSON.parse(text));
  });

  it('keeps the last of repeated keys in the place of the first', () => {
    const text = '{"a":1,"b":2,"a":3}';
    const parsed = parseJsonInPieces(text, 0);
    expect(parsed).toEqual({ a: 3, b: 2 });
    expect(Object.keys(parsed as object)).toEqual(Object.keys(JSON.parse(text)));
  });
});

describe('Pieces', () => {
  it('reads as the text it holds: characters, searches and slices across the cuts', () => {
    const rand = randomSource(11);
    const text = '{"a":"\\\\\\"中文😀",  "b" : [1, "x\\"y"]}'.repeat(5);
    for (let n = 0; n < 50; n += 1) {
      // Empty pieces too, as a decoder may give them.
      const parts: string[] = [];
      for (let i = 0; i < text.length; i += parts[parts.length - 1]!.length) parts.push(text.slice(i, i + Math.floor(rand() * 6)));
      const pieces = new Pieces(parts);
      expect(pieces.length).toBe(text.length);
      for (let k = 0; k < 40; k += 1) {
        // Positions the walk asks for: from the start to one past the end.
        const i = Math.floor(rand() * (text.length + 2));
        const j = Math.floor(rand() * (text.length + 2));
        expect(pieces.charCodeAt(i), `at ${i}`).toEqual(text.charCodeAt(i));
        expect(pieces.indexOf('"', i), `quote from ${i}`).toBe(text.indexOf('"', i));
        expect(pieces.slice(i, j), `${i} to ${j}`).toBe(text.slice(i, j));
      }
    }
    expect(new Pieces([]).slice()).toBe('');
    expect(new Pieces(['', '']).indexOf('"', 0)).toBe(-1);
  });
});

describe('parseJsonYielding', () => {
  const element = (i: number) => ({ id: `order-${i}`, title: `套餐 ${i} "特惠"`, amount: i * 1.5, tags: ['a', { deep: [i] }], paid: i % 2 === 0 });
  const large = JSON.stringify({ orders: Array.from({ length: 20_000 }, (_, i) => element(i)), total: 20_000 });

  it('parses a large reply in several slices, giving what JSON.parse gives', async () => {
    expect(large.length).toBeGreaterThan(YIELDING_FROM_CHARS);
    let gaveWay = 0;
    const parsed = await parseJsonYielding(large, async () => {
      gaveWay += 1;
    });
    expect(parsed).toEqual(JSON.parse(large));
    expect(gaveWay).toBeGreaterThan(0);
  });

  it('parses a large reply in the pieces it was read in, never joining them', async () => {
    const parts = large.match(/[\s\S]{1,65536}/g)!;
    let gaveWay = 0;
    const parsed = await parseJsonYielding(new Pieces(parts), async () => {
      gaveWay += 1;
    });
    expect(parsed).toEqual(JSON.parse(large));
    expect(gaveWay).toBeGreaterThan(0);
  });

  it('refuses a large reply cut short, or spoilt at its end', async () => {
    await expect(parseJsonYielding(large.slice(0, -1))).rejects.toThrow(SyntaxError);
    await expect(parseJsonYielding(`${large.slice(0, -2)},]}`)).rejects.toThrow(SyntaxError);
    await expect(parseJsonYielding(large.replace('"order-19999"', 'order-19999'))).rejects.toThrow(SyntaxError);
  });

  it('parses a large text that is one string', async () => {
    const text = JSON.stringify('长'.repeat(YIELDING_FROM_CHARS));
    expect(await parseJsonYielding(text)).toBe('长'.repeat(YIELDING_FROM_CHARS));
  });
});

// jsdom has no streams of its own; the fetch the tests run on takes Node's.
const ReadableStream = NodeReadableStream as unknown as typeof globalThis.ReadableStream;

describe('readTextInSlices', () => {
  it('decodes a body whose characters are split between chunks, as text() does', async () => {
    const bytes = new TextEncoder().encode('\ufeff{"名称":"订单 😀 记录"}');
    // Every chunk a byte or two: each multi-byte character is cut somewhere.
    const chunks: Uint8Array[] = [];
    for (let i = 0; i < bytes.length; i += 1 + (i % 2)) chunks.push(bytes.slice(i, i + 1 + (i % 2)));
    const stream = () =>
      new ReadableStream<Uint8Array>({
        start(controller) {
          for (const chunk of chunks) controller.enqueue(chunk);
          controller.close();
        },
      });
    const expected = await new Response(stream()).text();
    expect(await readTextInSlices(new Response(stream()))).toBe(expected);
    expect(expected).toBe('{"名称":"订单 😀 记录"}');
  });

  it.each([
    ['decodes a large body that comes as one chunk', 4 * 1024 * 1024 * 3],
    ['reads a large body that comes in 64 KiB chunks', 64 * 1024],
  ])('gives way while it %s', async (_case, chunk) => {
    const text = '长'.repeat(4 * 1024 * 1024);
    const bytes = new TextEncoder().encode(text);
    const stream = new ReadableStream<Uint8Array>({
      start(controller) {
        for (let i = 0; i < bytes.length; i += chunk) controller.enqueue(bytes.slice(i, i + chunk));
        controller.close();
      },
    });
    let gaveWay = 0;
    const read = await readTextInSlices(new Response(stream), async () => {
      gaveWay += 1;
    });
    expect(read === text).toBe(true);
    expect(gaveWay).toBeGreaterThan(0);
  });

  it('keeps a large body in the pieces it was decoded in', async () => {
    const text = '{"名称":"' + '订单'.repeat(300_000) + '"}';
    const bytes = new TextEncoder().encode(text);
    const stream = new ReadableStream<Uint8Array>({
      start(controller) {
        for (let i = 0; i < bytes.length; i += 100_000) controller.enqueue(bytes.slice(i, i + 100_000));
        controller.close();
      },
    });
    const pieces = await readPiecesInSlices(new Response(stream));
    expect(pieces.slice() === text).toBe(true);
    expect(await parseJsonYielding(pieces)).toEqual({ 名称: '订单'.repeat(300_000) });
  });

  it('reads an empty body as empty text', async () => {
    expect(await readTextInSlices(new Response(null))).toBe('');
    expect(await readTextInSlices(new Response(''))).toBe('');
  });
});

import { afterEach, describe, expect, it, vi } from 'vitest';
import { API_BASE_URL } from '../../core/config';
import { useAuthStore } from '../../core/session/authStore';
import { withReadableFileObjects } from '../../test/fileObjects';
import { isLargeForPreview } from '../fileTypes';
import {
  cardKind,
  cardSize,
  cardSource,
  fetchCardFile,
  fetchCardPreview,
  formatCardTime,
  isEmptyContent,
  isMediaType,
  mediaMenuTarget,
} from './cardRules';

withReadableFileObjects();
const MIB = 1024 * 1024;

afterEach(() => {
  useAuthStore.setState({ token: null });
});

describe('card source and size', () => {
  it('takes data before url, and calls a reference beginning with http a link', () => {
    const cases: [string | undefined, string | undefined, ReturnType<typeof cardSource>][] = [
      ['QUJD', 'http://x/a', { reference: 'QUJD', remote: false, base64: 'QUJD' }],
      ['', 'http://x/a', { reference: 'http://x/a', remote: true, base64: '' }],
      [undefined, 'https://x/a', { reference: 'https://x/a', remote: true, base64: '' }],
      ['http://x/b', undefined, { reference: 'http://x/b', remote: true, base64: '' }],
      [undefined, undefined, { reference: '', remote: false, base64: '' }],
    ];
    for (const [data, url, want] of cases) expect(cardSource(data, url), `${data} ${url}`).toEqual(want);
  });

  it('a size is given, a local copy’s, or what Base64 decodes to; a link alone has none', () => {
    const local = new File([new Uint8Array(7)], 'a.bin');
    const base64Of4000 = 'A'.repeat(4000);
    const cases: [string, number | undefined, File | undefined, string, number | undefined][] = [
      ['given size wins', 123, local, base64Of4000, 123],
      ['local copy', undefined, local, base64Of4000, 7],
      ['4,000 Base64 characters are 3,000 bytes', undefined, undefined, base64Of4000, 3000],
      ['rounded down', undefined, undefined, 'QUJDRA=', 5],
      ['a link only: unknown', undefined, undefined, cardSource('', 'http://x/a.pdf').base64, undefined],
      ['nothing', undefined, undefined, '', undefined],
    ];
    for (const [what, fileSize, localFile, base64, want] of cases) expect(cardSize(fileSize, localFile, base64), what).toBe(want);
  });

  it('a link as long as a large file does not make the file large', () => {
    // Were the link's length taken as Base64 length, this link would count as a 40.5 MB PDF and pause.
    const link = `http://files.example/${'x'.repeat(54 * MIB)}.pdf`;
    const source = cardSource(link, undefined);
    expect(isLargeForPreview('a.pdf', cardSize(undefined, undefined, source.base64))).toBe(false);
  });

  it('sorts types into the three layouts, and audio and video into the media player', () => {
    const cases: [string, string, boolean][] = [
      ['image/png', 'image', false],
      ['video/mp4', 'video', true],
      ['audio/mpeg', 'other', true],
      ['application/pdf', 'other', false],
      ['', 'other', false],
    ];
    for (const [type, kind, media] of cases) expect([cardKind(type), isMediaType(type)], type).toEqual([kind, media]);
  });

  it('the menu target carries Base64 content or the link, never both', () => {
    expect(mediaMenuTarget('a.mp4', 'video/mp4', cardSource('QUJD', undefined))).toEqual({ name: 'a.mp4', mime: 'video/mp4', data: 'QUJD' });
    expect(mediaMenuTarget('a.mp4', 'video/mp4', cardSource('', 'https://x/a.mp4'))).toEqual({
      name: 'a.mp4', mime: 'video/mp4', data: '', url: 'https://x/a.mp4',
    });
  });

  it('writes the creation time for zh-CN with two-digit month, day, hour and minute', () => {
    const at = new Date(2026, 2, 5, 9, 7);
    expect(formatCardTime(at)).toBe(at.toLocaleString('zh-CN', { year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit' }));
    expect(formatCardTime(at)).toMatch(/^2026\/03\/05 09:07$/);
    expect(formatCardTime(at.getTime())).toBe(formatCardTime(at));
    for (const nothing of [undefined, '', 'not a time', Number.NaN]) expect(formatCardTime(nothing), String(nothing)).toBe('');
  });
});

describe('isEmptyContent', () => {
  const local = new File(['x'], 'a.txt');
  it.each([
    ['empty Base64 and nothing else', '', undefined, undefined, undefined, undefined, true],
    ['empty Base64 with a size of 0', '', undefined, undefined, undefined, 0, true],
    ['no content given at all', undefined, undefined, undefined, undefined, undefined, false],
    ['a link', '', 'https://h.example/a', undefined, undefined, undefined, false],
    ['a local copy', '', undefined, local, undefined, undefined, false],
    ['fallback addresses', '', undefined, undefined, ['https://h.example/a'], undefined, false],
    ['only empty fallback addresses', '', undefined, undefined, [''], undefined, true],
    ['a size above zero', '', undefined, undefined, undefined, 12, false],
    ['content', 'QUJD', undefined, undefined, undefined, undefined, false],
  ] as const)('%s → %s', (_case, data, url, localFile, fallbackUrls, fileSize, empty) => {
    expect(isEmptyContent(data, url, localFile, fallbackUrls, fileSize)).toBe(empty);
  });
});

describe('fetchCardFile', () => {
  it('answers the body of a 2xx reply', async () => {
    vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response(new Uint8Array([1, 2, 3])));
    const blob = await fetchCardFile('http://files.example/a.bin');
    expect(new Uint8Array(await blob.arrayBuffer())).toEqual(new Uint8Array([1, 2, 3]));
  });

  it('fails on a reply that is not 2xx, with the service’s error text when it gives one', async () => {
    const cases: [Response, string][] = [
      [new Response('{"error":"文件不存在"}', { status: 404 }), 'HTTP 404 文件不存在'],
      [new Response('{"error":"登录已过期，请重新登录"}', { status: 401 }), 'HTTP 401 登录已过期，请重新登录'],
      [new Response('<html>bad gateway</html>', { status: 502 }), 'HTTP 502'],
      [new Response('{"message":"x"}', { status: 500 }), 'HTTP 500'],
    ];
    for (const [reply, message] of cases) {
      vi.spyOn(globalThis, 'fetch').mockResolvedValue(reply);
      await expect(fetchCardFile('http://files.example/a.bin')).rejects.toThrow(message);
    }
  });

  it('sends the token to the service only', async () => {
    useAuthStore.setState({ token: 'tok-9' });
    const fetchSpy = vi.spyOn(globalThis, 'fetch').mockImplementation(async () => new Response('x'));
    const service = `${API_BASE_URL}/api/files/preview/a.pdf`;
    const cases: [string, Record<string, string>][] = [
      [service, { Authorization: 'Bearer tok-9' }],
      ['http://other.example/a.pdf', {}],
      [`${API_BASE_URL}.evil.example/a.pdf`, {}],
    ];
    for (const [url, headers] of cases) {
      fetchSpy.mockClear();
      await fetchCardFile(url);
      expect((fetchSpy.mock.calls[0]![1] as RequestInit).headers, url).toEqual(headers);
    }
  });
});

describe('fetchCardPreview', () => {
  function replyOf(length: number | null) {
    const cancel = vi.fn();
    const body = new ReadableStream({ pull: (c) => c.enqueue(new Uint8Array(16)), cancel });
    const headers: Record<string, string> = length === null ? {} : { 'Content-Length': String(length) };
    let signal: AbortSignal | undefined;
    vi.spyOn(globalThis, 'fetch').mockImplementation(async (_url, init) => {
      signal = (init as RequestInit).signal ?? undefined;
      return new Response(body, { headers });
    });
    return { aborted: () => signal?.aborted === true };
  }

  it('stops after the headers when the announced length makes an unknown-size file large', async () => {
    const reply = replyOf(41 * MIB);
    await expect(fetchCardPreview('http://x/big.pdf', 'big.pdf', true)).resolves.toEqual({ largeSize: 41 * MIB });
    expect(reply.aborted()).toBe(true);
  });

  it('reads the whole body when the length is small, absent, or the size was known', async () => {
    const cases: [string, number | null, boolean][] = [
      ['small for its kind', 39 * MIB, true],
      ['a PNG of 41 MB is not large', 41 * MIB, true],
      ['no length', null, true],
      ['size known: no check', 41 * MIB, false],
    ];
    for (const [what, length, check] of cases) {
      const small = new Uint8Array([5, 6]);
      vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response(small, { headers: length === null ? {} : { 'Content-Length': String(length) } }));
      const name = what.includes('PNG') ? 'a.png' : 'a.pdf';
      const result = await fetchCardPreview('http://x/a', name, check);
      expect('blob' in result, what).toBe(true);
    }
  });

  it('fails like fetchCardFile on a refused reply', async () => {
    vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response('{"error":"文件不存在"}', { status: 404 }));
    await expect(fetchCardPreview('http://x/a.pdf', 'a.pdf', true)).rejects.toThrow('HTTP 404 文件不存在');
  });
});

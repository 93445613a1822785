import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { API_BASE_URL } from '../../core/config';
import { useAuthStore } from '../../core/session/authStore';
import { withReadableFileObjects } from '../../test/fileObjects';
import { NO_CONTENT_MESSAGE, candidateUrls, resolvePreviewFile, type PreviewSources } from './resolveFile';

// Replies' bodies are Node's blobs: the file objects must be Node's too.
withReadableFileObjects();
const readText = (blob: Blob) => blob.text();

const base: PreviewSources = { filename: 'report.pdf', mimeType: 'application/pdf' };
const blobOf = (text: string) => new Blob([text], { type: 'text/plain' });

/** A fetch answering each address from a table, recording what it was asked. */
function fakeFetch(replies: Record<string, { status: number; body?: string } | Error>) {
  const calls: { url: string; headers: Record<string, string>; credentials?: RequestCredentials }[] = [];
  const impl = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    const url = String(input);
    calls.push({ url, headers: { ...(init?.headers as Record<string, string>) }, credentials: init?.credentials });
    const reply = replies[url];
    if (reply === undefined) throw new Error(`unexpected fetch of ${url}`);
    if (reply instanceof Error) throw reply;
    return new Response(reply.body ?? '', { status: reply.status });
  });
  return { impl: impl as unknown as typeof fetch, calls };
}

let warn: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  useAuthStore.getState().logout();
});

describe('the first source that exists wins', () => {
  const preview = blobOf('preview');
  const local = new File(['local'], 'local.pdf');
  const loaded = blobOf('loaded');
  it.each([
    ['previewBlob before everything', { previewBlob: preview, localFile: local, loadedFile: loaded, data: 'ZGF0YQ==', sourceUrl: 'https://x.example/a' }, 'preview'],
    ['localFile before the loaded file', { localFile: local, loadedFile: loaded, data: 'ZGF0YQ==' }, 'local'],
    ['the loaded file before data', { loadedFile: loaded, data: 'ZGF0YQ==' }, 'loaded'],
    ['data before the addresses', { data: 'ZGF0YQ==', sourceUrl: 'https://x.example/a' }, 'data'],
  ])('%s', async (_what, sources, text) => {
    const { impl, calls } = fakeFetch({});
    const file = await resolvePreviewFile({ ...base, ...sources }, impl);
    expect(await readText(file)).toBe(text);
    expect(calls).toEqual([]);
  });

  it('decodes data into a file with the given name and type', async () => {
    const file = await resolvePreviewFile({ ...base, data: 'JVBERi0=' }, fakeFetch({}).impl);
    expect(file).toBeInstanceOf(File);
    expect((file as File).name).toBe('report.pdf');
    expect(file.type).toBe('application/pdf');
    expect(await readText(file)).toBe('%PDF-');
  });

  it('skips data that is a link and fetches the addresses instead', async () => {
    const { impl, calls } = fakeFetch({ 'https://files.example/r.pdf': { status: 200, body: 'from the link' } });
    const file = await resolvePreviewFile({ ...base, data: 'https://files.example/other.pdf', sourceUrl: 'https://files.example/r.pdf' }, impl);
    expect(await readText(file)).toBe('from the link');
    expect(calls.map((c) => c.url)).toEqual(['https://files.example/r.pdf']);
  });
});

describe('candidate addresses', () => {
  it.each([
    ['source first, then fallbacks', 'a', ['b', 'c'], ['a', 'b', 'c']],
    ['a repeat is fetched once, where it first came', 'a', ['b', 'a', 'b'], ['a', 'b']],
    ['empty entries are skipped', '', ['', 'b'], ['b']],
    ['no source', undefined, ['b'], ['b']],
    ['nothing', undefined, undefined, []],
  ])('%s', (_what, source, fallbacks, expected) => {
    expect(candidateUrls(source, fallbacks)).toEqual(expected);
  });

  it('stops at the first 2xx reply and names the file as the caller does', async () => {
    const { impl, calls } = fakeFetch({
      'https://a.example/1': { status: 404, body: '{"error":"文件不存在"}' },
      'https://a.example/2': { status: 200, body: 'second' },
      'https://a.example/3': { status: 200, body: 'third' },
    });
    const file = await resolvePreviewFile({ ...base, sourceUrl: 'https://a.example/1', fallbackUrls: ['https://a.example/2', 'https://a.example/3'] }, impl);
    expect(await readText(file)).toBe('second');
    expect((file as File).name).toBe('report.pdf');
    expect(file.type).toBe('application/pdf');
    expect(calls.map((c) => c.url)).toEqual(['https://a.example/1', 'https://a.example/2']);
  });

  it('fails with every address\'s line, in order, joined by "；", without query strings', async () => {
    const { impl } = fakeFetch({
      'https://a.example/f.pdf?sig=secret': { status: 404, body: '{"error":"文件不存在"}' },
      'https://b.example/f.pdf': { status: 500, body: '<html>oops</html>' },
      'https://c.example/f.pdf': new TypeError('Failed to fetch'),
      'https://d.example/f.pdf': { status: 401, body: '{"message":"no error field"}' },
    });
    const sources = { ...base, sourceUrl: 'https://a.example/f.pdf?sig=secret', fallbackUrls: ['https://b.example/f.pdf', 'https://c.example/f.pdf', 'https://d.example/f.pdf'] };
    await expect(resolvePreviewFile(sources, impl)).rejects.toThrow(
      'https://a.example/f.pdf → 文件不存在（HTTP 404）；https://b.example/f.pdf → 服务器错误（HTTP 500）；https://c.example/f.pdf → 网络连接失败，请检查网络后重试；https://d.example/f.pdf → 没有权限访问该文件（HTTP 401）',
    );
    expect(warn).toHaveBeenCalledWith('[Preview] 源加载失败，尝试下一个:', 'https://a.example/f.pdf', '文件不存在（HTTP 404）');
    expect(JSON.stringify(warn.mock.calls)).not.toContain('secret');
  });
});

describe('the reason an address failed', () => {
  it.each([
    [404, '', '文件不存在或已过期（HTTP 404）'],
    [410, '', '文件不存在或已过期（HTTP 410）'],
    [500, '<html>oops</html>', '服务器错误（HTTP 500）'],
    [503, '{"error":"Service Unavailable"}', '服务器错误（HTTP 503）'],
    [403, '{"error":"Forbidden"}', '没有权限访问该文件（HTTP 403）'],
    [429, '', '请求失败（HTTP 429）'],
    [404, '{"error":"链接已失效"}', '链接已失效（HTTP 404）'],
  ])('HTTP %i with %j says %s', async (status, body, reason) => {
    const { impl } = fakeFetch({ 'https://a.example/f.zip': { status, body } });
    await expect(resolvePreviewFile({ ...base, sourceUrl: 'https://a.example/f.zip' }, impl)).rejects.toThrow(`https://a.example/f.zip → ${reason}`);
  });
});

describe('the bearer token', () => {
  it.each([
    ['the service', `${API_BASE_URL}/api/files/preview/a.pdf`, true],
    ['another host', 'https://files.example/a.pdf', false],
    ['a host that only starts like the service', `${API_BASE_URL}.evil.example/a.pdf`, false],
    ['the service\'s name as user info', `https://${new URL(API_BASE_URL).host}@evil.example/a.pdf`, false],
  ])('goes to %s: %s', async (_what, url, sent) => {
    useAuthStore.getState().setLogin('tok-123', null, []);
    const { impl, calls } = fakeFetch({ [url]: { status: 200, body: 'x' } });
    await resolvePreviewFile({ ...base, sourceUrl: url }, impl);
    expect(calls[0]!.headers.Authorization).toBe(sent ? 'Bearer tok-123' : undefined);
    expect(calls[0]!.credentials).toBe('omit');
  });

  it('is not sent when nobody is signed in', async () => {
    const url = `${API_BASE_URL}/api/files/preview/a.pdf`;
    const { impl, calls } = fakeFetch({ [url]: { status: 200, body: 'x' } });
    await resolvePreviewFile({ ...base, sourceUrl: url }, impl);
    expect(calls[0]!.headers).toEqual({});
  });
});

describe('no source at all', () => {
  it('fails with the re-upload hint and logs what it had', async () => {
    await expect(resolvePreviewFile({ ...base, fileSize: 12, data: '' }, fakeFetch({}).impl)).rejects.toThrow(NO_CONTENT_MESSAGE);
    expect(warn).toHaveBeenCalledWith('[Preview] 无可用文件内容', {
      filename: 'report.pdf',
      fileSize: 12,
      hasData: false,
      hasSourceUrl: false,
      hasPreviewBlob: false,
      hasLocalFile: false,
      hasLocalBlob: false,
    });
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { API_BASE_URL } from '../../core/config';
import {
  artifactIconName,
  artifactsQuery,
  fetchArtifactFolders,
  fetchArtifacts,
  fileExtensionOf,
  formatArtifactSize,
  formatArtifactTime,
  httpUrlOf,
  foldersShape,
  moveArtifactsToFolder,
  pageShape,
} from './artifactsApi';

describe('the list query', () => {
  it.each([
    [{ offset: 0, category: 'image', folderId: 'f1', sort: 'name' }, 'limit=60&offset=0&category=image&folderId=f1&sort=name'],
    [{ category: 'all', q: '', sort: 'time' }, 'limit=60&offset=0&sort=time'],
    [{ q: '季度 报告', folderId: 'unfiled' }, 'limit=60&offset=0&folderId=unfiled&q=%E5%AD%A3%E5%BA%A6+%E6%8A%A5%E5%91%8A'],
    [{ limit: 10, offset: 120, q: 'a&b=c' }, 'limit=10&offset=120&q=a%26b%3Dc'],
  ] as const)('%j → %s', (query, expected) => {
    expect(artifactsQuery(query)).toBe(expected);
  });
});

describe('replies', () => {
  let reply: unknown;
  let seen: { url: string; init: RequestInit }[];
  beforeEach(() => {
    seen = [];
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string, init: RequestInit) => {
        seen.push({ url, init });
        return new Response(JSON.stringify(reply), { status: 200 });
      }),
    );
  });
  afterEach(() => vi.unstubAllGlobals());

  it('keeps the works it can use and names stay text', async () => {
    reply = {
      total: 5,
      items: [
        { id: 'a', filename: '<img src=x onerror=alert(1)>.png', url: 'https://w.example/a', mimeType: 'image/png', size: 3, category: 'image', timestamp: 1 },
        { id: 'b', filename: 'b', url: 'javascript:alert(1)', category: 'bogus', size: -4 },
        { id: 3, filename: 'bad id', url: 'https://w.example/c' },
        null,
      ],
    };
    const page = await fetchArtifacts({ category: 'all' });
    expect(page.total).toBe(5);
    expect(page.items.map((w) => [w.id, w.filename, w.category, w.size, w.folderId])).toEqual([
      ['a', '<img src=x onerror=alert(1)>.png', 'image', 3, null],
      ['b', 'b', 'other', 0, null],
    ]);
  });

  it('rejects a list reply without items, and folders without a list', async () => {
    reply = { total: 3 };
    await expect(fetchArtifacts({})).rejects.toThrow();
    reply = { unfiledCount: 2 };
    await expect(fetchArtifactFolders()).rejects.toThrow();
  });

  it('moves with folderId null out of every folder', async () => {
    reply = { ok: true };
    await moveArtifactsToFolder(['a', 'b'], null);
    expect(seen[0]!.url).toBe(`${API_BASE_URL}/api/user/artifacts/folders/move`);
    expect(seen[0]!.init.method).toBe('PUT');
    expect(JSON.parse(seen[0]!.init.body as string)).toEqual({ ids: ['a', 'b'], folderId: null });
  });
});

describe('presentation', () => {
  // The works list's own size format: whole KB, one decimal MB, two decimals GB.
  it.each([
    [0, ''],
    [undefined, ''],
    [1023, '1023 B'],
    [1024, '1 KB'],
    [1536, '2 KB'],
    [5_767_168, '5.5 MB'],
    [1024 ** 3 * 1.5, '1.50 GB'],
  ])('size %s → %j', (bytes, text) => {
    expect(formatArtifactSize(bytes)).toBe(text);
  });

  it.each([
    ['today', new Date(2026, 5, 10, 9, 5), '今天 09:05'],
    ['yesterday late', new Date(2026, 5, 9, 23, 59), '昨天 23:59'],
    ['older', new Date(2024, 2, 3, 12, 0), '2024-03-03'],
    ['epoch ms', new Date(2024, 2, 3, 12, 0).getTime(), '2024-03-03'],
    ['unreadable', 'not a time', ''],
  ] as const)('time %s', (_name, at, text) => {
    const now = new Date(2026, 5, 10, 18, 0);
    expect(formatArtifactTime(typeof at === 'object' ? at.toISOString() : at, now)).toBe(text);
  });

  // The extension split: letters and digits after the last dot, only at the end of the name.
  it.each([
    ['report.DOCX', 'docx'],
    ['archive.tar.gz', 'gz'],
    ['no-extension', ''],
    ['trailing.', ''],
    ['名字.报告', ''],
    ['a.7z', '7z'],
  ])('extension of %s is %j', (name, ext) => {
    expect(fileExtensionOf(name)).toBe(ext);
  });

  it.each([
    ['report.DOCX', '', 'vscode-icons:file-type-word'],
    ['archive.tar.gz', 'application/gzip', 'vscode-icons:default-file'],
    ['archive.tar.gz', 'image/png', 'vscode-icons:file-type-image'],
    ['clip.bin', 'video/mp4', 'vscode-icons:file-type-video'],
    ['song', 'audio/mpeg', 'vscode-icons:file-type-audio'],
    ['data.csv', 'text/csv', 'vscode-icons:file-type-excel'],
    ['constructor', '', 'vscode-icons:default-file'],
    ['x.constructor', '', 'vscode-icons:default-file'],
  ])('icon of %s (%s)', (filename, mimeType, icon) => {
    expect(artifactIconName({ filename, mimeType })).toBe(icon);
  });

  it.each([
    ['https://w.example/a.png', true],
    ['http://127.0.0.1:9/a', true],
    ['javascript:alert(1)', false],
    ['data:text/html,hi', false],
    ['/relative/path', false],
    ['file:///etc/passwd', false],
  ])('address %s is usable: %s', (url, usable) => {
    expect(httpUrlOf({ url }) !== null).toBe(usable);
  });
});

describe('list replies as they enter', () => {
  const work = (i: number) => ({ id: `w${i}`, filename: `f${i}.txt`, url: `https://c.test/${i}` });
  it.each([
    ['no list', { total: 3 }, null],
    ['null', null, null],
    ['a page with a bad element', { items: [work(1), { id: 2 }, work(3)], total: 3 }, { ids: ['w1', 'w3'], total: 3 }],
    ['20,000 where 60 were asked', { items: Array.from({ length: 20_000 }, (_, i) => work(i)) }, { ids: Array.from({ length: 60 }, (_, i) => `w${i}`), total: 20_000 }],
  ])('a works page of %s', (_, reply, want) => {
    const page = pageShape(reply, 60);
    expect(page && { ids: page.items.map((w) => w.id), total: page.total }).toEqual(want);
  });

  it.each([
    ['no list', { unfiledCount: 2 }, null],
    ['bad folders', { folders: [{ id: 'a', name: '甲', count: 1 }, { id: '', name: 'x' }, 'x'], unfiledCount: 2 }, ['a']],
  ])('a folder list of %s', (_, reply, want) => {
    const shaped = foldersShape(reply);
    expect(shaped && shaped.folders.map((f) => f.id)).toEqual(want);
  });
});

// Path helpers, grants on canonical paths and the reading rules, over a small in-memory file tree
// that has links, so that the escapes through "..", links and roots can be shown.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DirEntry, FileStat } from '../desktop/fs';
import { installFakeShell, shellText, type FakeShell } from '../test/fakeShell';
import {
  addLocalFileGrant,
  BROWSER_TEXT,
  cleanLocalPath,
  clearLocalFileGrants,
  expandHomePath,
  fileExtension,
  grantForRequest,
  imageMimeFromName,
  isLocalPathGranted,
  loadLocalFileGrants,
  LOCAL_FILE_GRANTS_KEY,
  MAX_WHOLE_READ_BYTES,
  normalizeGrantPath,
  parentDirectory,
  readGrantedLocalPath,
  readLocalPath,
  setDocumentExtractor,
  type LocalFs,
} from './localFiles';
import { extractDocumentText } from './documentText';

interface Node {
  dir?: boolean;
  content?: Uint8Array;
  /** A link's target, an absolute path. */
  link?: string;
  size?: number;
}

/** A tree of absolute paths; links are followed as the system does, a part at a time. */
function memoryFs(tree: Record<string, Node>) {
  const reads: { path: string; max?: number }[] = [];
  const resolve = (path: string, followLast: boolean): string => {
    const parts = path.split('/').filter(Boolean);
    let current = '';
    for (let i = 0; i < parts.length; i++) {
      current = `${current}/${parts[i]}`;
      const node = tree[current];
      if (node?.link && (followLast || i < parts.length - 1)) current = resolve(node.link, true);
    }
    return current || '/';
  };
  const nodeAt = (path: string) => {
    const node = tree[resolve(path, true)];
    if (!node) throw new Error(shellText.osError(path, 'ENOENT'));
    return node;
  };
  const fs: LocalFs = {
    async stat(path): Promise<FileStat> {
      const own = tree[resolve(path, false)];
      const node = nodeAt(path);
      const size = node.size ?? node.content?.byteLength ?? 0;
      return { isFile: !node.dir, isDirectory: !!node.dir, isSymlink: !!own?.link, size, mtime: 0 };
    },
    async readDir(path): Promise<DirEntry[]> {
      const real = resolve(path, true);
      return Object.keys(tree)
        .filter((p) => p.startsWith(`${real}/`) && !p.slice(real.length + 1).includes('/'))
        .map((p) => ({ name: p.slice(real.length + 1), isDirectory: !!tree[p]!.dir, isFile: !tree[p]!.dir, isSymlink: !!tree[p]!.link }));
    },
    async readFile(path) {
      reads.push({ path });
      return nodeAt(path).content ?? new Uint8Array();
    },
    async readFileHead(path, max) {
      reads.push({ path, max });
      return (nodeAt(path).content ?? new Uint8Array()).subarray(0, max);
    },
    homeDir: async () => '/home/u',
  };
  return { fs, reads };
}

const text = (s: string) => new TextEncoder().encode(s);

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell();
  localStorage.clear();
});
afterEach(() => {
  shell.uninstall();
  setDocumentExtractor(extractDocumentText);
});

describe('path helpers', () => {
  it.each([
    ['  "/a/b.txt" ', '/a/b.txt'],
    ["'/a/b.txt'", '/a/b.txt'],
    ['file:///home/u/%E6%96%87.md', '/home/u/文.md'],
    ['file://%E0%A4%A', '%E0%A4%A'],
  ])('cleanLocalPath(%j) is %j', (input, expected) => {
    expect(cleanLocalPath(input)).toBe(expected);
  });

  it.each([
    ['C:\\Users\\Me\\Docs\\', 'c:/Users/Me/Docs'],
    ['/home/u/docs/', '/home/u/docs'],
    ['/home/u/docs/./a/../b', '/home/u/docs/b'],
    ['/home/u/docs/../../../..', '/'],
    ['/home//u///x', '/home/u/x'],
  ])('normalizeGrantPath(%j) is %j', (input, expected) => {
    expect(normalizeGrantPath(input)).toBe(expected);
  });

  it.each([
    ['~', '/home/u/'],
    ['~/a.txt', '/home/u/a.txt'],
    ['/x/~/a', '/x/~/a'],
  ])('expandHomePath(%j) is %j', (input, expected) => {
    expect(expandHomePath(input, '/home/u/')).toBe(expected);
  });

  it.each([
    ['/a/b/c.txt', '/a/b'],
    ['C:\\a\\b.txt', 'C:/a'],
    ['/a.txt', '/a.txt'],
    ['smb://host/share', 'smb://host'],
    ['/', ''],
  ])('parentDirectory(%j) is %j', (input, expected) => {
    expect(parentDirectory(input)).toBe(expected);
  });

  it.each([
    ['a.TXT', '.txt', 'image/png'],
    ['a.jpeg', '.jpeg', 'image/jpeg'],
    ['a.svg', '.svg', 'image/svg+xml'],
    ['noext', '', 'image/png'],
  ])('%j has extension %j and image type %j', (name, ext, mime) => {
    expect(fileExtension(name)).toBe(ext);
    expect(imageMimeFromName(name)).toBe(mime);
  });
});

describe('grants', () => {
  it('stores the canonical form and covers what lies below it, case-folding only the drive letter', () => {
    addLocalFileGrant('C:\\Users\\Me\\Docs\\');
    expect(loadLocalFileGrants()).toEqual(['c:/Users/Me/Docs']);
    expect(isLocalPathGranted('c:/Users/Me/Docs/a.txt')).toBe(true);
    expect(isLocalPathGranted('c:/Users/Me/Docs')).toBe(true);
    // Here a backslash is part of a name, and that path is read as written: the user is asked.
    expect(isLocalPathGranted('C:\\Users\\Me\\Docs')).toBe(false);
    expect(isLocalPathGranted('c:/users/Me/Docs/a.txt')).toBe(false);
    expect(isLocalPathGranted('c:/Users/Me/DocsX/a.txt')).toBe(false);
  });

  it('is not escaped with "." or ".."', () => {
    addLocalFileGrant('/home/u/docs');
    expect(isLocalPathGranted('/home/u/docs/../.ssh/id_rsa')).toBe(false);
    expect(isLocalPathGranted('/home/u/docs/./b.txt')).toBe(true);
    // ".." is read as the system resolves it, through links: the user is asked.
    expect(isLocalPathGranted('/home/u/docs/a/../b.txt')).toBe(false);
    expect(isLocalPathGranted('/home/u/docs/..')).toBe(false);
  });

  it.each(['', '/', 'C:\\', 'c:', '/home/..', '  '])('never stores the grant %j', (path) => {
    addLocalFileGrant(path);
    expect(loadLocalFileGrants()).toEqual([]);
    expect(isLocalPathGranted('/etc/passwd')).toBe(false);
  });

  it('ignores a root grant that an older version stored', () => {
    localStorage.setItem(LOCAL_FILE_GRANTS_KEY, JSON.stringify(['/', '', 'c:']));
    expect(isLocalPathGranted('/etc/passwd')).toBe(false);
    expect(isLocalPathGranted('c:/x')).toBe(false);
  });

  it('keeps the newest 32, treats unreadable storage as none and clears', () => {
    for (let i = 0; i < 33; i++) addLocalFileGrant(`/g/${i}`);
    const grants = loadLocalFileGrants();
    expect(grants).toHaveLength(32);
    expect(grants[0]).toBe('/g/32');
    expect(grants).not.toContain('/g/0');
    addLocalFileGrant('/g/5/');
    expect(loadLocalFileGrants()[0]).toBe('/g/32');
    clearLocalFileGrants();
    localStorage.setItem(LOCAL_FILE_GRANTS_KEY, '{not json');
    expect(loadLocalFileGrants()).toEqual([]);
  });

  it.each([
    ['/home/u/docs', 'list', '/home/u/docs'],
    ['/home/u/docs/a.txt', 'read', '/home/u/docs'],
    ['/home/u/docs/x/../a.txt', 'read', '/home/u/docs'],
    ['C:\\a.txt', 'read', null],
    ['/a.txt', 'read', null],
    ['/', 'list', null],
    ['~/notes.md', 'read', '/home/u'],
  ] as const)('a consent to %j (%s) would remember %j', (path, kind, grant) => {
    expect(grantForRequest(path, kind, '/home/u')).toBe(grant);
  });
});

describe('reading', () => {
  const tree: Record<string, Node> = {
    '/home/u': { dir: true },
    '/home/u/docs': { dir: true },
    '/home/u/docs/a.md': { content: text('# 标题\n正文') },
    '/home/u/docs/sub': { dir: true },
    '/home/u/docs/sub/b.txt': { content: text('b') },
    '/home/u/docs/out': { link: '/etc' },
    '/home/u/docs/pic.PNG': { content: Uint8Array.of(1, 2, 3) },
    '/home/u/docs/huge.png': { content: Uint8Array.of(1), size: MAX_WHOLE_READ_BYTES + 1 },
    '/home/u/docs/report.docx': { content: Uint8Array.of(9) },
    '/home/u/docs/blank.pdf': { content: Uint8Array.of(9) },
    '/home/u/docs/a.bin': { content: Uint8Array.of(0) },
    '/home/u/docs/noext': { content: Uint8Array.of(0) },
    '/home/u/notes': { dir: true },
    '/home/u/notes/a\\b.txt': { content: text('反斜杠的文件') },
    '/home/u/notes/a': { dir: true },
    '/home/u/notes/a/b.txt': { content: text('子文件夹里的文件') },
    '/etc': { dir: true },
    '/etc/passwd': { content: text('root:x:0:0') },
  };

  it('answers the browser text outside the program, granted or not', async () => {
    shell.uninstall();
    addLocalFileGrant('/home/u/docs');
    const { fs, reads } = memoryFs(tree);
    expect(await readLocalPath('/home/u/docs/a.md', 'read', fs)).toEqual({ ok: false, error: BROWSER_TEXT });
    expect(await readGrantedLocalPath('/home/u/docs/a.md', 'read', fs)).toEqual({ ok: false, error: BROWSER_TEXT });
    expect(reads).toEqual([]);
  });

  it.each([
    ['/home/u/docs', 'list', { ok: true, list: expect.arrayContaining([{ name: 'sub', type: '目录' }, { name: 'a.md', type: '文件' }]) }],
    ['~/docs/a.md', 'read', { ok: true, content: '# 标题\n正文' }],
    ['"/home/u/docs/sub/b.txt"', 'read', { ok: true, content: 'b' }],
    ['/home/u/docs/a.md', 'list', { ok: false, error: '这不是目录：/home/u/docs/a.md' }],
    ['/home/u/docs', 'read', { ok: false, error: '这是一个目录，请用 kind=list 列出内容：/home/u/docs' }],
    ['/home/u/nope', 'read', { ok: false, error: `无法访问路径 /home/u/nope：${shellText.osError('/home/u/nope', 'ENOENT')}` }],
    ['/home/u/docs/a.bin', 'read', { ok: false, error: '暂不支持解析 .bin 格式。可读取文本类文件，或 docx/pdf/xlsx/pptx；也可以让用户把文件拖进对话上传。' }],
    ['/home/u/docs/noext', 'read', { ok: false, error: '暂不支持解析 该 格式。可读取文本类文件，或 docx/pdf/xlsx/pptx；也可以让用户把文件拖进对话上传。' }],
  ] as const)('%j as %s answers %j', async (path, kind, expected) => {
    const { fs } = memoryFs(tree);
    expect(await readLocalPath(path, kind, fs)).toEqual(expected);
  });

  it('reads the path as asked and names it so in errors, not its canonical form', async () => {
    const { fs, reads } = memoryFs(tree);
    expect(await readLocalPath('~/notes/a\\b.txt', 'read', fs)).toEqual({ ok: true, content: '反斜杠的文件' });
    expect(await readLocalPath('/home/u/notes/a/b.txt', 'read', fs)).toEqual({ ok: true, content: '子文件夹里的文件' });
    expect(reads.map((r) => r.path)).toEqual(['/home/u/notes/a\\b.txt', '/home/u/notes/a/b.txt']);
    const missing = 'C:\\Users\\Me\\报告.txt';
    expect(await readLocalPath(missing, 'read', fs)).toEqual({ ok: false, error: `无法访问路径 ${missing}：${shellText.osError(missing, 'ENOENT')}` });
  });

  it('lists the first 200 entries of a folder of 500', async () => {
    const big: Record<string, Node> = { '/d': { dir: true } };
    for (let i = 0; i < 500; i++) big[`/d/f${String(i).padStart(3, '0')}`] = { content: text('') };
    const result = await readLocalPath('/d', 'list', memoryFs(big).fs);
    expect(result.list).toHaveLength(200);
    expect(result.list![199]).toEqual({ name: 'f199', type: '文件' });
  });

  it('reads no more of a large text file than it sends', async () => {
    const long = 'x'.repeat(300_000);
    const { fs, reads } = memoryFs({ '/big.log': { content: text(long) } });
    const result = await readLocalPath('/big.log', 'read', fs);
    expect(reads).toEqual([{ path: '/big.log', max: 204_800 * 4 }]);
    expect(result.content).toBe(`${'x'.repeat(204_800)}\n…[文件较大（293KB），仅展示前 200KB]`);
  });

  it('refuses an image or document above the bound before reading it', async () => {
    const { fs, reads } = memoryFs(tree);
    const result = await readLocalPath('/home/u/docs/huge.png', 'read', fs);
    expect(result.ok).toBe(false);
    expect(result.error).toContain('/home/u/docs/huge.png');
    expect(reads).toEqual([]);
  });

  it('uploads an image for its address, and reports the upload’s failure', async () => {
    const fetchSpy = vi.spyOn(globalThis, 'fetch');
    fetchSpy.mockResolvedValueOnce(new Response(JSON.stringify({ data: { url: 'https://files/pic.png' } }), { status: 200 }));
    const { fs } = memoryFs(tree);
    expect(await readLocalPath('/home/u/docs/pic.PNG', 'read', fs)).toEqual({ ok: true, url: 'https://files/pic.png' });
    const form = fetchSpy.mock.calls[0]![1]!.body as FormData;
    expect((form.get('file') as File).name).toBe('pic.PNG');

    fetchSpy.mockResolvedValueOnce(new Response(JSON.stringify({}), { status: 200 }));
    expect(await readLocalPath('/home/u/docs/pic.PNG', 'read', fs)).toEqual({ ok: false, error: '上传失败' });
  });

  it('turns documents into text through the installed extractor', async () => {
    const { fs } = memoryFs(tree);
    setDocumentExtractor(async (_bytes, ext) => (ext === '.docx' ? '文档正文' : ext === '.pdf' ? '  ' : null));
    expect(await readLocalPath('/home/u/docs/report.docx', 'read', fs)).toEqual({
      ok: true,
      content: '【report.docx 解析结果】\n文档正文',
    });
    expect(await readLocalPath('/home/u/docs/blank.pdf', 'read', fs)).toEqual({
      ok: false,
      error: '文档没有可提取的文本（可能是扫描件/加密文件）：blank.pdf',
    });
  });

  describe('under a grant', () => {
    it('reads what lies below the grant', async () => {
      addLocalFileGrant('/home/u/docs');
      const { fs } = memoryFs(tree);
      expect(await readGrantedLocalPath('/home/u/docs/sub/b.txt', 'read', fs)).toEqual({ ok: true, content: 'b' });
    });

    it.each([
      ['a link out of the folder', '/home/u/docs/out/passwd'],
      ['".." out of the folder', '/home/u/docs/../../../etc/passwd'],
      ['a path no grant covers', '/etc/passwd'],
      ['a backslash, a name here, whose canonical form the grant covers', '/home/u/notes/a\\b.txt'],
      ['".." below the grant', '/home/u/notes/a/x/../b.txt'],
    ])('refuses %s without reading', async (_what, path) => {
      addLocalFileGrant('/home/u/docs');
      addLocalFileGrant('/home/u/notes/a');
      const { fs, reads } = memoryFs(tree);
      const result = await readGrantedLocalPath(path, 'read', fs);
      expect(result.ok).toBe(false);
      expect(result.error).toMatch(/^用户未授权/);
      expect(reads).toEqual([]);
    });
  });
});

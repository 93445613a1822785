// The upload runs, moves and deletion against a small in-memory service.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../core/api/apiError';
import { toast } from '../core/notices/toast';
import { useAuthStore } from '../core/session/authStore';
import type { KnowledgeFile, UploadReply } from './api/knowledgeApi';

interface Call {
  name: string;
  parentId: string | null;
}

const service = vi.hoisted(() => ({
  entries: [] as KnowledgeFile[],
  uploads: [] as Call[],
  folders: [] as Call[],
  lists: 0,
  nextId: 1,
  /** Answers an upload; the default stores the file. */
  onUpload: null as null | ((file: File, parentId: string | null, signal?: AbortSignal) => Promise<UploadReply>),
  failFolder: null as string | null,
  failDelete: null as Error | null,
  listDelay: null as null | ((ws: string) => Promise<void>),
}));

vi.mock('./api/knowledgeApi', async (importOriginal) => {
  const real = await importOriginal<typeof import('./api/knowledgeApi')>();
  return {
    ...real,
    fetchKnowledgeFiles: async (ws: string, trash = false) => {
      service.lists++;
      // The reply holds the entries as they were when the call was made, as a slow service's would.
      const reply = service.entries.filter((e) => !!e.deletedAt === trash).map((e) => ({ ...e, name: `${e.name}` }));
      await service.listDelay?.(ws);
      return reply;
    },
    createKnowledgeFolder: async (_ws: string, name: string, parentId: string | null) => {
      if (name === service.failFolder) throw new ApiError(500, '创建失败了');
      service.folders.push({ name, parentId });
      const entry = { id: `f${service.nextId++}`, name, parentId, isFolder: true };
      service.entries.push(entry);
      return entry;
    },
    uploadKnowledgeFile: async (file: File, _ws: string, parentId: string | null, onProgress?: (f: number) => void, signal?: AbortSignal) => {
      service.uploads.push({ name: file.name, parentId: parentId ?? null });
      onProgress?.(0.5);
      if (service.onUpload) return service.onUpload(file, parentId ?? null, signal);
      service.entries.push({ id: `u${service.nextId++}`, name: file.name, parentId, isFolder: false, size: file.size });
      return {};
    },
    moveKnowledgeFile: vi.fn(async () => {}),
    deleteKnowledgeFile: async () => {
      if (service.failDelete) throw service.failDelete;
    },
  };
});

const store = await import('./store');

function pdf(name: string, relative?: string): File {
  const file = new File(['%PDF'], name, { type: 'application/pdf' });
  if (relative) Object.defineProperty(file, 'webkitRelativePath', { value: relative });
  return file;
}

let info: ReturnType<typeof vi.spyOn>;
let success: ReturnType<typeof vi.spyOn>;
let error: ReturnType<typeof vi.spyOn>;

beforeEach(async () => {
  Object.assign(service, { entries: [], uploads: [], folders: [], lists: 0, nextId: 1, onUpload: null, failFolder: null, failDelete: null, listDelay: null });
  useAuthStore.setState({ currentWorkspaceId: 'ws1' });
  store.resetKnowledgeLists();
  store.setBanner(null);
  info = vi.spyOn(toast, 'info').mockImplementation(() => {});
  success = vi.spyOn(toast, 'success').mockImplementation(() => {});
  error = vi.spyOn(toast, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  await store.loadFiles();
});
afterEach(() => {
  store.stopUpload();
  vi.restoreAllMocks();
});

const banner = () => store.useKnowledgeStore.getState().banner;

describe('uploadFiles', () => {
  it('uploads the accepted files one after the other and leaves the refusal in the banner', async () => {
    await store.uploadFiles([pdf('a.pdf'), new File(['MZ'], 'b.exe'), pdf('c.docx')], 'dest');
    expect(service.uploads).toEqual([
      { name: 'a.pdf', parentId: 'dest' },
      { name: 'c.docx', parentId: 'dest' },
    ]);
    expect(banner()).toBe('不支持的文件类型：.exe，仅支持 Word、Excel、PPT、PDF、Markdown、TXT');
    expect(store.useKnowledgeStore.getState().progress).toBeNull();
    expect(success).not.toHaveBeenCalled();
  });

  it('shows a warning at once and takes an empty reply as a plain success', async () => {
    const replies: UploadReply[] = [{ warning: '已存在同名文件' }, {}];
    service.onUpload = async () => replies.shift()!;
    await store.uploadFiles([pdf('a.pdf'), pdf('b.pdf')], null);
    expect(info.mock.calls).toEqual([['已存在同名文件']]);
    expect(banner()).toBeNull();
  });

  it.each([
    [1, '已终止上传'],
    [2, '已终止上传，已完成 1 个文件'],
  ])('终止 during file %d of five ends with "%s"', async (stopAt, notice) => {
    service.onUpload = (_file, _parent, signal) =>
      new Promise((resolve, reject) => {
        if (service.uploads.length === stopAt) {
          signal?.addEventListener('abort', () => reject(new ApiError(0, '上传已取消')));
          store.stopUpload();
          return;
        }
        resolve({});
      });
    await store.uploadFiles([1, 2, 3, 4, 5].map((i) => pdf(`${i}.pdf`)), null);
    expect(service.uploads).toHaveLength(stopAt);
    expect(info).toHaveBeenLastCalledWith(notice);
    expect(store.isUploading()).toBe(false);
  });

  it('refuses a second start while one runs', async () => {
    let release!: () => void;
    service.onUpload = () => new Promise((resolve) => (release = () => resolve({})));
    const first = store.uploadFiles([pdf('a.pdf')], null);
    await vi.waitFor(() => expect(service.uploads).toHaveLength(1));
    await store.uploadFiles([pdf('b.pdf')], null);
    await store.uploadFolder([pdf('c.pdf', 'D/c.pdf')], null);
    expect(info.mock.calls).toEqual([['已有上传任务进行中，请先终止或等待完成'], ['已有上传任务进行中，请先终止或等待完成']]);
    release();
    await first;
    expect(service.uploads.map((u) => u.name)).toEqual(['a.pdf']);
  });
});

describe('uploadFolder', () => {
  const docs = () => [pdf('a.pdf', 'Docs/a.pdf'), pdf('b.md', 'Docs/sub/b.md'), pdf('c.txt', 'Docs/sub/deep/c.txt')];

  it('rebuilds the folders, uploads each file into its own, and reuses them the second time', async () => {
    await store.uploadFolder(docs(), null);
    expect(service.folders).toEqual([
      { name: 'Docs', parentId: null },
      { name: 'sub', parentId: 'f1' },
      { name: 'deep', parentId: 'f2' },
    ]);
    expect(service.uploads.map((u) => `${u.name}@${u.parentId}`)).toEqual(['a.pdf@f1', 'b.md@f2', 'c.txt@f3']);
    expect(success).toHaveBeenCalledWith('已上传 3 个文件');

    await store.uploadFolder(docs(), null);
    expect(service.folders).toHaveLength(3);
    expect(service.uploads.slice(3).map((u) => `${u.name}@${u.parentId}`)).toEqual(['a.pdf@f1', 'b.md@f2', 'c.txt@f3']);
  });

  it('counts refused files as failed and reports them after the run', async () => {
    const files = [...Array.from({ length: 7 }, (_, i) => pdf(`${i}.pdf`, `P/${i}.pdf`)), new File(['x'], 'a.png', { type: 'image/png' }), new File(['x'], 'b.jpg', { type: 'image/jpeg' })];
    await store.uploadFolder(files, null);
    expect(service.uploads).toHaveLength(7);
    expect(banner()).toBe('2 个文件上传失败');
    expect(success).toHaveBeenCalledWith('已上传 7 个文件');
  });

  it('fails the files of a folder that could not be made, never uploading them elsewhere', async () => {
    service.failFolder = 'bad';
    const files = [pdf('ok.pdf', 'D/ok.pdf'), pdf('x.pdf', 'D/bad/x.pdf'), pdf('y.pdf', 'D/later/y.pdf'), pdf('top.pdf', 'top.pdf')];
    await store.uploadFolder(files, 'dest');
    expect(service.uploads.map((u) => `${u.name}@${u.parentId}`)).toEqual(['ok.pdf@f1', 'top.pdf@dest']);
    expect(banner()).toBe('2 个文件上传失败');
    expect(success).toHaveBeenCalledWith('已上传 2 个文件');
  });

  it('reloads once the folders exist, after every third file sent, and at the end', async () => {
    const files = Array.from({ length: 10 }, (_, i) => pdf(`${i}.pdf`, `D/${i}.pdf`));
    const before = service.lists;
    await store.uploadFolder(files, null);
    await vi.waitFor(() => expect(service.lists - before).toBe(5));
  });

  it('shows only the last warning, after the run', async () => {
    const replies: UploadReply[] = [{ warning: '一' }, { warning: '二' }];
    service.onUpload = async () => replies.shift() ?? {};
    await store.uploadFolder([pdf('a.pdf', 'D/a.pdf'), pdf('b.pdf', 'D/b.pdf')], null);
    expect(info.mock.calls).toEqual([['二']]);
  });
});

describe('native drops', () => {
  const reader = (files: Record<string, number | Error>) => ({
    size: async (path: string) => {
      const v = files[path];
      if (v instanceof Error) throw v;
      return v ?? 0;
    },
    read: vi.fn(async (path: string) => new Uint8Array(files[path] as number).fill(65)),
  });

  it('names files by the last path segment, refuses a file above the limit unread, and keeps read failures visible', async () => {
    const r = reader({ 'C:\\Docs\\plan.docx': 4, '/big/huge.pdf': 200 * 1024 * 1024 + 1, '/gone.pdf': new Error('没有权限') });
    await store.uploadDroppedPaths(['C:\\Docs\\plan.docx', '/big/huge.pdf', '/gone.pdf'], null, r);
    expect(service.uploads.map((u) => u.name)).toEqual(['plan.docx']);
    expect(r.read).not.toHaveBeenCalledWith('/big/huge.pdf');
    expect(banner()).toBe('读取失败：没有权限');
  });

  // The shell's own texts name the path and the system's words; the banner says the cause.
  it.each<[string, Error, string]>([
    ['a dropped folder', new Error('/home/u/资料: Is a directory (os error 21)'), '读取失败：这是一个文件夹，不能作为文件读取'],
    ['a file gone meanwhile', new Error('/home/u/a.pdf: No such file or directory (os error 2)'), '读取失败：文件不存在或已被移动'],
    ['a text of no cause a user can read', new Error('Unexpected end of data'), '读取失败：无法读取该文件'],
  ])('tells %s in Chinese and logs the system\'s text', async (_what, failure, shown) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await store.uploadDroppedPaths(['/home/u/x'], null, reader({ '/home/u/x': failure }));
    expect(banner()).toBe(shown);
    expect(warn).toHaveBeenCalledWith('[error]', failure);
  });

  it('makes no upload call when nothing could be read', async () => {
    const r = reader({ '/gone.pdf': new Error('没有权限') });
    await store.uploadDroppedPaths(['/gone.pdf'], null, r);
    expect(service.uploads).toEqual([]);
    expect(banner()).toBe('读取失败：没有权限');
  });
});

describe('late replies', () => {
  it('drops a list of a workspace no longer current', async () => {
    service.entries = [{ id: 'x', name: 'x', isFolder: false }];
    let release!: () => void;
    service.listDelay = () => new Promise((r) => (release = r));
    const load = store.loadFiles();
    useAuthStore.setState({ currentWorkspaceId: 'ws2' });
    release();
    await load;
    expect(store.useKnowledgeStore.getState().files).toEqual([]);
  });

  // The first trash list is held; meanwhile the trash changes and either a newer load answers or
  // the workspace changes. The held reply must not bring the old list back.
  it.each([
    ['overtaken by a newer load', async () => void (await store.loadTrash()), ['新.txt']],
    ['for a workspace left', async () => void useAuthStore.setState({ currentWorkspaceId: 'ws2' }), []],
  ])('drops a trash list %s', async (_case, meanwhile, shown) => {
    service.entries = [{ id: 'old', name: '旧.txt', isFolder: false, deletedAt: '2026-01-01T00:00:00Z' }];
    let release!: () => void;
    service.listDelay = () => new Promise((r) => (release = r));
    const held = store.loadTrash();
    await vi.waitFor(() => expect(release).toBeTypeOf('function'));
    const first = release;
    service.listDelay = null;
    service.entries = [{ id: 'new', name: '新.txt', isFolder: false, deletedAt: '2026-01-02T00:00:00Z' }];
    await meanwhile();
    first();
    await held;
    const state = store.useKnowledgeStore.getState();
    expect(state.trash.map((e) => e.name)).toEqual(shown);
    expect(state.trashIndex.byId.has('old')).toBe(false);
    expect(state.trashLoading).toBe(false);
  });
});

// A long trash list is indexed in slices that let the page go; what happens in between must not let
// the older list land over a newer one.
describe('a long list indexed in slices', () => {
  const deleted = (prefix: string, name: string, count: number): KnowledgeFile[] =>
    Array.from({ length: count }, (_, i) => ({ id: `${prefix}${i}`, name: `${name}${i}.txt`, isFolder: false, deletedAt: '2026-01-01T00:00:00Z' }));

  it.each([
    ['a newer load', () => void store.loadTrash(), '新'],
    ['a workspace switch', () => void useAuthStore.setState({ currentWorkspaceId: 'ws2' }), null],
  ])('drops the older list when %s comes while it is indexed', async (_case, meanwhile, shown) => {
    service.entries = deleted('old', '旧', 3000);
    // The clock moves a millisecond a read, so the index gives way; at its third turn the trash
    // changes and the case's event comes.
    let t = 0;
    let turns = 0;
    const slicing = new Promise<void>((resolve) => {
      vi.spyOn(performance, 'now').mockImplementation(() => {
        t += 1;
        if (t % 10 === 0 && ++turns === 3) {
          service.entries = deleted('new', '新', 3);
          meanwhile();
          resolve();
        }
        return t;
      });
    });
    const held = store.loadTrash();
    await slicing;
    await held;
    await vi.waitFor(() => expect(store.useKnowledgeStore.getState().trashLoading).toBe(false));
    const state = store.useKnowledgeStore.getState();
    expect(state.trash.map((e) => e.name)).toEqual(shown === null ? [] : ['新0.txt', '新1.txt', '新2.txt']);
    expect(state.trashIndex.byId.has('old0')).toBe(false);
  });
});

describe('moves and deletion', () => {
  it('refuses a move into the entry itself or below it, and does nothing for its own folder', async () => {
    service.entries = [
      { id: 'A', name: 'A', isFolder: true, parentId: null },
      { id: 'A1', name: 'A1', isFolder: true, parentId: 'A' },
    ];
    await store.loadFiles();
    const api = await import('./api/knowledgeApi');
    await store.moveEntry('A', 'A1');
    expect(error).toHaveBeenCalledWith('不能移动到自身或其子文件夹内');
    await store.moveEntry('A1', 'A');
    expect(api.moveKnowledgeFile).not.toHaveBeenCalled();
  });

  it.each([
    [new ApiError(403, '系统文件夹不可修改'), '系统文件夹不可修改'],
    [new Error(''), '删除失败'],
  ])('a failed deletion is told as an error notice (%s)', async (failure, text) => {
    service.failDelete = failure;
    await store.deleteEntry('x');
    expect(error).toHaveBeenCalledWith(text);
  });
});

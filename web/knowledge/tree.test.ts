import { describe, expect, it } from 'vitest';
import { formatPreviewSize } from '../preview';
import { validateKnowledgeUpload, type KnowledgeFile } from './api/knowledgeApi';
import {
  breadcrumb,
  buildIndex,
  childrenOf,
  descendantCount,
  folderOutline,
  formatKnowledgeSize,
  isRefusedArchive,
  isSameOrInside,
  mediaTypeOf,
  newFolderName,
  splitExtension,
  trashTopLevel,
} from './tree';

const folder = (id: string, parentId: string | null = null, name = id): KnowledgeFile => ({ id, name, parentId, isFolder: true });
const file = (id: string, parentId: string | null = null, name = id): KnowledgeFile => ({ id, name, parentId, isFolder: false });

describe('building the tree from the flat list', () => {
  it('lists folders first, each group in the service order', () => {
    const index = buildIndex([file('z.pdf'), folder('B'), file('a.md'), folder('A')]);
    expect(childrenOf(index, null).map((e) => e.id)).toEqual(['B', 'A', 'z.pdf', 'a.md']);
  });

  it('treats an absent parent as the top level and keeps orphans out of it', () => {
    const index = buildIndex([{ id: 'x', name: 'x', isFolder: false }, file('o', 'gone')]);
    expect(childrenOf(index, null).map((e) => e.id)).toEqual(['x']);
    expect(breadcrumb(index, 'gone')).toEqual([]);
  });

  // Two folders naming each other as parent, and one naming itself.
  const cyclic = buildIndex([folder('a', 'b'), folder('b', 'a'), folder('self', 'self'), file('f', 'a'), folder('top'), folder('in', 'top')]);

  it.each([
    ['crumbs through a cycle', () => breadcrumb(cyclic, 'a').map((e) => e.id), ['b', 'a']],
    ['crumbs of a self-parent', () => breadcrumb(cyclic, 'self').map((e) => e.id), ['self']],
    ['isSameOrInside through a cycle, not found', () => isSameOrInside(cyclic, 'top', 'a'), false],
    ['isSameOrInside through a cycle, found', () => isSameOrInside(cyclic, 'b', 'f'), true],
    ['descendants of a cycle count each once', () => descendantCount(cyclic, 'a'), 2],
    ['the outline leaves out folders only a cycle reaches', () => folderOutline(cyclic).map((r) => r.folder.id), ['top', 'in']],
  ])('%s ends', (_name, run, expected) => {
    expect(run()).toEqual(expected);
  });

  it('counts descendants at any depth and outlines folders depth first', () => {
    const index = buildIndex([folder('A'), folder('B'), folder('A1', 'A'), file('f1', 'A'), file('f2', 'A1'), folder('A2', 'A'), folder('A1x', 'A1')]);
    expect(descendantCount(index, 'A')).toBe(5);
    expect(folderOutline(index).map((r) => `${r.folder.id}:${r.depth}`)).toEqual(['A:0', 'A1:1', 'A1x:2', 'A2:1', 'B:0']);
  });

  it('marks move destinations inside the moved folder (move eligibility)', () => {
    const index = buildIndex([folder('A'), folder('A1', 'A'), folder('A1x', 'A1'), folder('B')]);
    const blocked = folderOutline(index)
      .filter((r) => isSameOrInside(index, 'A', r.folder.id))
      .map((r) => r.folder.id);
    expect(blocked).toEqual(['A', 'A1', 'A1x']);
  });

  it('takes as top-level trash entries those whose parent is not in the trash', () => {
    const trash = [folder('T'), file('t1', 'T'), file('t2', 'live-folder'), file('t3')];
    expect(trashTopLevel(trash, buildIndex(trash)).map((e) => e.id)).toEqual(['T', 't2', 't3']);
  });
});

describe('names', () => {
  it.each([
    [[], '未命名文件夹'],
    [['未命名文件夹'], '未命名文件夹 2'],
    [['未命名文件夹', '未命名文件夹 2'], '未命名文件夹 3'],
    [['未命名文件夹', '未命名文件夹 3'], '未命名文件夹 2'],
  ])('with %j taken the new folder is %s', (taken, expected) => {
    expect(newFolderName(taken.map((n) => folder(n)))).toBe(expected);
  });

  it('is blocked by a file of that name as well', () => {
    expect(newFolderName([file('x', null, '未命名文件夹')])).toBe('未命名文件夹 2');
  });

  it.each([
    ['report.final.docx', 'report.final', '.docx'],
    ['README', 'README', ''],
    ['.env', '', '.env'],
    ['archive.tar.gz', 'archive.tar', '.gz'],
  ])('splits %s into %s and %s', (name, stem, ext) => {
    expect(splitExtension(name)).toEqual({ stem, ext });
  });
});

describe('the entry area size text', () => {
  it.each([
    [0, '0 B'],
    [1, '1 B'],
    [1023, '1023 B'],
    [1024, '1 KB'],
    [1536, '1.5 KB'],
    [2048, '2 KB'],
    [1024 * 1024 - 1, '1024 KB'],
    [5.25 * 1024 * 1024, '5.3 MB'],
    [3 * 1024 ** 3, '3 GB'],
    [5 * 1024 ** 4, '5120 GB'],
    [Number.NaN, '0 B'],
  ])('%d bytes read %s', (bytes, text) => {
    expect(formatKnowledgeSize(bytes)).toBe(text);
  });
});

describe('kinds for preview', () => {
  it.each([
    [{ name: 'talk.WAV', type: '' }, 'audio/wav'],
    [{ name: 'x', type: 'mp4' }, 'video/mp4'],
    [{ name: 'notes.md', type: 'md' }, null],
  ])('media type of %j is %s', (entry, type) => {
    expect(mediaTypeOf(entry)).toBe(type);
  });

  it.each([
    ['data.7z', true],
    ['data.tar.gz', true],
    ['data.zip', false],
    ['plan.pdf', false],
  ])('%s refused for preview: %s', (name, refused) => {
    expect(isRefusedArchive({ name, type: '' })).toBe(refused);
  });
});

describe('the three size formats stay apart', () => {
  // The entry area, the upload refusal and the preview modal each write sizes their own way.
  it.each([
    [300 * 1024 * 1024, '300 MB', '文件过大：300.0MB，最大支持 200MB', '300 MB'],
    [250.5 * 1024 * 1024, '250.5 MB', '文件过大：250.5MB，最大支持 200MB', '251 MB'],
  ])('%d bytes', (bytes, entry, refusal, preview) => {
    expect(formatKnowledgeSize(bytes)).toBe(entry);
    expect(validateKnowledgeUpload({ name: 'a.pdf', type: '', size: bytes })).toBe(refusal);
    expect(formatPreviewSize(bytes)).toBe(preview);
  });
});

import { afterEach, describe, expect, it, vi } from 'vitest';
import { API_BASE_URL } from '../../core/config';
import { createKnowledgeFolder, fetchKnowledgeFiles, uploadKnowledgeFile, validateKnowledgeUpload, knowledgeFileDownloadUrl } from './knowledgeApi';

const MIB = 1024 * 1024;
const f = (name: string, type: string, size: number) => ({ name, type, size });
const TYPE_REFUSAL = (ext: string) => `不支持的文件类型：${ext}，仅支持 Word、Excel、PPT、PDF、Markdown、TXT`;

describe('validateKnowledgeUpload', () => {
  it.each([
    [f('Report.PDF', 'application/pdf', 10), null],
    [f('README', '', 10), TYPE_REFUSAL('.readme')],
    [f('notes.md', '', 10), null],
    [f('a.txt', 'text/x-anything', 10), null],
    [f('a.pdf', 'application/octet-stream', 10), '不支持的文件格式：application/octet-stream'],
    [f('table.csv', 'text/csv', 10), TYPE_REFUSAL('.csv')],
    [f('setup.exe', 'application/x-msdownload', 10), TYPE_REFUSAL('.exe')],
    [f('max.pdf', 'application/pdf', 200 * MIB), null],
    [f('over.pdf', 'application/pdf', 200 * MIB + 1), '文件过大：200.0MB，最大支持 200MB'],
    [f('empty.docx', '', 0), '文件为空，无法上传'],
    // The first failing rule decides: the type before the size.
    [f('big.exe', '', 300 * MIB), TYPE_REFUSAL('.exe')],
  ])('%j → %s', (file, expected) => {
    expect(validateKnowledgeUpload(file)).toBe(expected);
  });
});

describe('the calls', () => {
  afterEach(() => vi.restoreAllMocks());

  function stubFetch(reply: unknown) {
    return vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response(JSON.stringify(reply), { status: 200, headers: { 'Content-Type': 'application/json' } }));
  }

  it('sends null for a top-level folder and encodes ids in paths', async () => {
    const spy = stubFetch({ id: 'n1', name: 'x', isFolder: true });
    await createKnowledgeFolder('ws 1', 'x');
    expect(JSON.parse(spy.mock.calls[0]![1]!.body as string)).toEqual({ workspaceId: 'ws 1', name: 'x', parentId: null });
    expect(knowledgeFileDownloadUrl('a/b')).toBe(`${API_BASE_URL}/api/knowledge/files/a%2Fb/download`);
  });

  it('keeps list entries as text, dropping unusable ones and repeats', async () => {
    stubFetch({ files: [{ id: 'a', name: '<b>x</b>', isFolder: true }, { id: 7, name: 'n' }, { name: 'no id' }, { id: 'a', name: 'again' }, 'junk'] });
    const files = await fetchKnowledgeFiles('ws', true);
    expect(files.map((e) => [e.id, e.name])).toEqual([
      ['a', '<b>x</b>'],
      ['7', 'n'],
    ]);
  });

  it('sends the name twice, the second percent-encoded, and no parent part for the top level', async () => {
    const spy = stubFetch({ ok: true });
    await uploadKnowledgeFile(new File(['x'], '季度 报告.pdf', { type: 'application/pdf' }), 'ws');
    const form = spy.mock.calls[0]![1]!.body as FormData;
    expect([...form.keys()]).toEqual(['file', 'workspaceId', 'filename']);
    expect((form.get('file') as File).name).toBe('季度 报告.pdf');
    expect(form.get('filename')).toBe(encodeURIComponent('季度 报告.pdf'));
  });
});

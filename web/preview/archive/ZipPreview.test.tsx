import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { zipSync } from 'fflate';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { buildZip, zeroBombStream } from '../../test/zipBuilder';
import { withReadableFileObjects } from '../../test/fileObjects';

const saved = vi.hoisted(() => [] as Array<{ name: string; size: number }>);
const toasts = vi.hoisted(() => [] as Array<[string, string]>);
vi.mock('../../desktop/save/save', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../desktop/save/save')>()),
  saveBlob: async (blob: Blob, name: string) => {
    saved.push({ name, size: blob.size });
    return true;
  },
}));
vi.mock('../../core/notices/toast', () => ({
  toast: {
    info: (text: string) => toasts.push(['info', text]),
    error: (text: string) => toasts.push(['error', text]),
    success: (text: string) => toasts.push(['success', text]),
  },
}));

import ZipPreview from './ZipPreview';

withReadableFileObjects();

const encode = (text: string) => new TextEncoder().encode(text);
const zipFile = (files: Record<string, string>) =>
  new Blob([zipSync(Object.fromEntries(Object.entries(files).map(([name, text]) => [name, encode(text)])))]);

beforeEach(() => {
  saved.length = 0;
  toasts.length = 0;
});

function mount(file: Blob) {
  const opened: File[] = [];
  const view = render(<ZipPreview file={file} onOpenFile={(opened_) => opened.push(opened_)} />);
  return { opened, view };
}

describe('ZipPreview listing', () => {
  it('hides dot entries and folders, keeps __MACOSX files, sorts, and counts', async () => {
    mount(
      zipFile({
        'docs/Report.pdf': '%PDF',
        '.DS_Store': 'x',
        'a/.git/config': 'x',
        '__MACOSX/._b.txt': 'x',
        '__MACOSX/x': 'kept',
        'b.txt': 'bee',
      }),
    );
    expect(await screen.findByText('压缩包内容 · 3 个文件')).toBeInTheDocument();
    const rows = screen.getAllByRole('button', { name: /^(?!下载此文件)/ }).filter((row) => row.classList.contains('archive-preview-row'));
    expect(rows.map((row) => row.getAttribute('title'))).toEqual(['__MACOSX/x', 'b.txt', 'docs/Report.pdf'].sort(new Intl.Collator().compare));
    expect(within(rows.find((row) => row.title === 'docs/Report.pdf')!).getByText('docs · 1 KB')).toBeInTheDocument();
    // Folders are not counted: only the files the list leaves out.
    expect(screen.getByText('另有 3 个条目未列出')).toBeInTheDocument();
  });

  it('says an archive of hidden entries only is empty, and how many it holds', async () => {
    mount(zipFile({ '__MACOSX/._a.txt': 'x', '.DS_Store': 'y' }));
    expect(await screen.findByText('压缩包内容 · 0 个文件')).toBeInTheDocument();
    expect(screen.getByText('压缩包是空的')).toBeInTheDocument();
    expect(screen.getByText('另有 2 个条目未列出')).toBeInTheDocument();
  });

  it('leaves out entries that step outside with "..", and shows no note when nothing is left out', async () => {
    const view = mount(new Blob([buildZip([{ name: '../evil.txt', data: 'x' }, { name: 'a/../../up.txt', data: 'y' }, { name: 'ok.txt', data: 'ok' }])]));
    expect(await screen.findByText('压缩包内容 · 1 个文件')).toBeInTheDocument();
    expect(screen.getByText('另有 2 个条目未列出')).toBeInTheDocument();
    view.view.unmount();
    mount(zipFile({ 'ok.txt': 'ok' }));
    expect(await screen.findByText('压缩包内容 · 1 个文件')).toBeInTheDocument();
    expect(screen.queryByText(/未列出/)).toBeNull();
  });

  it('filters by the trimmed text and says when nothing matches', async () => {
    const user = userEvent.setup();
    mount(zipFile({ 'docs/Report.pdf': '%PDF', 'b.txt': 'bee' }));
    const filter = await screen.findByPlaceholderText('搜索文件名…');
    await user.type(filter, ' PDF ');
    expect(screen.getByTitle('docs/Report.pdf')).toBeInTheDocument();
    expect(screen.queryByTitle('b.txt')).toBeNull();
    // The heading counts every listed entry, not the matching ones.
    expect(screen.getByText('压缩包内容 · 2 个文件')).toBeInTheDocument();
    await user.clear(filter);
    await user.type(filter, 'nothing');
    expect(screen.getByText('没有匹配的文件')).toBeInTheDocument();
  });

  it.each([
    ['text that is no ZIP', new Blob([encode('not a zip archive, just text that is long enough')]), /ZIP archive/],
    ['an encrypted ZIP', new Blob([buildZip([{ name: 'secret.txt', data: 'x', flags: 0x1 }])]), /已加密/],
  ])('cannot read %s', async (_label, file, message) => {
    mount(file);
    expect(await screen.findByText('无法读取压缩包')).toBeInTheDocument();
    expect(screen.getByText(message)).toBeInTheDocument();
    expect(screen.queryByPlaceholderText('搜索文件名…')).toBeNull();
  });
});

describe('ZipPreview opening and saving', () => {
  it('opens a row by click, Enter and Space as a typed file of its last segment', async () => {
    const user = userEvent.setup();
    const { opened } = mount(zipFile({ 'dir/sub/a.b.c.TXT': 'hello', 'data.json': '{}' }));
    const row = await screen.findByTitle('dir/sub/a.b.c.TXT');
    await user.click(row);
    await waitFor(() => expect(opened).toHaveLength(1));
    expect(opened[0].name).toBe('a.b.c.TXT');
    expect(opened[0].type).toBe('text/plain');
    expect(await opened[0].text()).toBe('hello');

    // From the filter, Tab reaches the first row (data.json sorts first).
    screen.getByPlaceholderText('搜索文件名…').focus();
    await user.tab();
    expect(screen.getByTitle('data.json')).toHaveFocus();
    await user.keyboard('{Enter}');
    await waitFor(() => expect(opened).toHaveLength(2));
    expect(opened[1].type).toBe('application/json');
    await user.keyboard(' ');
    await waitFor(() => expect(opened).toHaveLength(3));
  });

  it('opens each of two entries of one name with its own bytes', async () => {
    const user = userEvent.setup();
    const { opened } = mount(new Blob([buildZip([{ name: 'dup.txt', data: 'first' }, { name: 'dup.txt', data: 'second!' }])]));
    expect(await screen.findByText('压缩包内容 · 2 个文件')).toBeInTheDocument();
    const rows = screen.getAllByTitle('dup.txt');
    for (const row of rows) {
      await user.click(row);
      await waitFor(() => expect(opened).toHaveLength(rows.indexOf(row) + 1));
    }
    expect((await Promise.all(opened.map((file) => file.text()))).sort()).toEqual(['first', 'second!']);
  });

  it('saves from the row button without opening the row', async () => {
    const user = userEvent.setup();
    const { opened } = mount(zipFile({ '/evil/x.sh': 'echo', 'ok.txt': 'ok' }));
    const row = await screen.findByTitle('/evil/x.sh');
    await user.click(within(row).getByRole('button', { name: '下载此文件' }));
    await waitFor(() => expect(saved).toEqual([{ name: 'x.sh', size: 4 }]));
    // Enter on the button saves too, and still opens nothing.
    within(row).getByRole('button', { name: '下载此文件' }).focus();
    await user.keyboard('{Enter}');
    await waitFor(() => expect(saved).toHaveLength(2));
    expect(opened).toEqual([]);
  });

  it('ends a bomb whose listed size lies in a notice', async () => {
    const user = userEvent.setup();
    const { opened } = mount(
      new Blob([buildZip([{ name: 'bomb.txt', data: zeroBombStream(1024 * 1024 * 1024, true), raw: true, listedSize: 1000 }])]),
    );
    await user.click(await screen.findByTitle('bomb.txt'));
    await waitFor(() => expect(toasts).toEqual([['error', expect.stringMatching(/^读取失败：.*登记的大小/)]]));
    expect(opened).toEqual([]);
  });

  it('refuses to open an entry listed over 60 MiB before reading it', async () => {
    const user = userEvent.setup();
    const { opened } = mount(new Blob([buildZip([{ name: 'big.bin', data: zeroBombStream(1024 * 1024, true), raw: true, listedSize: 60 * 1024 * 1024 + 1 }])]));
    await user.click(await screen.findByTitle('big.bin'));
    await waitFor(() => expect(toasts).toEqual([['info', '文件较大（60 MB），请先下载压缩包后查看']]));
    expect(opened).toEqual([]);
  });

  it('reads one entry at a time', async () => {
    const { opened } = mount(zipFile({ 'a.txt': 'a', 'b.txt': 'b' }));
    const first = await screen.findByTitle('a.txt');
    fireEvent.click(first);
    fireEvent.click(screen.getByTitle('b.txt'));
    await waitFor(() => expect(opened.map((file) => file.name)).toEqual(['a.txt']));
    await waitFor(() => expect(first).not.toHaveClass('reading'));
  });
});

describe('ZipPreview names', () => {
  it.each([
    ['a reversing control in the name', 'docs/report\u202egpj.exe.md', 'reportgpj.exe.md', 'docs/reportgpj.exe.md'],
    ['isolates in the folder', '\u2066目录\u2069/a.txt', 'a.txt', '目录/a.txt'],
  ])('shows %s as it is spelt, in the row, its title and the opened file', async (_, path, name, title) => {
    const user = userEvent.setup();
    const { opened } = mount(zipFile({ [path]: 'x' }));
    const row = await screen.findByTitle(title);
    expect(within(row).getByText(name)).toBeInTheDocument();
    expect(row.textContent).not.toMatch(/[\u202a-\u202e\u2066-\u2069]/);
    await user.click(row);
    await waitFor(() => expect(opened).toHaveLength(1));
    expect(opened[0].name).toBe(name);
  });
});

import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { withReadableFileObjects } from '../../test/fileObjects';
import type { ArchiveListing, OpenArchive } from './backend';

/** How the fake library behaves for one archive. */
interface FakeArchive {
  /** What hasEncryptedData answers, or a failure. */
  encrypted?: boolean | null | Error;
  /** Needed to list (names encrypted) or only to extract (contents encrypted). */
  password?: { value: string; for: 'list' | 'extract' };
  listFailure?: string;
  extractFailure?: string;
  files: Record<string, string>;
}

const library = vi.hoisted(() => ({
  archives: new Map<Blob, FakeArchive>(),
  opened: [] as Array<{ file: Blob; closed: boolean }>,
  openFailure: null as Error | null,
  /** When set, opening waits for it. */
  gate: null as Promise<void> | null,
}));

vi.mock('./backend', () => ({
  openArchive: async (file: Blob): Promise<OpenArchive> => {
    if (library.gate) await library.gate;
    if (library.openFailure) throw library.openFailure;
    const spec = library.archives.get(file)!;
    const record = { file, closed: false };
    library.opened.push(record);
    let password: string | null = null;
    const extractFails = () =>
      spec.extractFailure ?? (spec.password?.for === 'extract' && password !== spec.password.value ? 'Wrong password?' : undefined);
    return {
      async hasEncryptedData() {
        if (spec.encrypted instanceof Error) throw spec.encrypted;
        return spec.encrypted ?? false;
      },
      async usePassword(value) {
        password = value;
      },
      async listFiles(): Promise<ArchiveListing> {
        if (spec.listFailure !== undefined) throw new Error(spec.listFailure);
        if (spec.password?.for === 'list' && password !== spec.password.value) throw new Error('Cannot open encrypted archive. Wrong password?');
        const items = Object.entries(spec.files).map(([name, text]) => ({
          name,
          size: text.length,
          extract: async () => {
            const failure = extractFails();
            if (failure) throw new Error(failure);
            return new Blob([text]);
          },
        }));
        return { items, others: 0 };
      },
      async close() {
        record.closed = true;
      },
    };
  },
}));

const toasts = vi.hoisted(() => [] as string[]);
vi.mock('../../core/notices/toast', () => ({
  toast: { info: (text: string) => toasts.push(text), error: (text: string) => toasts.push(text), success: vi.fn() },
}));

import ArchivePreview, { PASSWORD_MAYBE_NEEDED, PASSWORD_NEEDED, WRONG_PASSWORD } from './ArchivePreview';

withReadableFileObjects();

beforeEach(() => {
  library.archives.clear();
  library.opened.length = 0;
  library.openFailure = null;
  library.gate = null;
  toasts.length = 0;
});

function archive(spec: FakeArchive): Blob {
  const file = new Blob([crypto.randomUUID()]);
  library.archives.set(file, spec);
  return file;
}

function mount(file: Blob) {
  const opened: File[] = [];
  const view = render(<ArchivePreview file={file} onOpenFile={(opened_) => opened.push(opened_)} />);
  return { opened, view };
}

const openArchives = () => library.opened.filter((record) => !record.closed).length;

async function submitPassword(user: ReturnType<typeof userEvent.setup>, value: string) {
  const box = screen.getByPlaceholderText('输入密码');
  await user.clear(box);
  await user.type(box, value);
  await user.click(screen.getByRole('button', { name: '解密并查看' }));
}

describe('ArchivePreview listing', () => {
  it('lists the files without hidden ones, opens one, and closes the archive when it goes away', async () => {
    const user = userEvent.setup();
    const { opened, view } = mount(archive({ files: { 'src/main.ts': 'let a', '.hidden': 'x', 'a/.git/HEAD': 'x', 'README.md': '# hi' } }));
    expect(await screen.findByText('压缩包内容 · 2 个文件')).toBeInTheDocument();
    expect(screen.getByText('压缩包有密码？输入密码')).toBeInTheDocument();
    await user.click(screen.getByTitle('src/main.ts'));
    await waitFor(() => expect(opened.map((file) => [file.name, file.type])).toEqual([['main.ts', 'text/typescript']]));
    expect(openArchives()).toBe(1);
    view.unmount();
    expect(openArchives()).toBe(0);
  });

  it('shows the form at once for encrypted names; a wrong password keeps it, the right one lists', async () => {
    const user = userEvent.setup();
    mount(archive({ encrypted: true, password: { value: 'good', for: 'list' }, files: { 'secret/plan.txt': 'plan' } }));
    expect(await screen.findByText('加密压缩包')).toBeInTheDocument();
    expect(screen.getByText('请输入密码后查看内容')).toBeInTheDocument();
    expect(screen.getByText('此压缩包已加密')).toBeInTheDocument();
    expect(screen.getByPlaceholderText('输入密码')).toHaveFocus();
    expect(screen.getByRole('button', { name: '解密并查看' })).toBeDisabled();
    expect(screen.queryByText(WRONG_PASSWORD)).toBeNull();

    await submitPassword(user, 'bad');
    expect(await screen.findByText(WRONG_PASSWORD)).toBeInTheDocument();
    expect(screen.getByText('此压缩包已加密')).toBeInTheDocument();

    await submitPassword(user, 'good');
    expect(await screen.findByText('压缩包内容 · 1 个文件')).toBeInTheDocument();
    expect(screen.queryByText('此压缩包已加密')).toBeNull();
    // One archive open at a time, however often it was opened.
    expect(openArchives()).toBe(1);
  });

  it('lists readable names of encrypted contents; opening asks for the password, which then opens', async () => {
    const user = userEvent.setup();
    const { opened } = mount(archive({ password: { value: 'good', for: 'extract' }, files: { 'a.txt': 'hello' } }));
    await user.click(await screen.findByTitle('a.txt'));
    expect(await screen.findByText(PASSWORD_MAYBE_NEEDED)).toBeInTheDocument();
    expect(screen.queryByTitle('a.txt')).toBeNull();
    expect(opened).toEqual([]);
    await submitPassword(user, 'good');
    await user.click(await screen.findByTitle('a.txt'));
    await waitFor(() => expect(opened).toHaveLength(1));
    expect(await opened[0].text()).toBe('hello');
  });

  it.each([
    ['a listing failure that names encryption', { listFailure: 'Encrypted archive not supported' }, PASSWORD_NEEDED],
    ['a question about encryption that fails', { encrypted: new Error('boom'), listFailure: 'passphrase required' }, PASSWORD_NEEDED],
  ])('asks for a password after %s', async (_label, spec, text) => {
    mount(archive({ files: {}, ...spec }));
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(screen.getByText('加密压缩包')).toBeInTheDocument();
    expect(openArchives()).toBe(0);
  });

  it.each([
    // The library's English goes to the console; the user reads the fixed text.
    ['the fixed text for the library\'s own words', 'Truncated input file (needed 1024 bytes, only 3 available)', '压缩包解析失败'],
    ['a fixed text without a message', '', '压缩包解析失败'],
  ])('shows a failure of another kind with %s, and closes the archive', async (_label, failure, shown) => {
    mount(archive({ listFailure: failure, files: {} }));
    expect(await screen.findByText('无法读取压缩包')).toBeInTheDocument();
    expect(screen.getByText(shown)).toBeInTheDocument();
    expect(screen.queryByPlaceholderText('输入密码')).toBeNull();
    expect(openArchives()).toBe(0);
  });

  it('shows a library that failed to load', async () => {
    library.openFailure = new Error('压缩包解析库加载失败');
    mount(archive({ files: {} }));
    expect(await screen.findByText('无法读取压缩包')).toBeInTheDocument();
    expect(screen.getByText('压缩包解析库加载失败')).toBeInTheDocument();
  });
});

describe('ArchivePreview reading and the password link', () => {
  it('reports another read failure in a notice and keeps the list', async () => {
    const user = userEvent.setup();
    mount(archive({ extractFailure: 'Damaged block', files: { 'a.txt': 'x' } }));
    await user.click(await screen.findByTitle('a.txt'));
    // The library's own words go to the console, not the notice.
    await waitFor(() => expect(toasts).toEqual(['读取失败：文件可能已损坏或格式不受支持']));
    expect(screen.getByTitle('a.txt')).toBeInTheDocument();
  });

  it('treats libarchive\'s word for encrypted 7z data as a password question', async () => {
    const user = userEvent.setup();
    mount(archive({ extractFailure: 'Unsupported block header size', files: { 'a.txt': 'x' } }));
    await user.click(await screen.findByTitle('a.txt'));
    expect(await screen.findByText(PASSWORD_MAYBE_NEEDED)).toBeInTheDocument();
  });

  it('shows the form without an error from the link', async () => {
    const user = userEvent.setup();
    mount(archive({ files: { 'a.txt': 'x' } }));
    await user.click(await screen.findByText('压缩包有密码？输入密码'));
    expect(screen.getByText('此压缩包已加密')).toBeInTheDocument();
    expect(screen.queryByText(PASSWORD_MAYBE_NEEDED)).toBeNull();
    expect(screen.queryByText(WRONG_PASSWORD)).toBeNull();
  });

  it('starts over for another file: filter cleared, the old archive closed', async () => {
    const user = userEvent.setup();
    const first = archive({ files: { 'a.txt': 'x', 'b.txt': 'y' } });
    const second = archive({ files: { 'c.txt': 'z' } });
    const { view } = mount(first);
    await user.type(await screen.findByPlaceholderText('搜索文件名…'), 'a');
    view.rerender(<ArchivePreview file={second} onOpenFile={() => undefined} />);
    expect(await screen.findByTitle('c.txt')).toBeInTheDocument();
    expect(screen.getByPlaceholderText('搜索文件名…')).toHaveValue('');
    expect(library.opened.map((record) => [record.file === first, record.closed])).toEqual([
      [true, true],
      [false, false],
    ]);
  });

  it('closes an archive whose opening ends after the view closed', async () => {
    let release: () => void = () => undefined;
    library.gate = new Promise<void>((resolve) => (release = resolve));
    const { view } = mount(archive({ files: { 'a.txt': 'x' } }));
    view.unmount();
    await act(async () => {
      release();
      await library.gate;
    });
    await waitFor(() => expect(library.opened).toHaveLength(1));
    await waitFor(() => expect(openArchives()).toBe(0));
  });
});

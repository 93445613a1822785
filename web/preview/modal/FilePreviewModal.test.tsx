import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { API_BASE_URL } from '../../core/config';
import { subscribeToasts } from '../../core/notices/toast';
import { useAuthStore } from '../../core/session/authStore';
import { fetchAsFile, systemShare } from '../../desktop/share';
import { FAKE_TEMP_DIR, installFakeShell, type FakeShell } from '../../test/fakeShell';
import { withReadableFileObjects } from '../../test/fileObjects';
import type { ArchiveBrowserProps } from '../archive/types';
import { FilePreviewModal, type FilePreviewModalProps } from './FilePreviewModal';

// The engine, the PDF pages and the archive browsers have tests of their own; here they only
// show what they were given.
vi.mock('./EngineView', () => ({
  BODY_HEIGHT: 'calc(100vh - 57px)',
  EngineView: (p: { file: Blob; filename: string; search: boolean }) => (
    <div data-testid="engine" data-name={p.filename} data-size={p.file.size} data-search={String(p.search)} />
  ),
}));
vi.mock('../pdf/PdfPreview', () => ({
  PdfPreview: (p: { data: string; height: string }) => <div data-testid="pdf-pages" data-data={p.data} data-height={p.height} />,
}));
function FakeArchive({ file, onOpenFile }: ArchiveBrowserProps) {
  return (
    <div data-testid="archive" data-size={file.size}>
      <button type="button" onClick={() => onOpenFile(new File(['inner text'], 'inner.txt', { type: 'text/plain' }))}>
        open entry
      </button>
    </div>
  );
}
vi.mock('../archive/ZipPreview', () => ({ default: FakeArchive }));
// The share sheet and its fallbacks are the desktop module's; here only what it is handed counts.
vi.mock('../../desktop/share', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../desktop/share')>()),
  systemShare: vi.fn(async () => {}),
  fetchAsFile: vi.fn(),
}));
vi.mock('../archive/ArchivePreview', () => ({ default: FakeArchive }));

withReadableFileObjects();

const MIB = 1024 * 1024;
const DOCX = 'application/vnd.openxmlformats-officedocument.wordprocessingml.document';

let shell: FakeShell | null = null;
let toasts: string[] = [];
let offToasts: () => void = () => {};

beforeEach(() => {
  toasts = [];
  // Only the notices shown during this test; earlier tests' may still be up.
  let before: Set<number> | null = null;
  offToasts = subscribeToasts((list) => {
    before ??= new Set(list.map((t) => t.id));
    for (const t of list) if (!before.has(t.id) && !toasts.includes(t.message)) toasts.push(t.message);
  });
  vi.spyOn(URL, 'createObjectURL').mockImplementation(() => `blob:test/${Math.random()}`);
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  offToasts();
  shell?.uninstall();
  shell = null;
  useAuthStore.getState().logout();
  vi.unstubAllGlobals();
});

function mount(props: Partial<FilePreviewModalProps> & Pick<FilePreviewModalProps, 'filename' | 'mimeType'>) {
  const onClose = vi.fn();
  const view = render(<FilePreviewModal onClose={onClose} {...props} />);
  return { ...view, onClose };
}

/** A fetch that answers by address and records what it was asked. */
function stubFetch(replies: Record<string, { status: number; body?: string }>) {
  const calls: { url: string; init?: RequestInit }[] = [];
  vi.stubGlobal('fetch', async (input: RequestInfo | URL, init?: RequestInit) => {
    const url = String(input);
    calls.push({ url, init });
    const reply = replies[url];
    if (!reply) throw new TypeError('Failed to fetch');
    return new Response(reply.body ?? '', { status: reply.status, headers: { 'Content-Type': 'application/octet-stream' } });
  });
  return calls;
}

const body = () => document.querySelector('.file-preview-body') as HTMLElement;

describe('the body view', () => {
  it('holds a large DOCX on the pause panel with its size, two buttons in a browser', () => {
    mount({ filename: 'report.docx', mimeType: DOCX, fileSize: 50 * MIB, sourceUrl: 'https://files.example/r.docx' });
    expect(within(body()).getByText('文件较大（50 MB），已暂停在线预览')).toBeInTheDocument();
    expect(within(body()).getAllByRole('button').map((b) => b.textContent)).toEqual(['下载文件', '仍要在线预览']);
  });

  it('offers the default application on the pause panel inside the shell', () => {
    shell = installFakeShell();
    mount({ filename: 'report.docx', mimeType: DOCX, fileSize: 50 * MIB, sourceUrl: 'https://files.example/r.docx' });
    expect(within(body()).getAllByRole('button').map((b) => b.textContent)).toEqual(['下载文件', '用默认应用打开', '仍要在线预览']);
  });

  it.each<[string, Partial<FilePreviewModalProps> & Pick<FilePreviewModalProps, 'filename' | 'mimeType'>, string]>([
    ['a PNG of the same size goes straight to the engine', { filename: 'a.png', mimeType: 'image/png', fileSize: 50 * MIB, previewBlob: new Blob(['png']) }, 'engine'],
    ['a file without a size is never paused', { filename: 'big.docx', mimeType: DOCX, previewBlob: new Blob(['docx']) }, 'engine'],
    ['a PDF with Base64 data gets the PDF pages', { filename: 'a.pdf', mimeType: 'application/pdf', data: 'JVBERi0=' }, 'pdf-pages'],
    ['a PDF whose data is a link goes to the engine', { filename: 'a.pdf', mimeType: 'application/pdf', data: 'https://files.example/a.pdf', previewBlob: new Blob(['%PDF']) }, 'engine'],
    ['a ZIP the caller holds gets the ZIP browser', { filename: 'x.zip', mimeType: '', previewBlob: new Blob(['PK']) }, 'archive'],
    ['a .tar.gz the caller holds gets the archive browser', { filename: 'a.tar.gz', mimeType: '', previewBlob: new Blob(['gz']) }, 'archive'],
  ])('%s', async (_what, props, testId) => {
    mount(props);
    expect(await within(body()).findByTestId(testId)).toBeInTheDocument();
  });

  it('shows the loading line when there is nothing to show yet', () => {
    mount({ filename: 'a.txt', mimeType: 'text/plain' });
    expect(within(body()).getByText('加载中...')).toHaveClass('file-preview-loading');
  });

  it.each([
    ['x.zip', 'ZIP 加载失败：'],
    ['a.7z', '压缩包加载失败：'],
  ])('tells why the archive %s could not be loaded', async (filename, prefix) => {
    mount({ filename, mimeType: '' });
    expect(await within(body()).findByText(`${prefix}没有可用的文件内容（原文件可能已过期，请重新上传）`)).toBeInTheDocument();
  });

  // An archive behind dead links was never fetched: the notice says why, never that it is damaged.
  it.each([
    ['x.zip', 'ZIP 加载失败：', { 'https://files.example/x.zip': { status: 404 }, 'https://mirror.example/x.zip': { status: 500 } }, 'https://files.example/x.zip → 文件不存在或已过期（HTTP 404）；https://mirror.example/x.zip → 服务器错误（HTTP 500）'],
    ['a.7z', '压缩包加载失败：', { 'https://files.example/a.7z': { status: 502, body: '<html>Bad Gateway</html>' } }, 'https://files.example/a.7z → 服务器错误（HTTP 502）；https://mirror.example/a.7z → 网络连接失败，请检查网络后重试'],
  ])('tells why the archive %s behind failing addresses could not be fetched', async (filename, prefix, replies, reason) => {
    stubFetch(replies);
    mount({ filename, mimeType: '', sourceUrl: `https://files.example/${filename}`, fallbackUrls: [`https://mirror.example/${filename}`] });
    expect(await within(body()).findByText(`${prefix}${reason}`)).toBeInTheDocument();
    expect(body().textContent).not.toContain('损坏');
  });

  it('a failed download of bare statuses keeps them as the reason', async () => {
    stubFetch({ 'https://files.example/r.docx': { status: 500, body: 'Internal Server Error' } });
    mount({ filename: 'report.docx', mimeType: DOCX, fileSize: 50 * MIB, sourceUrl: 'https://files.example/r.docx' });
    fireEvent.click(within(body()).getByText('下载文件'));
    await waitFor(() => expect(toasts).toContain('下载失败：https://files.example/r.docx → 服务器错误（HTTP 500）'));
  });

  it('hands a resolved archive to its browser and an opened entry to a nested sheet that closes alone', async () => {
    stubFetch({ 'https://files.example/a.zip': { status: 200, body: 'PK-bytes' } });
    const { onClose } = mount({ filename: 'a.zip', mimeType: 'application/zip', sourceUrl: 'https://files.example/a.zip' });
    const archive = await screen.findByTestId('archive');
    expect(archive.dataset.size).toBe(String('PK-bytes'.length));
    fireEvent.click(within(archive).getByText('open entry'));
    const sheets = await screen.findAllByRole('dialog');
    expect(sheets.map((s) => s.getAttribute('aria-label'))).toEqual(['a.zip', 'inner.txt']);
    expect(within(sheets[1]!).getByTestId('engine').dataset.name).toBe('inner.txt');
    // The nested sheet's backdrop closes the nested sheet only.
    fireEvent.click(document.querySelectorAll('.file-preview-overlay')[1]!);
    expect(screen.getAllByRole('dialog')).toHaveLength(1);
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByTestId('archive')).toBeInTheDocument();
  });
});

describe('the HTML view', () => {
  it('renders the page in a frame without the application\'s origin, and shows the source on demand', async () => {
    mount({ filename: 'page.html', mimeType: '', previewBlob: new Blob(['<p>hi</p>'], { type: 'application/octet-stream' }) });
    const frame = await waitFor(() => {
      const el = body().querySelector('iframe');
      expect(el).not.toBeNull();
      return el!;
    });
    expect(frame.getAttribute('sandbox')).toBe('allow-scripts allow-forms allow-modals');
    expect(frame.getAttribute('src')).toMatch(/^blob:/);
    expect(frame.title).toBe('page.html');
    // The frame's page is HTML whatever type the caller gave.
    const made = vi.mocked(URL.createObjectURL).mock.calls.at(-1)![0] as Blob;
    expect(made.type).toBe('text/html');

    const tabs = within(screen.getByRole('tablist'));
    expect(tabs.getByText('渲染')).toHaveClass('active');
    fireEvent.click(tabs.getByText('源码'));
    expect(tabs.getByText('源码')).toHaveClass('active');
    expect(within(body()).getByTestId('engine')).toBeInTheDocument();
    expect(body().querySelector('iframe')).toBeNull();
  });
});

describe('actions', () => {
  it('runs one action at a time: a second click while a download runs is dropped', async () => {
    let finish: () => void = () => {};
    const onDownload = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    mount({ filename: 'report.docx', mimeType: DOCX, fileSize: 50 * MIB, onDownload });
    const button = within(body()).getByText('下载文件');
    fireEvent.click(button);
    expect(await within(body()).findByText('正在下载…')).toBeDisabled();
    fireEvent.click(within(body()).getByText('正在下载…'));
    expect(onDownload).toHaveBeenCalledTimes(1);
    await act(async () => finish());
    expect(within(body()).getByText('下载文件')).toBeEnabled();
  });

  it('reports a failed download with the resolver\'s lines and saves nothing', async () => {
    stubFetch({ 'https://files.example/r.docx': { status: 404, body: '{"error":"文件不存在"}' } });
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click');
    mount({ filename: 'report.docx', mimeType: DOCX, fileSize: 50 * MIB, sourceUrl: 'https://files.example/r.docx' });
    fireEvent.click(within(body()).getByText('下载文件'));
    await waitFor(() => expect(toasts).toContain('下载失败：https://files.example/r.docx → 文件不存在（HTTP 404）'));
    expect(click).not.toHaveBeenCalled();
  });

  it('brings the pause panel back when previewing anyway fails', async () => {
    stubFetch({});
    mount({ filename: 'report.docx', mimeType: DOCX, fileSize: 50 * MIB, sourceUrl: 'https://files.example/r.docx' });
    fireEvent.click(within(body()).getByText('仍要在线预览'));
    // The browser's own words never reach the notice.
    await waitFor(() => expect(toasts).toContain('加载失败：https://files.example/r.docx → 网络连接失败，请检查网络后重试'));
    expect(within(body()).getByText('仍要在线预览')).toBeEnabled();
  });

  it('previews anyway with the file fetched once, and forgets it all for the next file', async () => {
    const calls = stubFetch({ 'https://files.example/r.docx': { status: 200, body: 'docx-bytes' } });
    const view = mount({ filename: 'report.docx', mimeType: DOCX, fileSize: 50 * MIB, sourceUrl: 'https://files.example/r.docx' });
    fireEvent.click(within(body()).getByText('仍要在线预览'));
    expect((await within(body()).findByTestId('engine')).dataset.size).toBe('10');
    expect(calls).toHaveLength(1);
    view.rerender(<FilePreviewModal onClose={view.onClose} filename="other.docx" mimeType={DOCX} fileSize={50 * MIB} sourceUrl="https://files.example/r.docx" />);
    expect(within(body()).getByText('文件较大（50 MB），已暂停在线预览')).toBeInTheDocument();
  });

  it('opens a copy of the real bytes in the default application from the pause panel', async () => {
    shell = installFakeShell();
    const localFile = new File(['local bytes'], 'whatever.docx');
    mount({ filename: 'a/b:c.docx', mimeType: DOCX, fileSize: 50 * MIB, localFile });
    fireEvent.click(within(body()).getByText('用默认应用打开'));
    await waitFor(() => expect(shell!.openedPaths).toHaveLength(1));
    const path = shell.openedPaths[0]!;
    expect(path).toMatch(new RegExp(`^${FAKE_TEMP_DIR}/vyt-preview/岚序预览_[0-9a-z]+_a_b_c\\.docx$`));
    expect(new TextDecoder().decode(shell.contentOf(path))).toBe('local bytes');
    expect(toasts).toContain('正在准备文件…');
  });

  it('the header\'s open button writes the real bytes, not an empty file, when there is no address', async () => {
    shell = installFakeShell();
    mount({ filename: 'page.html', mimeType: 'text/html', previewBlob: new Blob(['<h1>real</h1>'], { type: 'text/html' }) });
    const open = screen.getByTitle('在默认浏览器打开');
    expect(open).toHaveAccessibleName('在默认浏览器打开');
    fireEvent.click(open);
    await waitFor(() => expect(shell!.openedPaths).toHaveLength(1));
    expect(new TextDecoder().decode(shell.contentOf(shell.openedPaths[0]!))).toBe('<h1>real</h1>');
  });

  it('the header\'s open button downloads a service file in a browser, with the token', async () => {
    useAuthStore.getState().setLogin('tok-9', null, []);
    const url = `${API_BASE_URL}/api/files/preview/r.pdf`;
    const calls = stubFetch({ [url]: { status: 200, body: '%PDF-1.4' } });
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => {});
    mount({ filename: 'r.pdf', mimeType: 'application/pdf', sourceUrl: url, fileSize: 8 });
    fireEvent.click(screen.getByTitle('在默认应用打开'));
    await waitFor(() => expect(click).toHaveBeenCalledTimes(1));
    expect(calls[0]!.init?.headers).toEqual({ Authorization: 'Bearer tok-9' });
  });
});

describe('the sheet', () => {
  it('closes on the backdrop and the close button, not on a click inside', () => {
    const { onClose } = mount({ filename: 'a.txt', mimeType: 'text/plain', previewBlob: new Blob(['x']) });
    fireEvent.click(body());
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(document.querySelector('.file-preview-overlay')!);
    fireEvent.click(screen.getByTitle('关闭'));
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it('cancels every context menu while it is open', () => {
    const view = mount({ filename: 'a.txt', mimeType: 'text/plain', previewBlob: new Blob(['x']) });
    const outside = document.createElement('div');
    document.body.append(outside);
    const heard = vi.fn();
    outside.addEventListener('contextmenu', heard);
    expect(fireEvent.contextMenu(outside)).toBe(false);
    expect(heard).not.toHaveBeenCalled();
    view.unmount();
    expect(fireEvent.contextMenu(outside)).toBe(true);
    outside.remove();
  });
});

describe('the gallery', () => {
  const items = [
    { src: 'https://img.example/1.png', name: '一.png' },
    { src: 'https://img.example/2.jpg', name: '二.jpg' },
    { src: 'https://img.example/3.gif', name: '三.gif' },
  ];

  it('moves with the keys and the buttons, zooms with the wheel and names the current image', () => {
    mount({ filename: 'ignored.png', mimeType: 'image/png', imageGroup: { items, index: 0 } });
    const counter = () => document.querySelector('.file-preview-counter')!.textContent;
    const ratio = () => document.querySelector('.preview-zoom-ratio')!.textContent;
    expect(counter()).toBe('1 / 3');
    expect(screen.getByLabelText('上一张')).toBeDisabled();
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    expect(counter()).toBe('2 / 3');
    expect(document.querySelector('.file-preview-title')!.textContent).toBe('二.jpg');
    fireEvent.keyDown(window, { key: '=' });
    fireEvent.wheel(document.querySelector('.preview-gallery')!, { deltaY: -50 });
    expect(ratio()).toBe('150%');
    fireEvent.keyDown(window, { key: 'r' });
    expect((document.querySelector('.preview-gallery-img') as HTMLElement).style.getPropertyValue('--rotation')).toBe('90deg');
    fireEvent.click(screen.getByLabelText('下一张'));
    expect(counter()).toBe('3 / 3');
    expect(ratio()).toBe('100%');
    expect(screen.getByLabelText('下一张')).toBeDisabled();
  });

  it('downloads the current image, but saves nothing of an error reply', async () => {
    const calls = stubFetch({ 'https://img.example/1.png': { status: 404, body: 'not found' }, 'https://img.example/2.jpg': { status: 200, body: 'jpg' } });
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => {});
    mount({ filename: 'x', mimeType: 'image/png', imageGroup: { items, index: 0 } });
    fireEvent.click(screen.getByTitle('下载'));
    await waitFor(() => expect(calls).toHaveLength(1));
    expect(calls[0]!.init?.credentials).toBe('omit');
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    fireEvent.click(screen.getByTitle('下载'));
    await waitFor(() => expect(click).toHaveBeenCalledTimes(1));
    expect(toasts).toEqual([]);
  });
});

describe('share', () => {
  beforeEach(() => {
    vi.mocked(systemShare).mockClear();
    vi.mocked(fetchAsFile).mockReset();
  });

  it('hands over the file the caller holds, the address and the name', async () => {
    const previewBlob = new Blob(['%PDF'], { type: 'application/pdf' });
    mount({ filename: '报告.pdf', mimeType: 'application/pdf', previewBlob, sourceUrl: 'https://files.example/r.pdf' });
    fireEvent.click(screen.getByTitle('分享'));
    await waitFor(() => expect(systemShare).toHaveBeenCalledTimes(1));
    const request = vi.mocked(systemShare).mock.calls[0]![0];
    expect(request.url).toBe('https://files.example/r.pdf');
    expect(request.title).toBe('报告.pdf');
    expect(request.file?.name).toBe('报告.pdf');
    expect(await request.file?.text()).toBe('%PDF');
  });

  it.each([
    ['fetched, with its http address as the link', 'https://img.example/a.png', true, 'https://img.example/a.png'],
    ['not fetched: shared without a file', 'https://img.example/a.png', false, 'https://img.example/a.png'],
    ['a data: image has no link', 'data:image/png;base64,iVBORw0KGgo=', true, undefined],
  ])('shares the current image %s', async (_what, src, fetched, link) => {
    const image = new File(['png'], '图.png', { type: 'image/png' });
    if (fetched) vi.mocked(fetchAsFile).mockResolvedValue(image);
    else vi.mocked(fetchAsFile).mockRejectedValue(new Error('下载失败（404）'));
    mount({ filename: 'x', mimeType: 'image/png', imageGroup: { items: [{ src, name: '图.png' }], index: 0 } });
    fireEvent.click(screen.getByTitle('分享'));
    await waitFor(() => expect(systemShare).toHaveBeenCalledTimes(1));
    expect(fetchAsFile).toHaveBeenCalledWith(src, '图.png');
    expect(systemShare).toHaveBeenCalledWith({ file: fetched ? image : undefined, url: link, title: '图.png' });
  });
});

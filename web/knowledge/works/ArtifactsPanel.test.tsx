import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { subscribeToasts, type Toast } from '../../core/notices/toast';
import { useUIStore } from '../../core/ui/uiStore';
import type { Artifact } from './artifactsApi';
import { placeMenu } from './ArtifactContextMenu';
import { ArtifactsPanel } from './ArtifactsPanel';
import { sendWorkToChat } from './workActions';

vi.mock('../../preview', async () => ({
  FileTypeIcon: ({ icon }: { icon: string }) => <i data-icon={icon} />,
  // What the sheet is given: the bytes held (or none), the size it pauses on, its download.
  FilePreviewModal: ({ filename, fileSize, previewBlob, onDownload }: { filename: string; fileSize?: number; previewBlob?: Blob | null; onDownload?: () => Promise<void> }) => (
    <div data-testid="file-preview" data-size={fileSize} data-held={previewBlob ? 'yes' : 'no'}>
      <span>{filename}</span>
      <button type="button" onClick={() => void onDownload?.()}>
        下载文件
      </button>
    </div>
  ),
  MediaPreviewModal: ({ filename }: { filename: string }) => <div data-testid="media-preview">{filename}</div>,
  isLargeForPreview: (await vi.importActual<typeof import('../../preview')>('../../preview')).isLargeForPreview,
}));
vi.mock('../../desktop/save/save', () => ({ saveBlob: vi.fn(async () => {}) }));

const work = (id: string, over: Partial<Artifact> = {}): Artifact => ({
  id,
  filename: `${id}.txt`,
  url: `https://works.example/${id}`,
  mimeType: 'text/plain',
  size: 10,
  category: 'document',
  folderId: null,
  timestamp: 0,
  ...over,
});

let toasts: Toast[] = [];
let unsubscribe: () => void;
beforeEach(() => {
  unsubscribe = subscribeToasts((t) => (toasts = t));
  useUIStore.setState({ attachments: [] });
});
afterEach(() => {
  unsubscribe();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

type Handler = (url: URL, init: RequestInit) => Promise<Response> | Response;
function stubFetch(handler: Handler) {
  const fetchMock = vi.fn(async (input: string, init: RequestInit = {}) => handler(new URL(input), init));
  vi.stubGlobal('fetch', fetchMock);
  return fetchMock;
}
const json = (body: unknown) => new Response(JSON.stringify(body), { status: 200 });
const listCalls = (mock: ReturnType<typeof stubFetch>) =>
  mock.mock.calls.map((c) => new URL(c[0])).filter((u) => u.pathname === '/api/user/artifacts');

describe('pages that arrive late', () => {
  it('a page for a category no longer current never replaces the current one', async () => {
    let releaseImages!: () => void;
    const imagesHeld = new Promise<void>((r) => (releaseImages = r));
    stubFetch(async (url) => {
      if (url.pathname.endsWith('/folders')) return json({ folders: [], unfiledCount: 0 });
      const category = url.searchParams.get('category');
      if (category === 'image') {
        await imagesHeld;
        return json({ items: [work('pic', { category: 'image' })], total: 1 });
      }
      if (category === 'video') return json({ items: [work('clip', { category: 'video' })], total: 1 });
      return json({ items: [work('all-1')], total: 1 });
    });
    render(<ArtifactsPanel isOpen onClose={() => {}} isFullscreen={false} />);
    await screen.findByText('all-1.txt');
    fireEvent.click(screen.getByRole('button', { name: '图片' }));
    fireEvent.click(screen.getByRole('button', { name: '视频' }));
    await screen.findByText('clip.txt');
    await act(async () => {
      releaseImages();
      await imagesHeld;
    });
    await act(() => new Promise((r) => setTimeout(r, 0)));
    expect(screen.queryByText('pic.txt')).toBeNull();
    expect(screen.getByText('clip.txt')).toBeInTheDocument();
    expect(screen.queryByText('加载中…')).toBeNull();
  });
});

describe('search', () => {
  it('types a keyword into one request 300 ms after the last key; spaces around it ask nothing new', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const fetchMock = stubFetch((url) => (url.pathname.endsWith('/folders') ? json({ folders: [], unfiledCount: 0 }) : json({ items: [], total: 0 })));
    render(<ArtifactsPanel isOpen onClose={() => {}} isFullscreen={false} />);
    await waitFor(() => expect(listCalls(fetchMock)).toHaveLength(1));
    const field = screen.getByPlaceholderText('搜索文件名…');
    for (const text of ['报', '报告']) {
      fireEvent.input(field, { target: { value: text } });
      await act(() => vi.advanceTimersByTimeAsync(200));
    }
    expect(listCalls(fetchMock)).toHaveLength(1);
    await act(() => vi.advanceTimersByTimeAsync(100));
    await waitFor(() => expect(listCalls(fetchMock)).toHaveLength(2));
    expect(listCalls(fetchMock)[1]!.searchParams.get('q')).toBe('报告');
    fireEvent.input(field, { target: { value: '  报告 ' } });
    await act(() => vi.advanceTimersByTimeAsync(400));
    expect(listCalls(fetchMock)).toHaveLength(2);
    await screen.findByText('没有匹配的文件');
  });
});

describe('sending a work to the chat input', () => {
  const MIB50 = 50 * 1024 * 1024;
  it.each([
    ['exactly 50 MiB is attached', MIB50, true],
    ['one byte more copies the link', MIB50 + 1, false],
  ])('%s', async (_name, size, attached) => {
    stubFetch(() => new Response(new Uint8Array(4), { status: 200, headers: { 'content-type': 'application/octet-stream' } }));
    const writeText = vi.fn(async () => {});
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } });
    const closes = await sendWorkToChat(work('big', { size }));
    expect(closes).toBe(attached);
    expect(useUIStore.getState().attachments.map((a) => a.name)).toEqual(attached ? ['big.txt'] : []);
    expect(writeText).toHaveBeenCalledTimes(attached ? 0 : 1);
    if (!attached) expect(toasts.map((t) => t.message)).toContain('文件过大，已改为复制链接，请直接粘贴到对话中');
  });

  it.each([
    ['javascript:alert(1)', false],
    ['data:text/plain,hi', false],
    ['https://works.example/ok', true],
  ])('the address %s is fetched: %s', async (url, fetched) => {
    const fetchMock = stubFetch(() => new Response('x', { status: 200 }));
    await sendWorkToChat(work('w', { url }));
    expect(fetchMock).toHaveBeenCalledTimes(fetched ? 1 : 0);
    if (fetched) expect(fetchMock.mock.calls[0]![1]).toMatchObject({ credentials: 'omit', headers: {} });
    else expect(toasts.map((t) => t.message)).toContain('「w.txt」读取失败，请重新生成或下载后再上传');
  });
});

describe('the context menu stands 8 px inside the window', () => {
  it.each<[string, [number, number], [number, number], number]>([
    ['in the middle', [300, 200], [300, 200], 300],
    ['at the right edge', [990, 200], [1000 - 160 - 8, 200], 300],
    ['at the bottom edge', [300, 670], [300, 680 - 300 - 8], 300],
    ['at the top-left corner', [0, 0], [8, 8], 300],
    ['a menu taller than the window', [300, 300], [300, 8], 700],
  ])('%s', (_name, [x, y], [left, top], height) => {
    expect(placeMenu(x, y, 160, height, 1000, 680)).toEqual({ left, top });
  });
});

describe('previewing a work', () => {
  const MIB = 1024 * 1024;
  const docx = 'application/vnd.openxmlformats-officedocument.wordprocessingml.document';

  it.each<[string, Partial<Artifact>, number]>([
    ['a 30 MiB document opens paused without fetching it', { filename: '年度报告.docx', mimeType: docx, size: 30 * MIB }, 0],
    ['a small one is fetched and shown', { filename: '纪要.docx', mimeType: docx, size: 200 * 1024 }, 1],
  ])('%s', async (_what, fields, fetchedBeforeShown) => {
    const fetchMock = stubFetch((url) => {
      if (url.pathname.endsWith('/folders')) return json({ folders: [], unfiledCount: 0 });
      if (url.pathname === '/api/user/artifacts') return json({ items: [work('big', fields)], total: 1 });
      return new Response('内容', { status: 200 });
    });
    const contentCalls = () => fetchMock.mock.calls.filter((c) => new URL(c[0]).hostname === 'works.example');
    render(<ArtifactsPanel isOpen onClose={() => {}} isFullscreen={false} />);
    await screen.findByText(fields.filename!);
    fireEvent.click(screen.getByRole('button', { name: '预览' }));
    const sheet = await screen.findByTestId('file-preview');
    expect(contentCalls()).toHaveLength(fetchedBeforeShown);
    expect(sheet.dataset.held).toBe(fetchedBeforeShown ? 'yes' : 'no');
    if (fetchedBeforeShown === 0) expect(Number(sheet.dataset.size)).toBe(30 * MIB);
    // What the user picks there is fetched once.
    fireEvent.click(screen.getByRole('button', { name: '下载文件' }));
    await waitFor(() => expect(contentCalls()).toHaveLength(fetchedBeforeShown + 1));
  });
});

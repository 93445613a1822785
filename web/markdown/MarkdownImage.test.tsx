// Pictures of a reply: the overlay, full screen, and saving under a clean name.
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MarkdownImage } from './MarkdownImage';
import { extensionFromMime, sanitizeImageFileName } from './imageDownload';

const shell = vi.hoisted(() => ({ desktop: false }));
vi.mock('../desktop/shell', () => ({ isDesktopShell: () => shell.desktop }));
const saves = vi.hoisted(() => ({ saveBase64: vi.fn(async () => {}), saveBlob: vi.fn(async () => true) }));
vi.mock('../desktop/save/save', () => saves);
const notices = vi.hoisted(() => ({ error: vi.fn() }));
vi.mock('../core/notices/toast', () => ({ toast: { error: notices.error, success: vi.fn(), info: vi.fn() } }));

afterEach(() => {
  shell.desktop = false;
  vi.unstubAllGlobals();
});

const overlay = () => document.querySelector('.img-preview-overlay');

describe('file names', () => {
  test.each([
    ['a/b:c', 'abc'],
    ['  报告\t图 ', '报告图'],
    ['<>|?*"\\', '图片'],
    ['', '图片'],
    ['x'.repeat(50), 'x'.repeat(40)],
    ['图'.repeat(45), '图'.repeat(40)],
  ])('%j → %j', (alt, name) => {
    expect(sanitizeImageFileName(alt)).toBe(name);
  });

  test.each([
    ['image/svg+xml', 'svg'],
    ['image/jpeg', 'jpeg'],
    ['image/png; charset=x', 'png'],
    ['image/x-icon', 'png'],
    ['image/webp', 'webp'],
    ['', 'png'],
    ['image', 'png'],
  ])('%j → %s', (mime, ext) => {
    expect(extensionFromMime(mime)).toBe(ext);
  });
});

describe('MarkdownImage', () => {
  test('no source, no picture', () => {
    const { container } = render(<MarkdownImage alt="x" />);
    expect(container.innerHTML).toBe('');
  });

  test('the picture and the preview button open the overlay; only the layer and close shut it', () => {
    render(<MarkdownImage src="https://example.com/a.png" alt="图" />);
    fireEvent.click(screen.getByRole('img', { name: '图' }));
    expect(overlay()).not.toBeNull();
    fireEvent.click(document.querySelector('.img-preview-large')!);
    expect(overlay()).not.toBeNull();
    fireEvent.click(overlay()!);
    expect(overlay()).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '预览' }));
    fireEvent.click(screen.getByRole('button', { name: '关闭' }));
    expect(overlay()).toBeNull();
  });

  test('in the shell full screen is the overlay\'s own mode', () => {
    shell.desktop = true;
    render(<MarkdownImage src="https://example.com/a.png" alt="图" />);
    fireEvent.click(screen.getByRole('button', { name: '预览' }));
    fireEvent.click(screen.getByRole('button', { name: '全屏' }));
    expect(overlay()).toHaveClass('img-preview-fullscreen');
    fireEvent.click(screen.getByRole('button', { name: '还原' }));
    expect(overlay()).not.toHaveClass('img-preview-fullscreen');
  });

  test('in a browser the mode follows the browser\'s full screen', async () => {
    let element: Element | null = null;
    Object.defineProperty(document, 'fullscreenElement', { get: () => element, configurable: true });
    const request = vi.fn(async () => {
      element = overlay();
      document.dispatchEvent(new Event('fullscreenchange'));
    });
    const exit = vi.fn(async () => {
      element = null;
      document.dispatchEvent(new Event('fullscreenchange'));
    });
    Element.prototype.requestFullscreen = request;
    document.exitFullscreen = exit;
    render(<MarkdownImage src="https://example.com/a.png" alt="图" />);
    fireEvent.click(screen.getByRole('button', { name: '预览' }));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '全屏' })));
    expect(request.mock.contexts[0]).toBe(overlay());
    expect(overlay()).toHaveClass('img-preview-fullscreen');
    // Left with the browser's own means: the button resets.
    act(() => {
      element = null;
      document.dispatchEvent(new Event('fullscreenchange'));
    });
    expect(screen.getByRole('button', { name: '全屏' })).toBeInTheDocument();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '全屏' })));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '还原' })));
    expect(exit).toHaveBeenCalledTimes(1);
    expect(overlay()).not.toHaveClass('img-preview-fullscreen');
  });

  test('a data picture saves from its own bytes without a request', async () => {
    const fetch = vi.fn();
    vi.stubGlobal('fetch', fetch);
    render(<MarkdownImage src="data:image/png;base64,iVBORw0KGgo=" alt="a/b:c" />);
    fireEvent.click(screen.getByRole('button', { name: '下载' }));
    await waitFor(() => expect(saves.saveBase64).toHaveBeenCalledWith('iVBORw0KGgo=', 'abc.png', 'image/png'));
    expect(fetch).not.toHaveBeenCalled();
  });

  test('a remote picture is fetched without credentials and saved by its type', async () => {
    const fetch = vi.fn(async () => new Response('<svg/>', { headers: { 'Content-Type': 'image/svg+xml' } }));
    vi.stubGlobal('fetch', fetch);
    render(<MarkdownImage src="https://example.com/p" alt="" />);
    fireEvent.click(screen.getByRole('button', { name: '下载' }));
    await waitFor(() => expect(saves.saveBlob).toHaveBeenCalledWith(expect.objectContaining({ type: 'image/svg+xml' }), '图片.svg'));
    expect(fetch).toHaveBeenCalledWith('https://example.com/p');
  });

  test.each([
    ['an error status', async () => new Response('no', { status: 404 })],
    ['a network failure', async () => Promise.reject(new TypeError('offline'))],
  ])('%s shows 图片下载失败 and saves nothing', async (_name, reply) => {
    saves.saveBlob.mockClear();
    vi.stubGlobal('fetch', vi.fn(reply));
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    render(<MarkdownImage src="https://example.com/p.png" alt="p" />);
    fireEvent.click(screen.getByRole('button', { name: '下载' }));
    await waitFor(() => expect(notices.error).toHaveBeenCalledWith('图片下载失败'));
    expect(log).toHaveBeenCalledWith('image download failed', expect.anything());
    expect(saves.saveBlob).not.toHaveBeenCalled();
  });
});

import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { subscribeToasts, type Toast } from '../../core/notices/toast';
import { withReadableFileObjects } from '../../test/fileObjects';
import { DEFAULT_VIDEO_POSTER_URL } from '../fileTypes';
import type { FilePreviewModalProps, ImageGroup } from '../modal/FilePreviewModal';
import { FileCard, type FileCardProps } from './FileCard';

// The modal is another view's: here it records what the card hands it.
const modal = vi.hoisted(() => ({
  props: [] as FilePreviewModalProps[],
  group: null as ImageGroup | null,
  collectedFrom: [] as HTMLImageElement[],
  copies: [] as File[],
}));
// The media player is the real one, without the chunk boundary the page loads it through.
vi.mock('../modal/lazyPanels', async () => ({
  FilePreviewModal: (props: FilePreviewModalProps) => {
    modal.props.push(props);
    return <div data-testid="file-preview-modal" data-filename={props.filename} />;
  },
  MediaPreviewModal: (await import('../media/MediaPreviewModal')).MediaPreviewModal,
}));
vi.mock('../modal/messageImages', () => ({
  collectMessageImages: (img: HTMLImageElement) => {
    modal.collectedFrom.push(img);
    return modal.group;
  },
}));
vi.mock('../modal/previewCopy', () => ({
  openPreviewCopy: async (file: File) => {
    modal.copies.push(file);
  },
}));
const saves = vi.hoisted(() => ({
  blob: vi.fn(async (data: Blob, name: string, type?: string) => (void [data, name, type], true)),
  base64: vi.fn(async (text: string, name: string, type: string) => void [text, name, type]),
}));
vi.mock('../../desktop/save/save', () => ({ saveBlob: saves.blob, saveBase64: saves.base64 }));
const shell = vi.hoisted(() => ({ desktop: false }));
vi.mock('../../desktop/shell', () => ({ isDesktopShell: () => shell.desktop }));

withReadableFileObjects();

const PDF_BASE64 = btoa('%PDF-1.4 tiny');
const MIB = 1024 * 1024;
let toasts: Toast[] = [];
let unsubscribe = () => {};

beforeEach(() => {
  modal.props = [];
  modal.group = null;
  modal.collectedFrom = [];
  modal.copies = [];
  shell.desktop = false;
  saves.blob.mockClear();
  saves.base64.mockClear();
  unsubscribe = subscribeToasts((list) => (toasts = list));
});
afterEach(() => unsubscribe());

function lastModal(): FilePreviewModalProps {
  const props = modal.props.at(-1);
  if (!props) throw new Error('no modal');
  return props;
}

function card(props: Partial<FileCardProps> & Pick<FileCardProps, 'filename' | 'mimeType'>) {
  return render(<FileCard {...props} />);
}

describe('FileCard layouts', () => {
  it('an image is a tile with the image marked for the message group', () => {
    card({ filename: '图.png', mimeType: 'image/png', data: btoa('png') });
    const img = document.querySelector('.md-img-wrap img')!;
    expect(img).toHaveAttribute('alt', '图.png');
    expect(img).toHaveAttribute('data-msg-img', '');
    expect(img.getAttribute('src')).toMatch(/^blob:/);
    expect(screen.getByTitle('预览')).toBeInTheDocument();
    expect(screen.getByTitle('下载')).toBeInTheDocument();
  });

  it('a linked image shows the link itself; without a reference no image', () => {
    const { unmount } = card({ filename: 'a.png', mimeType: 'image/png', url: 'https://files.example/a.png' });
    expect(document.querySelector('.md-img-wrap img')).toHaveAttribute('src', 'https://files.example/a.png');
    unmount();
    card({ filename: 'a.png', mimeType: 'image/png' });
    expect(document.querySelector('.md-img-wrap img')).toBeNull();
  });

  it('a video is a muted inline tile that loads metadata only, anonymously, from its link at 0.1 s', () => {
    card({ filename: 'v.mp4', mimeType: 'video/mp4', url: 'https://files.example/v.mp4' });
    const video = document.querySelector<HTMLVideoElement>('.md-img-wrap video')!;
    expect(video.getAttribute('src')).toBe('https://files.example/v.mp4#t=0.1');
    expect([video.muted, video.playsInline, video.preload, video.crossOrigin]).toEqual([true, true, 'metadata', 'anonymous']);
    expect(video.getAttribute('poster')).toBe(DEFAULT_VIDEO_POSTER_URL);
    expect(screen.getByTitle('下载')).toBeInTheDocument();
    expect(screen.queryByTitle('预览')).toBeNull();
  });

  it('a Base64 video plays from an object URL without the fragment, and a given poster wins over the default', () => {
    card({ filename: 'v.mp4', mimeType: 'video/mp4', data: btoa('mp4'), poster: 'https://files.example/p.jpg' });
    const video = document.querySelector('video')!;
    expect(video.getAttribute('src')).toMatch(/^blob:[^#]*$/);
    expect(video.getAttribute('poster')).toBe('https://files.example/p.jpg');
  });

  it('every other file is a compact card with its name, its time and two buttons', () => {
    const cases: [string, string, string, string][] = [
      ['报告.pdf', 'application/pdf', '点击预览', '预览'],
      ['录音.mp3', 'audio/mpeg', '点击播放', '播放'],
      ['x.bin', 'application/octet-stream', '点击预览', '预览'],
    ];
    const at = new Date(2026, 0, 2, 3, 4);
    for (const [filename, mimeType, areaTitle, button] of cases) {
      const { unmount } = card({ filename, mimeType, data: btoa('x'), timestamp: at.getTime() });
      const item = document.querySelector('.event-item')!;
      expect(item.querySelector('.file-card-name')).toHaveTextContent(filename);
      expect(screen.getByTitle(areaTitle)).toBeInTheDocument();
      expect(Array.from(item.querySelectorAll('.btn-icon')).map((b) => b.getAttribute('title'))).toEqual([button, '下载']);
      expect(item.querySelector('.file-card-time')).toHaveTextContent(/^文档创建时间：2026\/01\/02 03:04$/);
      unmount();
    }
    card({ filename: 'a.txt', mimeType: 'text/plain' });
    expect(document.querySelector('.file-card-time')).toBeNull();
  });
});

describe('FileCard preview', () => {
  it('Base64 content is decoded at once and handed over with its size', async () => {
    card({ filename: 'a.pdf', mimeType: 'application/pdf', data: PDF_BASE64 });
    fireEvent.click(screen.getByTitle('预览'));
    const props = lastModal();
    expect(props.previewBlob).toBeInstanceOf(File);
    expect([(props.previewBlob as File).name, props.previewBlob!.type]).toEqual(['a.pdf', 'application/pdf']);
    expect(await props.previewBlob!.text()).toBe('%PDF-1.4 tiny');
    expect([props.fileSize, props.data, props.sourceUrl, props.onOpenNative]).toEqual([
      Math.floor((PDF_BASE64.length * 3) / 4), PDF_BASE64, undefined, undefined,
    ]);
    expect(typeof props.onDownload).toBe('function');
  });

  it('large Base64 content is not decoded: the modal gets its size for the pause panel', () => {
    const data = 'A'.repeat(Math.ceil((21 * MIB * 4) / 3));
    card({ filename: 'big.docx', mimeType: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document', data });
    fireEvent.click(screen.getByTitle('预览'));
    expect(lastModal().previewBlob).toBeNull();
    expect(lastModal().fileSize).toBeGreaterThan(20 * MIB);
  });

  it('a local copy is the file shown', () => {
    const localFile = new File(['hello'], 'n.txt', { type: 'text/plain' });
    card({ filename: 'n.txt', mimeType: 'text/plain', localFile });
    fireEvent.click(screen.getByTitle('点击预览'));
    expect([lastModal().previewBlob, lastModal().localFile, lastModal().fileSize]).toEqual([localFile, localFile, 5]);
  });

  it('a large remote file opens the modal with its size and link, fetching nothing', () => {
    const fetchSpy = vi.spyOn(globalThis, 'fetch');
    card({ filename: 'big.pdf', mimeType: 'application/pdf', url: 'http://files.example/big.pdf', fileSize: 41 * MIB, fallbackUrls: ['http://b/x'] });
    fireEvent.click(screen.getByTitle('预览'));
    expect(fetchSpy).not.toHaveBeenCalled();
    expect(lastModal()).toMatchObject({ fileSize: 41 * MIB, sourceUrl: 'http://files.example/big.pdf', previewBlob: null, data: undefined, fallbackUrls: ['http://b/x'] });
  });

  it('a small remote file is fetched once in the background and handed over', async () => {
    const fetchSpy = vi.spyOn(globalThis, 'fetch').mockImplementation(async () => new Response('body'));
    card({ filename: 'a.txt', mimeType: 'text/plain', url: 'http://files.example/a.txt' });
    fireEvent.click(screen.getByTitle('预览'));
    fireEvent.click(screen.getByTitle('预览'));
    expect(lastModal().previewBlob).toBeNull(); // the modal shows its loading line meanwhile
    await waitFor(() => expect(lastModal().previewBlob).not.toBeNull());
    expect(fetchSpy).toHaveBeenCalledTimes(1);
    const file = lastModal().previewBlob as File;
    expect([file.name, file.type, await file.text()]).toEqual(['a.txt', 'text/plain', 'body']);
  });

  it('a remote file of unknown size whose reply announces a large length opens on the pause panel', async () => {
    let signal: AbortSignal | null | undefined;
    vi.spyOn(globalThis, 'fetch').mockImplementation(async (_url, init) => {
      signal = init?.signal;
      return new Response(new ReadableStream({ pull: (c) => c.enqueue(new Uint8Array(8)) }), { headers: { 'Content-Length': String(45 * MIB) } });
    });
    card({ filename: 'big.pdf', mimeType: 'application/pdf', url: 'http://files.example/big.pdf' });
    fireEvent.click(screen.getByTitle('预览'));
    expect(lastModal().fileSize).toBeUndefined();
    await waitFor(() => expect(lastModal().fileSize).toBe(45 * MIB));
    expect(lastModal().previewBlob).toBeNull();
    expect(signal?.aborted).toBe(true);
  });

  it('a failed background fetch leaves the modal as it was', async () => {
    vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response('{"error":"文件不存在"}', { status: 404 }));
    card({ filename: 'a.txt', mimeType: 'text/plain', url: 'http://files.example/a.txt' });
    fireEvent.click(screen.getByTitle('预览'));
    await act(async () => {});
    expect(lastModal().previewBlob).toBeNull();
    expect(toasts).toEqual([]);
  });

  it('audio and video open the media player, from the link or an object URL', () => {
    const cases: [Partial<FileCardProps>, RegExp][] = [
      [{ filename: 'v.mp4', mimeType: 'video/mp4', url: 'https://files.example/v.mp4' }, /^https:\/\/files\.example\/v\.mp4$/],
      [{ filename: 'a.mp3', mimeType: 'audio/mpeg', data: btoa('mp3') }, /^blob:/],
    ];
    for (const [props, src] of cases) {
      const { unmount } = card(props as FileCardProps);
      if (props.mimeType!.startsWith('video/')) fireEvent.click(document.querySelector('.md-img-box')!);
      else fireEvent.click(screen.getByTitle('播放'));
      const player = document.querySelector('.media-preview-modal')!;
      expect(player).toHaveClass(props.mimeType!.startsWith('video/') ? 'video' : 'audio');
      expect(player.querySelector('video, audio')!.getAttribute('src')).toMatch(src);
      expect(modal.props).toEqual([]);
      fireEvent.click(screen.getByTitle('关闭'));
      expect(document.querySelector('.media-preview-modal')).toBeNull();
      unmount();
    }
  });

  it('the tile’s download does not start playback', () => {
    vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response('x'));
    card({ filename: 'v.mp4', mimeType: 'video/mp4', url: 'https://files.example/v.mp4' });
    fireEvent.click(screen.getByTitle('下载'));
    expect(document.querySelector('.media-preview-modal')).toBeNull();
  });
});

describe('FileCard image group', () => {
  it('a tile click opens the gallery of its message at the group’s position', () => {
    modal.group = { items: [{ src: 'blob:1', name: '一' }, { src: 'blob:2', name: '二' }, { src: 'blob:3', name: '三' }], index: 1 };
    card({ filename: '二.png', mimeType: 'image/png', data: btoa('png') });
    fireEvent.click(document.querySelector('.md-img-box')!);
    expect(modal.collectedFrom).toEqual([document.querySelector('.md-img-wrap img')]);
    expect(lastModal()).toMatchObject({ filename: '二', mimeType: 'image/jpeg', previewBlob: null, imageGroup: modal.group });
  });

  it('without a group the click previews the single image; the eye button always does', () => {
    card({ filename: 'a.png', mimeType: 'image/png', data: btoa('png') });
    fireEvent.click(document.querySelector('.md-img-box')!);
    expect(lastModal().imageGroup).toBeUndefined();
    expect(lastModal().filename).toBe('a.png');
    modal.group = { items: [{ src: 'blob:1', name: 'a' }], index: 0 };
    modal.collectedFrom = [];
    fireEvent.click(screen.getByTitle('预览'));
    expect(modal.collectedFrom).toEqual([]);
  });
});

describe('FileCard download', () => {
  it('saves Base64 content as it is, and a fetched link’s body', async () => {
    const { unmount } = card({ filename: 'a.pdf', mimeType: 'application/pdf', data: PDF_BASE64 });
    fireEvent.click(screen.getByTitle('下载'));
    await waitFor(() => expect(saves.base64).toHaveBeenCalledWith(PDF_BASE64, 'a.pdf', 'application/pdf'));
    unmount();

    vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response('pdf bytes'));
    card({ filename: 'b.pdf', mimeType: 'application/pdf', url: 'http://files.example/b.pdf' });
    fireEvent.click(screen.getByTitle('下载'));
    await waitFor(() => expect(saves.blob).toHaveBeenCalledTimes(1));
    const [blob, name, type] = saves.blob.mock.calls[0]! as [Blob, string, string];
    expect([await blob.text(), name, type]).toEqual(['pdf bytes', 'b.pdf', 'application/pdf']);
  });

  it('a refused reply is a failure notice and nothing is saved', async () => {
    const cases: [Response, string][] = [
      [new Response('{"error":"文件不存在"}', { status: 404 }), '下载失败：HTTP 404 文件不存在'],
      [new Response('{"error":"登录已过期，请重新登录"}', { status: 401 }), '下载失败：HTTP 401 登录已过期，请重新登录'],
    ];
    for (const [reply, message] of cases) {
      vi.spyOn(globalThis, 'fetch').mockResolvedValue(reply);
      const { unmount } = card({ filename: 'b.pdf', mimeType: 'application/pdf', url: 'http://files.example/b.pdf' });
      fireEvent.click(screen.getByTitle('下载'));
      await waitFor(() => expect(toasts.map((t) => t.message)).toContain(message));
      unmount();
    }
    expect(saves.blob).not.toHaveBeenCalled();
  });

  it('the modal’s download is the card’s', async () => {
    vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response('', { status: 404 }));
    card({ filename: 'big.pdf', mimeType: 'application/pdf', url: 'http://files.example/big.pdf', fileSize: 90 * MIB });
    fireEvent.click(screen.getByTitle('预览'));
    await act(() => lastModal().onDownload!());
    expect(toasts.map((t) => t.message)).toContain('下载失败：HTTP 404');
  });
});

describe('FileCard opening in the default application', () => {
  it('is offered inside the shell only, and hands the bytes to the temporary copy', async () => {
    shell.desktop = true;
    card({ filename: 'a.pdf', mimeType: 'application/pdf', data: PDF_BASE64 });
    fireEvent.click(screen.getByTitle('预览'));
    await act(() => lastModal().onOpenNative!());
    expect(toasts.map((t) => t.message)).toContain('正在准备文件…');
    expect(modal.copies).toHaveLength(1);
    const [copy] = modal.copies;
    expect([copy!.name, copy!.type, await copy!.text()]).toEqual(['a.pdf', 'application/pdf', '%PDF-1.4 tiny']);
  });

  it('a refused fetch is an opening failure', async () => {
    shell.desktop = true;
    vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response('', { status: 401 }));
    card({ filename: 'a.pdf', mimeType: 'application/pdf', url: 'http://files.example/a.pdf', fileSize: 50 * MIB });
    fireEvent.click(screen.getByTitle('预览'));
    await act(() => lastModal().onOpenNative!());
    expect(toasts.map((t) => t.message)).toContain('打开失败：HTTP 401');
    expect(modal.copies).toEqual([]);
  });
});

describe('FileCard context menus', () => {
  it('an image tile hands its reference to the image menu and cancels the browser’s', () => {
    const onImageContextMenu = vi.fn();
    card({ filename: 'a.png', mimeType: 'image/png', url: 'https://files.example/a.png', onImageContextMenu });
    const menu = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    document.querySelector('.md-img-box img')!.dispatchEvent(menu);
    expect(menu.defaultPrevented).toBe(true);
    expect(onImageContextMenu.mock.calls[0]![1]).toBe('https://files.example/a.png');
  });

  it('a video tile and a compact card hand the media menu its target', () => {
    const cases: [Partial<FileCardProps>, string, object][] = [
      [{ filename: 'v.mp4', mimeType: 'video/mp4', url: 'https://f/v.mp4' }, '.md-img-box', { name: 'v.mp4', mime: 'video/mp4', data: '', url: 'https://f/v.mp4' }],
      [{ filename: 'a.pdf', mimeType: 'application/pdf', data: PDF_BASE64 }, '.event-item', { name: 'a.pdf', mime: 'application/pdf', data: PDF_BASE64 }],
    ];
    for (const [props, selector, target] of cases) {
      const onMediaContextMenu = vi.fn();
      const { unmount } = card({ ...(props as FileCardProps), onMediaContextMenu });
      fireEvent.contextMenu(document.querySelector(selector)!);
      expect(onMediaContextMenu.mock.calls[0]![1], selector).toEqual(target);
      unmount();
    }
  });

  it('without a handler the browser’s menu is left alone', () => {
    card({ filename: 'a.png', mimeType: 'image/png', url: 'https://files.example/a.png' });
    const menu = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    document.querySelector('.md-img-box')!.dispatchEvent(menu);
    expect(menu.defaultPrevented).toBe(false);
  });
});

describe('FileCard video poster', () => {
  function fakeCanvas(toBlob: (cb: BlobCallback) => void, context: object | null = { drawImage: vi.fn() }) {
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(context as unknown as RenderingContext);
    vi.spyOn(HTMLCanvasElement.prototype, 'toBlob').mockImplementation(function (this: HTMLCanvasElement, cb) {
      toBlob(cb);
    });
  }

  it('seeks to 0.1 s once loaded and shows the captured frame as a JPEG poster', async () => {
    let asked: [string | undefined, number | undefined] = [undefined, undefined];
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({ drawImage: vi.fn() } as unknown as RenderingContext);
    let size: [number, number] = [0, 0];
    vi.spyOn(HTMLCanvasElement.prototype, 'toBlob').mockImplementation(function (this: HTMLCanvasElement, cb, type, quality) {
      asked = [type, quality as number];
      size = [this.width, this.height];
      cb(new Blob(['jpeg'], { type: 'image/jpeg' }));
    });
    card({ filename: 'v.mp4', mimeType: 'video/mp4', data: btoa('mp4') });
    const video = document.querySelector('video')!;
    fireEvent.loadedMetadata(video);
    expect(video.currentTime).toBe(0.1);
    fireEvent.seeked(video);
    await waitFor(() => expect(document.querySelector('video')!.getAttribute('poster')).toMatch(/^blob:/));
    expect(asked).toEqual(['image/jpeg', 0.72]);
    expect(size).toEqual([480, 360]); // the size the video did not tell
    expect(document.querySelector('video')).not.toBe(video); // a new element shows the new poster
  });

  it('an empty result or a refused read keeps the default poster and warns', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const cases: [() => void, string][] = [
      [() => fakeCanvas((cb) => cb(null)), '[VideoPoster] toBlob 返回空:'],
      [() => fakeCanvas(() => { throw new DOMException('Tainted canvases may not be exported.', 'SecurityError'); }), '[VideoPoster] 抓帧失败:'],
    ];
    for (const [arrange, tag] of cases) {
      warn.mockClear();
      arrange();
      const { unmount } = card({ filename: 'v.mp4', mimeType: 'video/mp4', url: 'https://f/v.mp4' });
      fireEvent.seeked(document.querySelector('video')!);
      expect(warn.mock.calls[0]?.slice(0, 2)).toEqual([tag, 'v.mp4']);
      expect(document.querySelector('video')!.getAttribute('poster')).toBe(DEFAULT_VIDEO_POSTER_URL);
      unmount();
    }
  });
});

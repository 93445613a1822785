import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { subscribeToasts, type Toast } from '../../core/notices/toast';
import { useAuthStore } from '../../core/session/authStore';
import { API_BASE_URL } from '../../core/config';
import { useThemeStore } from '../../core/settings/theme';
import { withReadableFileObjects } from '../../test/fileObjects';
import { MediaPreviewModal } from './MediaPreviewModal';

const share = vi.hoisted(() => vi.fn(async (request: { file?: File; title?: string; url?: string }) => void request));
vi.mock('../../desktop/share', () => ({ systemShare: share }));

withReadableFileObjects();

let toasts: Toast[] = [];
let unsubscribe = () => {};
beforeEach(() => {
  unsubscribe = subscribeToasts((list) => (toasts = list));
  share.mockClear();
});
afterEach(() => {
  unsubscribe();
  useAuthStore.setState({ token: null });
});

function dialog() {
  return document.querySelector<HTMLElement>('.media-preview-modal')!;
}

function mount(props: Partial<Parameters<typeof MediaPreviewModal>[0]> = {}) {
  const onClose = vi.fn();
  const view = render(<MediaPreviewModal filename="clip.mp4" mimeType="video/mp4" src="blob:clip" onClose={onClose} {...props} />);
  return { onClose, ...view };
}

describe('MediaPreviewModal layout', () => {
  it('picks the video layout by a video type and the audio layout for anything else', () => {
    const cases: [string, string, boolean][] = [
      ['video/mp4', 'media-preview-modal video', true],
      ['video/webm', 'media-preview-modal video', true],
      ['audio/mpeg', 'media-preview-modal audio', false],
      ['application/octet-stream', 'media-preview-modal audio', false],
      ['', 'media-preview-modal audio', false],
    ];
    for (const [mimeType, className, hasVideo] of cases) {
      const { unmount } = mount({ mimeType });
      expect(dialog().className, mimeType).toBe(className);
      expect(document.querySelector('video') !== null, mimeType).toBe(hasVideo);
      expect(screen.queryByTitle('全屏') !== null, mimeType).toBe(hasVideo);
      if (!hasVideo) expect(document.querySelectorAll('.media-preview-bar')).toHaveLength(40);
      unmount();
    }
  });

  it('follows the theme and renders into the document body', () => {
    useThemeStore.setState({ theme: 'light' });
    const { container, unmount } = mount();
    expect(container.querySelector('.media-preview-modal')).toBeNull();
    expect(dialog().dataset.theme).toBe('light');
    unmount();
    useThemeStore.setState({ theme: 'dark' });
    mount();
    expect(dialog().dataset.theme).toBe('dark');
  });

  it('shows the elapsed and total time of the element', () => {
    mount();
    const video = document.querySelector('video')!;
    Object.defineProperty(video, 'duration', { value: 4503, configurable: true });
    Object.defineProperty(video, 'currentTime', { value: 65, configurable: true, writable: true });
    fireEvent.loadedMetadata(video);
    fireEvent.timeUpdate(video);
    expect(document.querySelector('.media-preview-time')).toHaveTextContent('1:05 / 75:03');
  });

  it('takes the time the element already knows when its metadata came before the listeners', () => {
    // As when the element loads while its render still waits: no loadedmetadata comes after mount.
    const proto = HTMLMediaElement.prototype;
    const spies = [
      vi.spyOn(proto, 'readyState', 'get').mockReturnValue(HTMLMediaElement.HAVE_ENOUGH_DATA),
      vi.spyOn(proto, 'duration', 'get').mockReturnValue(4503),
      vi.spyOn(proto, 'currentTime', 'get').mockReturnValue(0),
    ];
    try {
      mount();
      expect(document.querySelector('.media-preview-time')).toHaveTextContent('0:00 / 75:03');
    } finally {
      spies.forEach((spy) => spy.mockRestore());
    }
  });
});

describe('MediaPreviewModal controls', () => {
  it('a slider at 0 mutes; the mute button then brings back full volume', () => {
    mount();
    const video = document.querySelector('video')!;
    const slider = document.querySelector<HTMLInputElement>('.media-preview-volume')!;
    fireEvent.input(slider, { target: { value: '0.4' } });
    expect([video.volume, video.muted]).toEqual([0.4, false]);
    expect(screen.getByTitle('静音')).toBeInTheDocument();

    fireEvent.input(slider, { target: { value: '0' } });
    expect([video.volume, video.muted]).toEqual([0, true]);
    expect(screen.getByTitle('取消静音')).toBeInTheDocument();

    fireEvent.click(screen.getByTitle('取消静音'));
    expect([video.volume, video.muted, slider.value]).toEqual([1, false, '1']);

    // Muting keeps the volume but shows the slider at 0.
    fireEvent.click(screen.getByTitle('静音'));
    expect([video.volume, video.muted, slider.value]).toEqual([1, true, '0']);
  });

  it('play toggles by the element, and the badge shows only while paused', () => {
    mount();
    const video = document.querySelector('video')!;
    let paused = true;
    Object.defineProperty(video, 'paused', { get: () => paused, configurable: true });
    const play = vi.spyOn(video, 'play').mockImplementation(async () => {
      paused = false;
      fireEvent.play(video);
    });
    const pause = vi.spyOn(video, 'pause').mockImplementation(() => {
      paused = true;
      fireEvent.pause(video);
    });
    fireEvent.click(document.querySelector('.media-preview-play-layer')!);
    expect(play).toHaveBeenCalledTimes(1);
    expect(document.querySelector('.media-preview-play-layer')).toBeNull();
    expect(screen.getByTitle('暂停')).toBeInTheDocument();
    fireEvent.click(video);
    expect(pause).toHaveBeenCalledTimes(1);
    expect(screen.getByTitle('播放')).toBeInTheDocument();
    expect(document.querySelector('.media-preview-play-layer')).not.toBeNull();
  });

  it('a refused play leaves the badge and throws nothing', async () => {
    mount();
    const video = document.querySelector('video')!;
    vi.spyOn(video, 'play').mockRejectedValue(new DOMException('not allowed', 'NotAllowedError'));
    fireEvent.click(screen.getByTitle('播放'));
    await Promise.resolve();
    expect(document.querySelector('.media-preview-play-layer')).not.toBeNull();
  });

  it('a click on the seek bar seeks by its position, and does nothing without a duration', () => {
    mount();
    const video = document.querySelector('video')!;
    const bar = document.querySelector<HTMLElement>('.media-preview-seek')!;
    vi.spyOn(bar, 'getBoundingClientRect').mockReturnValue({ left: 100, width: 400, top: 0, height: 6 } as DOMRect);
    video.currentTime = 0;
    fireEvent.click(bar, { clientX: 300 });
    expect(video.currentTime).toBe(0);
    Object.defineProperty(video, 'duration', { value: 80, configurable: true });
    fireEvent.loadedMetadata(video);
    fireEvent.click(bar, { clientX: 300 });
    expect(video.currentTime).toBe(40);
    expect(bar.style.getPropertyValue('--progress')).toBe('50%');
  });
});

describe('MediaPreviewModal full screen and Escape', () => {
  afterEach(() => {
    delete (HTMLElement.prototype as Partial<HTMLElement>).requestFullscreen;
  });

  const refusals: [string, () => unknown][] = [
    ['refused', () => Promise.reject(new TypeError('denied'))],
    ['no answer', () => undefined],
    ['throws', () => { throw new Error('unsupported'); }],
  ];
  for (const [what, request] of refusals) {
    it(`a full-screen request that is ${what} falls back to in-page full screen`, async () => {
      HTMLElement.prototype.requestFullscreen = request as HTMLElement['requestFullscreen'];
      const { onClose } = mount();
      fireEvent.click(screen.getByTitle('全屏'));
      await waitFor(() => expect(dialog()).toHaveClass('media-fs'));

      // Escape leaves the in-page mode and keeps the dialog; a second one closes it.
      fireEvent.keyDown(window, { key: 'Escape' });
      expect(dialog()).not.toHaveClass('media-fs');
      expect(onClose).not.toHaveBeenCalled();
      fireEvent.keyDown(window, { key: 'Escape' });
      expect(onClose).toHaveBeenCalledTimes(1);
    });
  }

  it('the button leaves in-page full screen again', async () => {
    HTMLElement.prototype.requestFullscreen = () => Promise.reject(new TypeError('denied'));
    mount();
    fireEvent.click(screen.getByTitle('全屏'));
    await waitFor(() => expect(dialog()).toHaveClass('media-fs'));
    fireEvent.click(screen.getByTitle('全屏'));
    await waitFor(() => expect(dialog()).not.toHaveClass('media-fs'));
  });

  it('Escape in document full screen leaves it instead of closing', () => {
    const { onClose } = mount();
    const exit = vi.fn(async () => {});
    Object.defineProperty(document, 'fullscreenElement', { value: dialog(), configurable: true });
    Object.defineProperty(document, 'exitFullscreen', { value: exit, configurable: true });
    try {
      fireEvent.keyDown(window, { key: 'Escape' });
      expect(exit).toHaveBeenCalledTimes(1);
      expect(onClose).not.toHaveBeenCalled();
    } finally {
      Reflect.deleteProperty(document, 'fullscreenElement');
      Reflect.deleteProperty(document, 'exitFullscreen');
    }
  });

  it('other keys do nothing, and the listeners go on unmount', () => {
    const { onClose, unmount } = mount();
    fireEvent.keyDown(window, { key: 'Enter' });
    expect(onClose).not.toHaveBeenCalled();
    unmount();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).not.toHaveBeenCalled();
    const menu = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    document.body.dispatchEvent(menu);
    expect(menu.defaultPrevented).toBe(false);
  });
});

describe('MediaPreviewModal closing and context menu', () => {
  it('the overlay and the close button close; a click inside does not', () => {
    const { onClose } = mount();
    fireEvent.click(dialog());
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(document.querySelector('.media-preview-overlay')!);
    fireEvent.click(screen.getByTitle('关闭'));
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it('cancels every context menu of the document while open', () => {
    mount();
    const outside = document.createElement('p');
    document.body.appendChild(outside);
    const seen = vi.fn();
    outside.addEventListener('contextmenu', seen);
    for (const target of [outside, document.querySelector('video')!]) {
      const menu = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      target.dispatchEvent(menu);
      expect(menu.defaultPrevented).toBe(true);
    }
    expect(seen).not.toHaveBeenCalled();
    outside.remove();
  });
});

describe('MediaPreviewModal share', () => {
  it('fetches the file and hands it to the share sheet under its name and type', async () => {
    const fetchSpy = vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response(new Uint8Array([1, 2, 3]), { headers: { 'Content-Type': 'audio/ogg' } }));
    mount({ filename: '录音.mp3', mimeType: 'audio/mpeg', src: 'http://files.example/a.mp3' });
    fireEvent.click(screen.getByTitle('分享'));
    await waitFor(() => expect(share).toHaveBeenCalledTimes(1));
    const { file, title } = share.mock.calls[0]![0] as { file: File; title: string };
    expect([file.name, file.type, file.size, title]).toEqual(['录音.mp3', 'audio/mpeg', 3, '录音.mp3']);
    expect(fetchSpy.mock.calls[0]![1]).toEqual({ headers: {} });
  });

  it('falls back to the reply type, then to a byte stream', async () => {
    for (const [replyType, want] of [['audio/ogg', 'audio/ogg'], ['', 'application/octet-stream']]) {
      share.mockClear();
      const body = new Blob([new Uint8Array([1])], replyType ? { type: replyType } : {});
      vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response(body));
      const { unmount } = mount({ mimeType: '' });
      fireEvent.click(screen.getByTitle('分享'));
      await waitFor(() => expect(share).toHaveBeenCalledTimes(1));
      expect((share.mock.calls[0]![0] as { file: File }).file.type, replyType).toBe(want);
      unmount();
    }
  });

  it('a reply that is not 2xx, or a failed fetch, is a failure and nothing is shared', async () => {
    const cases: [() => void, string][] = [
      [() => vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response('{"error":"文件不存在"}', { status: 404 })), '分享失败：HTTP 404'],
      [() => vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response('', { status: 401 })), '分享失败：HTTP 401'],
      [() => vi.spyOn(globalThis, 'fetch').mockRejectedValue(new TypeError('Failed to fetch')), '分享失败：网络连接失败，请检查网络后重试'],
    ];
    for (const [arrange, message] of cases) {
      arrange();
      const { unmount } = mount();
      fireEvent.click(screen.getByTitle('分享'));
      await waitFor(() => expect(toasts.map((t) => t.message)).toContain(message));
      expect(dialog()).toBeInTheDocument();
      unmount();
    }
    expect(share).not.toHaveBeenCalled();
  });

  it('sends the token only to the service', async () => {
    useAuthStore.setState({ token: 'tok-1' });
    const fetchSpy = vi.spyOn(globalThis, 'fetch').mockImplementation(async () => new Response('x'));
    for (const src of [`${API_BASE_URL}/api/files/preview/a.mp4`, 'http://elsewhere.example/a.mp4']) {
      const { unmount } = mount({ src });
      fireEvent.click(screen.getByTitle('分享'));
      await waitFor(() => expect(fetchSpy.mock.calls.some(([url]) => url === src)).toBe(true));
      unmount();
    }
    await act(async () => {});
    expect(fetchSpy.mock.calls.map(([url, init]) => [url, (init as RequestInit).headers])).toEqual([
      [`${API_BASE_URL}/api/files/preview/a.mp4`, { Authorization: 'Bearer tok-1' }],
      ['http://elsewhere.example/a.mp4', {}],
    ]);
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { API_BASE_URL } from '../../core/config';
import { subscribeToasts, type Toast } from '../../core/notices/toast';
import { useAuthStore } from '../../core/session/authStore';
import {
  downloadMedia,
  filePreviewFile,
  imagePreviewFile,
  imageShareSource,
  mediaMenu,
  mediaShareSource,
  shareContent,
  type MenuMedia,
} from './messageMenu';

const saved = vi.hoisted(() => ({ blob: vi.fn(), base64: vi.fn(), share: vi.fn() }));
vi.mock('../../desktop/save/save', () => ({ saveBlob: saved.blob, saveBase64: saved.base64 }));
vi.mock('../../desktop/share', () => ({ systemShare: saved.share }));

const at = { clientX: 1, clientY: 2 };
let fetchSpy: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(1_700_000_000_000);
  fetchSpy = vi.spyOn(globalThis, 'fetch');
  for (const fn of Object.values(saved)) fn.mockReset().mockResolvedValue(undefined);
});

afterEach(() => {
  vi.useRealTimers();
  useAuthStore.getState().logout();
});

describe('mediaMenu', () => {
  it.each<[string, Parameters<typeof mediaMenu>[3], Partial<ReturnType<typeof mediaMenu>>]>([
    ['a video with Base64 data', { name: 'v.mp4', mime: 'video/mp4', data: 'AAAA' }, { isMedia: true, isFile: false, fileIsArchive: false, media: { name: 'v.mp4', mime: 'video/mp4', src: 'data:video/mp4;base64,AAAA', data: 'AAAA', url: undefined } }],
    ['audio known by address', { name: 's.mp3', mime: 'audio/mpeg', data: '', url: 'https://x.example/s.mp3' }, { isMedia: true, isFile: false, media: { name: 's.mp3', mime: 'audio/mpeg', src: 'https://x.example/s.mp3', data: '', url: 'https://x.example/s.mp3' } }],
    ['a file whose data is an address', { name: 'a.pdf', mime: 'application/pdf', data: 'https://x.example/a.pdf' }, { isMedia: false, isFile: true, fileIsArchive: false, media: { name: 'a.pdf', mime: 'application/pdf', src: '', data: 'https://x.example/a.pdf', url: undefined } }],
    ['a 7z archive', { name: 'b.7z', mime: 'application/x-7z-compressed', data: '' }, { isFile: true, fileIsArchive: true }],
    ['a zip is no such archive', { name: 'c.zip', mime: 'application/zip', data: '' }, { isFile: true, fileIsArchive: false }],
  ])('%s', (_, target, expected) => {
    expect(mediaMenu(at, 'm', '', target)).toMatchObject({ x: 1, y: 2, msgId: 'm', isImage: false, ...expected });
  });
});

describe('previews from the menu', () => {
  it('wraps a Base64 image as image_<ms>.png and a fetched one under its own type', async () => {
    const fromBase64 = await imagePreviewFile('iVBORw0KGgo=');
    expect([fromBase64.file.name, fromBase64.file.type, fromBase64.data]).toEqual(['image_1700000000000.png', 'image/png', 'iVBORw0KGgo=']);
    fetchSpy.mockResolvedValue(new Response('gif', { headers: { 'Content-Type': 'image/gif' } }));
    const fromAddress = await imagePreviewFile('https://x.example/a.gif');
    expect([fromAddress.file.name, fromAddress.file.type]).toEqual(['image_1700000000000.png', 'image/gif']);
  });

  it.each<[string, MenuMedia, string | null]>([
    ['data that is an address comes first', { name: 'a.pdf', mime: 'application/pdf', src: '', data: 'https://x.example/data.pdf', url: 'https://x.example/url.pdf' }, 'https://x.example/data.pdf'],
    ['then the url', { name: 'a.pdf', mime: 'application/pdf', src: '', data: 'JVBERi0=', url: 'https://x.example/url.pdf' }, 'https://x.example/url.pdf'],
    ['then the Base64 data', { name: 'a.pdf', mime: 'application/pdf', src: '', data: 'JVBERi0=' }, 'data:application/pdf;base64,JVBERi0='],
    ['nothing at all', { name: 'a.pdf', mime: 'application/pdf', src: '', data: '' }, null],
  ])('a file preview fetches %s', async (_, media, fetched) => {
    fetchSpy.mockImplementation(async () => new Response('%PDF'));
    const shown = await filePreviewFile(media);
    if (fetched === null) {
      expect(shown).toBeNull();
      expect(fetchSpy).not.toHaveBeenCalled();
      return;
    }
    expect([shown!.file.name, shown!.file.type]).toEqual(['a.pdf', 'application/pdf']);
    if (!fetched.startsWith('data:')) expect(fetchSpy.mock.calls[0][0]).toBe(fetched);
  });

  it('a file on the service is fetched with the token; a failed reply opens nothing', async () => {
    useAuthStore.getState().setLogin('tok', { id: 'u', name: '甲' }, []);
    fetchSpy.mockResolvedValue(new Response('', { status: 403 }));
    const url = `${API_BASE_URL}/api/files/chat/abc`;
    await expect(filePreviewFile({ name: 'a.pdf', mime: 'application/pdf', src: '', data: '', url })).rejects.toThrow();
    expect(fetchSpy.mock.calls[0][1]).toEqual({ headers: { Authorization: 'Bearer tok' } });
  });
});

describe('downloadMedia', () => {
  it.each<[string, MenuMedia, 'blob' | 'base64' | 'none']>([
    ['an address in data is fetched and saved', { name: 'v.mp4', mime: 'video/mp4', src: '', data: 'https://x.example/v.mp4' }, 'blob'],
    ['else the url', { name: 'v.mp4', mime: 'video/mp4', src: '', data: 'AAAA', url: 'https://x.example/v.mp4' }, 'blob'],
    ['Base64 without an address is saved as it is', { name: 'v.mp4', mime: 'video/mp4', src: '', data: 'AAAA' }, 'base64'],
    ['nothing saves nothing', { name: 'v.mp4', mime: 'video/mp4', src: '', data: '' }, 'none'],
  ])('%s', async (_, media, how) => {
    fetchSpy.mockImplementation(async () => new Response('bytes'));
    await downloadMedia(media);
    expect(saved.blob.mock.calls.map(([, name, mime]) => [name, mime])).toEqual(how === 'blob' ? [['v.mp4', 'video/mp4']] : []);
    expect(saved.base64.mock.calls).toEqual(how === 'base64' ? [['AAAA', 'v.mp4', 'video/mp4']] : []);
  });

  it('a failed fetch saves nothing', async () => {
    fetchSpy.mockRejectedValue(new TypeError('Failed to fetch'));
    await downloadMedia({ name: 'v.mp4', mime: 'video/mp4', src: '', data: '', url: 'https://x.example/v.mp4' });
    expect(saved.blob).not.toHaveBeenCalled();
  });
});

describe('sharing', () => {
  let toasts: Toast[] = [];
  let stop = () => {};
  beforeEach(() => {
    toasts = [];
    stop = subscribeToasts((list) => {
      toasts = list;
    });
  });
  afterEach(() => stop());

  it.each<[string, string, { title: string; dataUrl?: string; link?: string; type: string }]>([
    ['raw JPEG Base64', '/9j/4AAQ', { title: 'image_1700000000000.jpg', dataUrl: 'data:image/jpeg;base64,/9j/4AAQ', type: 'image/jpeg' }],
    ['a WebP data URL keeps its payload', 'data:image/webp;base64,UklGR', { title: 'image_1700000000000.webp', dataUrl: 'data:image/webp;base64,UklGR', type: 'image/webp' }],
    ['an address is the link', 'https://x.example/p.png', { title: 'image_1700000000000.png', link: 'https://x.example/p.png', type: 'image/png' }],
  ])('an image: %s', (_, data, expected) => {
    expect(imageShareSource(data)).toEqual(expected);
  });

  it.each<[string, MenuMedia, { dataUrl?: string; link?: string }]>([
    ['data as address', { name: 'a.pdf', mime: 'application/pdf', src: '', data: 'https://x.example/a.pdf' }, { link: 'https://x.example/a.pdf' }],
    ['Base64 data with a url', { name: 'a.pdf', mime: 'application/pdf', src: '', data: 'JVBE', url: 'https://x.example/u.pdf' }, { dataUrl: 'data:application/pdf;base64,JVBE', link: 'https://x.example/u.pdf' }],
    ['a url only', { name: 'a.pdf', mime: 'application/pdf', src: 'https://x.example/u.pdf', data: '', url: 'https://x.example/u.pdf' }, { link: 'https://x.example/u.pdf' }],
    ['only the src', { name: 'a.pdf', mime: 'application/pdf', src: 'blob:x', data: '' }, { dataUrl: 'blob:x' }],
  ])('a file: %s', (_, media, expected) => {
    expect(mediaShareSource(media)).toMatchObject({ title: 'a.pdf', type: 'application/pdf', ...expected });
  });

  it('shares the fetched file with an http link', async () => {
    fetchSpy.mockResolvedValue(new Response('%PDF'));
    await shareContent({ title: 'a.pdf', link: 'https://x.example/a.pdf', type: 'application/pdf' });
    const [{ file, url, title }] = saved.share.mock.calls[0] as [{ file: File; url?: string; title: string }];
    expect([file.name, file.type, url, title]).toEqual(['a.pdf', 'application/pdf', 'https://x.example/a.pdf', 'a.pdf']);
  });

  it('shares no file when the reply failed, and no link that is not http', async () => {
    fetchSpy.mockResolvedValue(new Response('', { status: 500 }));
    await shareContent({ title: 'a.pdf', link: 'ftp://x.example/a.pdf' });
    expect(saved.share.mock.calls[0]).toEqual([{ file: undefined, url: undefined, title: 'a.pdf' }]);
  });

  it.each<[string, Parameters<typeof shareContent>[0], () => void, string]>([
    ['nothing to share', { title: 'x' }, () => {}, '没有可分享的内容'],
    ['a fetch that throws', { title: 'x', link: 'https://x.example/a' }, () => void fetchSpy.mockRejectedValue(new TypeError('Failed to fetch')), '分享失败：网络连接失败，请检查网络后重试'],
  ])('says so for %s', async (_, source, arrange, text) => {
    arrange();
    await shareContent(source);
    expect(toasts.map((t) => [t.type, t.message])).toContainEqual(['error', text]);
    expect(saved.share).not.toHaveBeenCalled();
  });
});

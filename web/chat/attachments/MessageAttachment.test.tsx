import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest';
import { cacheAttachmentFile, type Attachment } from '../../conversation';
import { API_BASE_URL } from '../../core/config';
import { useAuthStore } from '../../core/session/authStore';
import type { FileCardProps } from '../../preview';
import {
  attachmentDataUrl,
  effectiveType,
  fallbackAddresses,
  isImageAttachment,
  mimeTypeForMedia,
  remoteSource,
} from './attachmentContent';
import { MessageAttachment } from './MessageAttachment';

const seen = vi.hoisted(() => ({ cards: [] as FileCardProps[], previews: [] as Record<string, unknown>[], players: [] as Record<string, unknown>[] }));
vi.mock('../../preview', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../preview')>()),
  FileCard: (props: FileCardProps) => {
    seen.cards.push(props);
    return <div className="test-file-card">{props.filename}</div>;
  },
  FilePreviewModal: (props: Record<string, unknown>) => {
    seen.previews.push(props);
    return <div role="dialog" className="test-file-preview" />;
  },
  MediaPreviewModal: (props: Record<string, unknown>) => {
    seen.players.push(props);
    return <div role="dialog" className="test-media-preview" />;
  },
}));

function attachment(name: string, fields: Partial<Attachment> = {}): Attachment {
  return { type: 'file', name, mimeType: '', data: '', size: 3, ...fields };
}

let fetchSpy: MockInstance<typeof fetch>;
let objectUrls = 0;
const revoked: string[] = [];

beforeEach(() => {
  seen.cards.length = 0;
  seen.previews.length = 0;
  seen.players.length = 0;
  revoked.length = 0;
  fetchSpy = vi.spyOn(globalThis, 'fetch').mockImplementation(async () => new Response('img', { headers: { 'Content-Type': 'image/png' } }));
  URL.createObjectURL = vi.fn(() => `blob:test/${++objectUrls}`);
  URL.revokeObjectURL = vi.fn((url: string) => void revoked.push(url));
});

afterEach(() => {
  cleanup();
  useAuthStore.getState().logout();
});

describe('mimeTypeForMedia', () => {
  it.each([
    ['a.mp3', 'audio/mpeg'], ['a.wav', 'audio/wav'], ['a.ogg', 'audio/ogg'], ['a.m4a', 'audio/mp4'], ['a.aac', 'audio/aac'], ['a.flac', 'audio/flac'],
    ['a.mp4', 'video/mp4'], ['a.webm', 'video/webm'], ['clip.MOV', 'video/quicktime'], ['a.avi', 'video/x-msvideo'], ['a.mkv', 'video/x-matroska'],
    ['a.png', 'image/png'], ['a.JPG', 'image/jpeg'], ['a.jpeg', 'image/jpeg'], ['a.gif', 'image/gif'], ['a.webp', 'image/webp'],
    ['a.pdf', 'application/octet-stream'], ['noext', 'application/octet-stream'], ['a.tar.mp3', 'audio/mpeg'], ['toString', 'application/octet-stream'],
  ])('%s → %s', (name, type) => {
    expect(mimeTypeForMedia(name)).toBe(type);
  });
});

describe('derived values', () => {
  it.each<[string, Partial<Attachment>, string]>([
    ['a missing type comes from the name', { mimeType: '' }, 'video/quicktime'],
    ['octet-stream does too', { mimeType: 'application/octet-stream' }, 'video/quicktime'],
    ['a named type is kept', { mimeType: 'video/mp4' }, 'video/mp4'],
  ])('effective type: %s', (_, fields, type) => {
    expect(effectiveType(attachment('clip.MOV', fields))).toBe(type);
  });

  it.each<[Partial<Attachment>, boolean]>([
    [{ type: 'image' }, true],
    [{ type: 'file', mimeType: 'image/png' }, true],
    [{ type: 'file', mimeType: 'application/pdf' }, false],
    // The name does not make an image; only the type or the record's kind.
    [{ type: 'file', mimeType: '' }, false],
  ])('is image: %j', (fields, image) => {
    expect(isImageAttachment(attachment('a.png', fields))).toBe(image);
  });

  it('percent-encodes both fallback addresses, the second with the name as the service stores it', () => {
    expect(fallbackAddresses(attachment('季度 报告#1.pdf'), 'c/1?')).toEqual([
      `${API_BASE_URL}/api/conversations/c%2F1%3F/attachments/%E5%AD%A3%E5%BA%A6%20%E6%8A%A5%E5%91%8A%231.pdf`,
      `${API_BASE_URL}/api/files/download?path=${encodeURIComponent('workspace/c/1?/uploads/季度_报告_1.pdf')}`,
    ]);
    expect(fallbackAddresses(attachment('a.pdf'))).toEqual([]);
  });

  it.each<[string, Partial<Attachment>, string | undefined, string]>([
    ['the url first', { url: 'https://x.example/u', data: 'https://x.example/d' }, 'c1', 'https://x.example/u'],
    ['data that is an address next', { data: 'https://x.example/d' }, 'c1', 'https://x.example/d'],
    ['then the first fallback', { data: 'AAAA' }, 'c1', `${API_BASE_URL}/api/conversations/c1/attachments/a.png`],
    ['nothing without a conversation', { data: 'AAAA' }, undefined, ''],
  ])('remote source: %s', (_, fields, conversationId, expected) => {
    expect(remoteSource(attachment('a.png', fields), conversationId)).toBe(expected);
  });

  it('makes a data URL of inline Base64 only', () => {
    expect(attachmentDataUrl(attachment('a.png', { data: 'iVBOR', mimeType: 'image/png' }))).toBe('data:image/png;base64,iVBOR');
    expect(attachmentDataUrl(attachment('a.png', { data: 'https://x.example/a.png' }))).toBe('');
  });
});

const picture = () => document.querySelector<HTMLImageElement>('img.msg-attachment-image');

describe('MessageAttachment pictures', () => {
  it('shows inline Base64 at once, without a fetch, with the gallery marks', () => {
    render(<MessageAttachment attachment={attachment('图.png', { type: 'image', mimeType: 'image/png', data: 'iVBOR' })} conversationId="c1" />);
    const img = picture()!;
    expect(img.getAttribute('src')).toBe('data:image/png;base64,iVBOR');
    expect(img.getAttribute('data-full')).toBe('data:image/png;base64,iVBOR');
    expect(img).toHaveAttribute('data-msg-img', '');
    expect([img.alt, img.title]).toEqual(['图.png', '点击预览']);
    expect(fetchSpy).not.toHaveBeenCalled();
  });

  it('fetches an image known by name only from the first fallback address, with the token', async () => {
    useAuthStore.getState().setLogin('tok', { id: 'u', name: '甲' }, []);
    render(<MessageAttachment attachment={attachment('a.png', { type: 'image' })} conversationId="c1" />);
    await waitFor(() => expect(picture()).not.toBeNull());
    const [url, init] = fetchSpy.mock.calls[0] as [string, RequestInit];
    expect([url, init.headers]).toEqual([`${API_BASE_URL}/api/conversations/c1/attachments/a.png`, { Authorization: 'Bearer tok' }]);
    expect(picture()!.getAttribute('src')).toMatch(/^blob:test\//);
    expect(picture()!.getAttribute('data-full')).toBe(`${API_BASE_URL}/api/conversations/c1/attachments/a.png`);
  });

  it('fetches an address on another host without the token', async () => {
    useAuthStore.getState().setLogin('tok', { id: 'u', name: '甲' }, []);
    render(<MessageAttachment attachment={attachment('a.png', { type: 'image', url: 'https://cdn.other.example/a.png' })} conversationId="c1" />);
    await waitFor(() => expect(picture()).not.toBeNull());
    expect(fetchSpy.mock.calls[0][1]).toEqual({ headers: {} });
  });

  it('fetches again when the token changes and releases the older picture', async () => {
    useAuthStore.getState().setLogin('tok-1', { id: 'u', name: '甲' }, []);
    const { unmount } = render(<MessageAttachment attachment={attachment('a.png', { type: 'image', url: `${API_BASE_URL}/f/a.png` })} />);
    await waitFor(() => expect(picture()).not.toBeNull());
    const first = picture()!.getAttribute('src')!;
    useAuthStore.getState().setLogin('tok-2', { id: 'u', name: '甲' }, []);
    await waitFor(() => {
      expect(picture()?.getAttribute('src')).toMatch(/^blob:test\//);
      expect(picture()!.getAttribute('src')).not.toBe(first);
    });
    expect(fetchSpy.mock.calls.map((call) => (call[1] as RequestInit).headers)).toEqual([{ Authorization: 'Bearer tok-1' }, { Authorization: 'Bearer tok-2' }]);
    expect(revoked).toContain(first);
    const second = picture()!.getAttribute('src')!;
    unmount();
    expect(revoked).toContain(second);
  });

  it.each<[string, Partial<Attachment>, string | undefined, () => void]>([
    ['without a conversation and without data or address', { type: 'image' }, undefined, () => {}],
    ['when the fetch fails', { type: 'image' }, 'c1', () => void fetchSpy.mockResolvedValue(new Response('', { status: 404 }))],
  ])('shows nothing %s', async (_, fields, conversationId, arrange) => {
    arrange();
    const { container } = render(<MessageAttachment attachment={attachment('a.png', fields)} conversationId={conversationId} />);
    if (conversationId) await waitFor(() => expect(fetchSpy).toHaveBeenCalled());
    expect(container).toBeEmptyDOMElement();
  });

  it('hands the right-click its inline data, else its address, and keeps it from the bubble', async () => {
    const onImage = vi.fn();
    const bubble = vi.fn();
    render(
      <div onContextMenu={bubble}>
        <MessageAttachment attachment={attachment('a.png', { type: 'image', data: 'iVBOR' })} onImageContextMenu={onImage} />
        <MessageAttachment attachment={attachment('b.png', { type: 'image', url: 'https://x.example/b.png' })} onImageContextMenu={onImage} />
      </div>,
    );
    await waitFor(() => expect(document.querySelectorAll('img')).toHaveLength(2));
    const [a, b] = document.querySelectorAll('img');
    expect(fireEvent.contextMenu(a)).toBe(false);
    fireEvent.contextMenu(b);
    expect(onImage.mock.calls.map(([, data]) => data)).toEqual(['iVBOR', 'https://x.example/b.png']);
    expect(bubble).not.toHaveBeenCalled();
  });

  it('outside a message bubble, a click opens the single preview of the picture as a file', async () => {
    render(<MessageAttachment attachment={attachment('图.png', { type: 'image', mimeType: 'image/png', data: 'iVBOR' })} />);
    fireEvent.click(picture()!);
    await screen.findByRole('dialog');
    const props = seen.previews.at(-1)!;
    const file = props.previewBlob as File;
    expect([props.filename, props.mimeType, file.name, file.type, props.data]).toEqual(['图.png', 'image/png', '图.png', 'image/png', 'iVBOR']);
  });
});

describe('MessageAttachment media and files', () => {
  it('treats a .MOV of unknown type as a video tile and plays its data', async () => {
    const onMedia = vi.fn();
    render(<MessageAttachment attachment={attachment('clip.MOV', { mimeType: 'application/octet-stream', data: 'AAAA' })} onMediaContextMenu={onMedia} />);
    const tile = document.querySelector('.msg-media-tile')!;
    expect(tile).toHaveAttribute('data-kind', 'video');
    expect(tile).toHaveAttribute('title', '点击播放，右键更多操作');
    const video = tile.querySelector('video')!;
    expect(video.getAttribute('src')).toBe('data:video/quicktime;base64,AAAA');
    expect(video.getAttribute('poster')).toBe('/preview/video-poster.png');
    expect(fireEvent.contextMenu(tile)).toBe(false);
    expect(onMedia.mock.calls[0][1]).toEqual({ name: 'clip.MOV', mime: 'video/quicktime', data: 'AAAA', url: undefined });
    fireEvent.click(tile);
    await screen.findByRole('dialog');
    expect(seen.players.at(-1)).toMatchObject({ filename: 'clip.MOV', mimeType: 'video/quicktime', src: expect.stringMatching(/^blob:test\//) });
    expect(fetchSpy).not.toHaveBeenCalled();
  });

  it('plays audio known by address by fetching it without the token, and shows the music tile', async () => {
    useAuthStore.getState().setLogin('tok', { id: 'u', name: '甲' }, []);
    const url = `${API_BASE_URL}/api/files/chat/abc`;
    render(<MessageAttachment attachment={attachment('歌.mp3', { mimeType: 'audio/mpeg', data: url, url })} />);
    const tile = document.querySelector('.msg-media-tile')!;
    expect(tile).toHaveAttribute('data-kind', 'audio');
    expect(tile.querySelector('video')).toBeNull();
    fireEvent.click(tile);
    await screen.findByRole('dialog');
    expect(fetchSpy.mock.calls[0]).toEqual([url]);
    // A click while the player is open closes it.
    fireEvent.click(tile);
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });

  it('a video with a url plays from its first frame', () => {
    render(<MessageAttachment attachment={attachment('v.mp4', { mimeType: 'video/mp4', url: 'https://x.example/v.mp4' })} />);
    expect(document.querySelector('video')!.getAttribute('src')).toBe('https://x.example/v.mp4#t=0.1');
  });

  it('shows a PDF as a file card with the derived addresses and no menu handler', () => {
    render(<MessageAttachment attachment={attachment('季度 报告.pdf', { mimeType: 'application/pdf', size: 2048 })} conversationId="conv-9" onMediaContextMenu={() => {}} />);
    const card = seen.cards.at(-1)!;
    expect(card).toMatchObject({
      filename: '季度 报告.pdf',
      mimeType: 'application/pdf',
      fileSize: 2048,
      data: '',
      url: `${API_BASE_URL}/api/conversations/conv-9/attachments/${encodeURIComponent('季度 报告.pdf')}`,
      fallbackUrls: [
        `${API_BASE_URL}/api/conversations/conv-9/attachments/${encodeURIComponent('季度 报告.pdf')}`,
        `${API_BASE_URL}/api/files/download?path=${encodeURIComponent('workspace/conv-9/uploads/季度_报告.pdf')}`,
      ],
    });
    expect(card.onMediaContextMenu).toBeUndefined();
    expect(card.onImageContextMenu).toBeUndefined();
  });

  it('hands the card the file the engine cached for this conversation, or the attachment’s own', () => {
    const cached = new File(['x'], 'big.zip');
    cacheAttachmentFile('conv-5', 'big.zip', cached);
    render(<MessageAttachment attachment={attachment('big.zip', { mimeType: 'application/zip' })} conversationId="conv-5" />);
    expect(seen.cards.at(-1)!.localFile).toBe(cached);
    const own = new File(['y'], 'big.zip');
    render(<MessageAttachment attachment={attachment('big.zip', { mimeType: 'application/zip', file: own })} conversationId="conv-5" />);
    expect(seen.cards.at(-1)!.localFile).toBe(own);
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAuthStore } from '../../core/session/authStore';
import { API_BASE_URL } from '../../core/config';
import { copyImage, copyTextToClipboard, imageMimeFromData } from './clipboard';
import { formatMessageTime } from './formatMessageTime';

describe('imageMimeFromData', () => {
  it.each([
    ['data:image/webp;base64,AAAA', 'image/webp'],
    ['data:image/svg+xml;base64,PHN2Zz4=', 'image/svg+xml'],
    ['iVBORw0KGgoAAAANS', 'image/png'],
    ['/9j/4AAQSkZJRg', 'image/jpeg'],
    ['R0lGODlhAQAB', 'image/gif'],
    ['UklGRiQAAABXRUJQ', 'image/webp'],
    ['Qk02AAAAAAAAADYAAAAo', 'image/png'],
    ['data:text/plain;base64,aGk=', 'image/png'],
    ['', 'image/png'],
  ])('%s → %s', (data, type) => {
    expect(imageMimeFromData(data)).toBe(type);
  });
});

describe('formatMessageTime', () => {
  const now = new Date(2026, 11, 14, 16, 30);
  it.each([
    ['today', new Date(2026, 11, 14, 9, 5), '09:05'],
    ['just after midnight today', new Date(2026, 11, 14, 0, 0), '00:00'],
    ['yesterday', new Date(2026, 11, 13, 23, 59), '12月13日 23:59'],
    ['earlier this year', new Date(2026, 0, 2, 7, 8), '1月2日 07:08'],
    ['the same day of last year', new Date(2025, 11, 14, 9, 5), '2025年12月14日 09:05'],
    ['last year', new Date(2025, 2, 9, 18, 40), '2025年3月9日 18:40'],
  ])('%s', (_, at, text) => {
    expect(formatMessageTime(at.getTime(), now)).toBe(text);
  });
});

describe('copyTextToClipboard', () => {
  const original = Object.getOwnPropertyDescriptor(navigator, 'clipboard');
  afterEach(() => {
    if (original) Object.defineProperty(navigator, 'clipboard', original);
    else delete (navigator as { clipboard?: unknown }).clipboard;
  });
  const setClipboard = (value: unknown) => Object.defineProperty(navigator, 'clipboard', { value, configurable: true });

  it('answers whether the Clipboard API took the text', async () => {
    const writeText = vi.fn().mockResolvedValue(undefined);
    setClipboard({ writeText });
    await expect(copyTextToClipboard('甲')).resolves.toBe(true);
    expect(writeText).toHaveBeenCalledWith('甲');
    writeText.mockRejectedValue(new DOMException('denied', 'NotAllowedError'));
    await expect(copyTextToClipboard('乙')).resolves.toBe(false);
  });

  it('falls back to a selected text area and the copy command where the API cannot write text', async () => {
    setClipboard(undefined);
    let copied = '';
    const exec = vi.fn(() => {
      const area = document.querySelector('textarea')!;
      // What the command copies: the selected text of the area.
      copied = area.value.slice(area.selectionStart, area.selectionEnd);
      return true;
    });
    Object.defineProperty(document, 'execCommand', { value: exec, configurable: true });
    await expect(copyTextToClipboard('多行\n文本')).resolves.toBe(true);
    expect(exec).toHaveBeenCalledWith('copy');
    expect(copied).toBe('多行\n文本');
    expect(document.querySelector('textarea')).toBeNull();
    exec.mockReturnValue(false);
    await expect(copyTextToClipboard('x')).resolves.toBe(false);
  });
});

describe('copyImage', () => {
  const original = Object.getOwnPropertyDescriptor(navigator, 'clipboard');
  const write = vi.fn();
  const writeText = vi.fn();
  class FakeItem {
    constructor(readonly items: Record<string, Blob>) {}
  }
  beforeEach(() => {
    write.mockReset().mockResolvedValue(undefined);
    writeText.mockReset().mockResolvedValue(undefined);
    Object.defineProperty(navigator, 'clipboard', { value: { write, writeText }, configurable: true });
    vi.stubGlobal('ClipboardItem', FakeItem);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    useAuthStore.getState().logout();
    if (original) Object.defineProperty(navigator, 'clipboard', original);
    else delete (navigator as { clipboard?: unknown }).clipboard;
  });

  const writtenTypes = () => Object.keys((write.mock.calls[0][0] as FakeItem[])[0].items);

  it('writes raw Base64 as a PNG item', async () => {
    await expect(copyImage('iVBORw0KGgo=')).resolves.toBe(true);
    expect(writtenTypes()).toEqual(['image/png']);
    expect(writeText).not.toHaveBeenCalled();
  });

  it('writes a data URL under its own type', async () => {
    await expect(copyImage('data:image/jpeg;base64,/9j/4A==')).resolves.toBe(true);
    expect(writtenTypes()).toEqual(['image/jpeg']);
  });

  it('fetches a service address with the token and another without', async () => {
    useAuthStore.getState().setLogin('tok', { id: 'u', name: '甲' }, []);
    const fetchSpy = vi.spyOn(globalThis, 'fetch').mockImplementation(async () => new Response('x', { headers: { 'Content-Type': 'image/gif' } }));
    await copyImage(`${API_BASE_URL}/api/files/chat/abc`);
    await copyImage('https://cdn.other.example/a.gif');
    const headers = fetchSpy.mock.calls.map(([, init]) => (init?.headers ?? {}) as Record<string, string>);
    expect(headers).toEqual([{ Authorization: 'Bearer tok' }, {}]);
    expect(writtenTypes()).toEqual(['image/gif']);
  });

  it.each([
    ['the clipboard refuses the image', 'iVBORw0KGgo=', async () => write.mockRejectedValue(new Error('no'))],
    ['the address fails', 'https://cdn.other.example/gone.png', async () => void vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response('', { status: 404 }))],
  ])('copies the text itself when %s', async (_, data, arrange) => {
    await arrange();
    await expect(copyImage(data)).resolves.toBe(true);
    expect(writeText).toHaveBeenCalledWith(data);
  });

  it('answers false when neither the image nor its text could be written', async () => {
    write.mockRejectedValue(new Error('no'));
    writeText.mockRejectedValue(new Error('no'));
    await expect(copyImage('iVBORw0KGgo=')).resolves.toBe(false);
  });
});

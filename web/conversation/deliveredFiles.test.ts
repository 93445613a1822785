import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toast } from '../core/notices/toast';
import { installFakeShell, type FakeShell } from '../test/fakeShell';
import { getCachedAttachmentData } from './attachmentCache';
import { useChatStore } from './chatStore';
import { handleAgentMessage } from './folding';
import { C, conv, conversation, fold, message, msg, resetFolding, streamingSetup } from './test/foldingSetup';

beforeEach(resetFolding);

describe('files', () => {
  const content = 'Q'.repeat(80);

  it('goes to the streaming message and the cache, with the type from the name', () => {
    streamingSetup();
    fold({ type: 'file_download', filename: 'report.PDF', content, poster: 'http://p' });
    expect(message('live').files).toEqual([{ filename: 'report.PDF', mimeType: 'application/pdf', data: content, poster: 'http://p', timestamp: expect.any(Number) }]);
    expect(getCachedAttachmentData(C, 'report.PDF')).toBe(content);
  });

  it('falls back to the last assistant message, then to a new placeholder', () => {
    useChatStore.setState({ conversations: [conv({ messages: [msg('u', { role: 'user' })] })] });
    fold({ type: 'file_download', filename: 'a.txt', mimeType: 'text/x', content: 'x' });
    const [, placeholder] = conversation().messages;
    expect(placeholder.id).toMatch(/^file-\d+$/);
    expect(placeholder).toMatchObject({ role: 'assistant', content: '', contentType: 'text', isStreaming: false, status: 'delivered', files: [{ filename: 'a.txt', mimeType: 'text/x', data: 'x' }] });
    expect(console.log).toHaveBeenCalledWith('[Chat] file_download 新建占位消息承接文件:', placeholder.id, 'a.txt');
    fold({ type: 'file_download', filename: 'b.txt' });
    expect(conversation().messages).toHaveLength(2);
    expect(message(placeholder.id).files?.map((f) => [f.filename, f.data])).toEqual([['a.txt', 'x'], ['b.txt', '']]);
    expect(console.log).toHaveBeenCalledWith('[Chat] file_download 无流式气泡，挂到最近 assistant 消息:', placeholder.id, 'b.txt');
    // Short data is not worth a cache entry.
    expect(getCachedAttachmentData(C, 'a.txt')).toBeUndefined();
  });

  it('without a conversation it is dropped with a warning; without a name it throws', () => {
    fold({ type: 'file_download', filename: 'a.txt', content: 'x' }, null);
    expect(console.warn).toHaveBeenCalledWith('[Chat] file_download 无可归属会话，丢弃:', 'a.txt');
    expect(() => handleAgentMessage({ type: 'file_download', content: 'x' }, C)).toThrow();
  });

  it('a save target that yields no path in a browser shows the failure toast', async () => {
    const error = vi.spyOn(toast, 'error');
    streamingSetup();
    fold({ type: 'file_download', filename: 'x.png', content, saveTo: 'desktop' });
    await vi.waitFor(() => expect(error).toHaveBeenCalledWith('「x.png」保存失败，可点卡片重新下载'));
    expect(message('live').files).toHaveLength(1);
  });
});

describe('files saved on delivery in the program', () => {
  let shell: FakeShell;
  const FAILED = '「x.png」保存失败，可点卡片重新下载';

  beforeEach(() => {
    shell = installFakeShell({ folders: { Download: '/home/u/Downloads', Desktop: '/home/u/Desktop' } });
  });

  afterEach(() => shell.uninstall());

  it.each([
    ['into the named folder', btoa('png bytes'), 'desktop', '/home/u/Desktop/x.png'],
    ['into the default folder', btoa('png bytes'), 'default', '/home/u/Downloads/x.png'],
  ])('a file with saveTo is saved %s at once and shown as a card', async (_what, content, saveTo, path) => {
    const error = vi.spyOn(toast, 'error');
    streamingSetup();
    fold({ type: 'file_download', filename: 'x.png', content, saveTo });
    expect(message('live').files).toEqual([{ filename: 'x.png', mimeType: 'image/png', data: content, timestamp: expect.any(Number) }]);
    await vi.waitFor(() => expect(new TextDecoder().decode(shell.contentOf(path))).toBe('png bytes'));
    expect(error).not.toHaveBeenCalled();
  });

  it.each([
    ['empty content yields no path', { content: '' }, false],
    ['a save that throws is logged', { content: 'not base64!' }, true],
  ])('%s: the failure toast, and the card stays', async (_what, fields, logged) => {
    const error = vi.spyOn(toast, 'error');
    streamingSetup();
    fold({ type: 'file_download', filename: 'x.png', saveTo: 'desktop', ...fields });
    await vi.waitFor(() => expect(error).toHaveBeenCalledWith(FAILED));
    expect(vi.mocked(console.error).mock.calls.some((c) => c[0] === '[Chat] 自动保存失败' && c[1] instanceof Error)).toBe(logged);
    expect(message('live').files).toHaveLength(1);
  });

  it('a file without saveTo is only shown', async () => {
    streamingSetup();
    fold({ type: 'file_download', filename: 'kept.png', content: btoa('kept') });
    // A later file with saveTo is saved after anything the first would have started.
    fold({ type: 'file_download', filename: 'x.png', content: btoa('png bytes'), saveTo: 'desktop' });
    await vi.waitFor(() => expect(shell.contentOf('/home/u/Desktop/x.png')).toBeDefined());
    expect(message('live').files?.map((f) => f.filename)).toEqual(['kept.png', 'x.png']);
    expect([...shell.files.keys(), ...shell.bytes.keys()].filter((p) => p.includes('kept'))).toEqual([]);
  });
});

// The input box against the real stores and the engine's send; only the socket's send is held.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import { toast } from '../../core/notices/toast';
import { useUIStore } from '../../core/ui/uiStore';
import {
  agentSocket,
  clearActiveTurns,
  clearAllStreamingMessageIds,
  setStreamingMessageId,
  useChatStore,
  useSendStore,
  type Conversation,
  type Message,
} from '../../conversation';
import { installFakeShell, type FakeShell } from '../../test/fakeShell';
import { withReadableFileObjects } from '../../test/fileObjects';
import { ChatInput } from './ChatInput';

withReadableFileObjects();

function conversation(id: string, fields: Partial<Conversation> = {}): Conversation {
  return { id, title: id, createdAt: 1, updatedAt: 1, messages: [], todos: null, subtasks: null, ...fields };
}

let sent: { message: unknown; id?: string }[];
let onBeforeSend: Mock<() => void>;
let shell: FakeShell | null = null;

beforeEach(() => {
  sent = [];
  vi.spyOn(agentSocket, 'send').mockImplementation((message, id) => void sent.push({ message, id }));
  vi.spyOn(agentSocket, 'ensureSession').mockImplementation(() => {});
  useChatStore.setState({ conversations: [conversation('c1')], currentConversationId: 'c1' });
  useUIStore.setState({ inputText: '', attachments: [], messageQueue: [], inputHistoryMap: {} });
  useSendStore.setState({ uploading: false, uploadProgress: null });
  onBeforeSend = vi.fn<() => void>();
});

afterEach(() => {
  cleanup();
  shell?.uninstall();
  shell = null;
  clearAllStreamingMessageIds();
  clearActiveTurns();
});

function renderInput() {
  render(<ChatInput onBeforeSend={onBeforeSend} />);
  return screen.getByPlaceholderText('输入消息...（↑/↓ 切换历史输入）') as HTMLTextAreaElement;
}

const chatFrames = () => sent.filter((s) => (s.message as { type: string }).type === 'chat').map((s) => (s.message as { content: string }).content);

/** A key press as the box gets it; true when its default went ahead. */
function press(box: HTMLTextAreaElement, key: string, init: KeyboardEventInit = {}): boolean {
  return fireEvent.keyDown(box, { key, ...init });
}

/** Runs the frame callbacks the history keys scheduled (caret to the end). */
async function nextFrame() {
  await act(() => new Promise((resolve) => requestAnimationFrame(() => resolve(undefined))));
}

describe('history keys', () => {
  const HISTORY = ['第一条', '第二条', '第三条'];

  beforeEach(() => {
    useUIStore.setState({ inputHistoryMap: { c1: HISTORY, other: ['别的对话'] } });
  });

  it('walk from the newest to the oldest and back to what was typed', async () => {
    const box = renderInput();
    fireEvent.input(box, { target: { value: '草稿' } });
    const shown: string[] = [];
    for (const key of ['ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowDown', 'ArrowDown', 'ArrowDown']) {
      expect(press(box, key), key).toBe(false);
      shown.push(box.value);
    }
    expect(shown).toEqual(['第三条', '第二条', '第一条', '第一条', '第二条', '第三条', '草稿']);
    // Not browsing any more: ArrowDown does its default.
    expect(press(box, 'ArrowDown')).toBe(true);
    expect(box.value).toBe('草稿');
  });

  it('put the caret at the end of the entry shown', async () => {
    const box = renderInput();
    box.focus();
    press(box, 'ArrowUp');
    await nextFrame();
    expect(box.selectionStart).toBe('第三条'.length);
    expect(box.selectionEnd).toBe('第三条'.length);
  });

  it('move the caret, not the history, away from the first and last line', () => {
    const box = renderInput();
    fireEvent.input(box, { target: { value: '上一行\n下一行' } });
    box.setSelectionRange(5, 5);
    expect(press(box, 'ArrowUp')).toBe(true);
    expect(box.value).toBe('上一行\n下一行');
    box.setSelectionRange(1, 1);
    // Caret on the first line: the history starts; the multi-line draft is kept.
    expect(press(box, 'ArrowUp')).toBe(false);
    expect(box.value).toBe('第三条');
    // Back at the draft, with the caret on its first line: ArrowDown is the caret's.
    press(box, 'ArrowDown');
    expect(box.value).toBe('上一行\n下一行');
    box.setSelectionRange(1, 1);
    expect(press(box, 'ArrowDown')).toBe(true);
  });

  it('end browsing with an edit: the next ArrowUp starts again from the newest', () => {
    const box = renderInput();
    press(box, 'ArrowUp');
    press(box, 'ArrowUp');
    expect(box.value).toBe('第二条');
    fireEvent.input(box, { target: { value: '第二条x' } });
    press(box, 'ArrowUp');
    expect(box.value).toBe('第三条');
    press(box, 'ArrowDown');
    expect(box.value).toBe('第二条x');
  });

  it('belong to the open conversation and start over when it changes', () => {
    const box = renderInput();
    press(box, 'ArrowUp');
    press(box, 'ArrowUp');
    act(() => useChatStore.setState({ conversations: [conversation('c1'), conversation('other')], currentConversationId: 'other' }));
    press(box, 'ArrowUp');
    expect(box.value).toBe('别的对话');
  });

  it('do their default without history or without an open conversation', () => {
    useUIStore.setState({ inputHistoryMap: {} });
    const box = renderInput();
    expect(press(box, 'ArrowUp')).toBe(true);
    useUIStore.setState({ inputHistoryMap: { c1: HISTORY } });
    act(() => useChatStore.setState({ currentConversationId: null }));
    expect(press(box, 'ArrowUp')).toBe(true);
    expect(box.value).toBe('');
  });
});

describe('Enter', () => {
  it('sends the trimmed text after telling the page, and Shift+Enter does not', async () => {
    const box = renderInput();
    fireEvent.input(box, { target: { value: '  你好  ' } });
    expect(press(box, 'Enter', { shiftKey: true })).toBe(true);
    expect(chatFrames()).toEqual([]);
    expect(press(box, 'Enter')).toBe(false);
    await waitFor(() => expect(chatFrames()).toEqual(['你好']));
    expect(onBeforeSend).toHaveBeenCalledTimes(1);
    await waitFor(() => expect(box.value).toBe(''));
    expect(useUIStore.getState().inputHistoryMap.c1).toEqual(['你好']);
  });

  it('does nothing with blank text and no attachment, but no line break either', () => {
    const box = renderInput();
    fireEvent.input(box, { target: { value: '   ' } });
    expect(press(box, 'Enter')).toBe(false);
    expect(onBeforeSend).not.toHaveBeenCalled();
    expect(sent).toEqual([]);
  });

  it('sends attachments without text', async () => {
    useUIStore.setState({ attachments: [{ type: 'file', name: 'a.txt', mimeType: 'text/plain', data: 'YQ==', size: 1 }] });
    const box = renderInput();
    press(box, 'Enter');
    await waitFor(() => expect(sent.map((s) => (s.message as { type: string }).type)).toEqual(['file']));
    expect(onBeforeSend).toHaveBeenCalledTimes(1);
  });

  it('never sends while an input method composes; the Enter that confirms a candidate is part of it', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      const box = renderInput();
      fireEvent.input(box, { target: { value: 'ni' } });
      fireEvent.compositionStart(box);
      expect(press(box, 'Enter', { isComposing: true })).toBe(true);
      // Some input methods report the confirming Enter after the composition ended.
      fireEvent.compositionEnd(box);
      fireEvent.input(box, { target: { value: '你' } });
      expect(press(box, 'Enter')).toBe(true);
      expect(press(box, 'ArrowUp')).toBe(true);
      expect(onBeforeSend).not.toHaveBeenCalled();
      vi.advanceTimersByTime(0);
      expect(press(box, 'Enter')).toBe(false);
      expect(onBeforeSend).toHaveBeenCalledTimes(1);
    } finally {
      vi.useRealTimers();
    }
    await waitFor(() => expect(chatFrames()).toEqual(['你']));
  });

  it.each<[string, KeyboardEventInit]>([
    ['says it composes', { isComposing: true }],
    ['carries the key code 229 some engines send for it', { keyCode: 229 }],
  ])('a key event that %s is ignored even without a composition start, as in the question card', (_label, init) => {
    const box = renderInput();
    fireEvent.input(box, { target: { value: 'x' } });
    expect(press(box, 'Enter', init)).toBe(true);
    expect(press(box, 'ArrowUp', init)).toBe(true);
    expect(onBeforeSend).not.toHaveBeenCalled();
  });
});

describe('send button', () => {
  const send = () => document.querySelector('.chat-input-send') as HTMLButtonElement;

  it.each([
    ['empty', '', false, false, true, '发送'],
    ['blank text', '  ', false, false, true, '发送'],
    ['text', 'hi', false, false, false, '发送'],
    ['only an attachment', '', true, false, false, '发送'],
    ['uploading with text', 'hi', false, true, true, '文件上传中，完成后自动发送'],
  ])('%s', (_label, text, attached, uploading, disabled, title) => {
    useUIStore.setState({
      inputText: text,
      attachments: attached ? [{ type: 'file', name: 'a', mimeType: 'x', data: '', size: 1 }] : [],
    });
    useSendStore.setState({ uploading });
    renderInput();
    expect(send().disabled).toBe(disabled);
    expect(send().title).toBe(title);
  });

  it('sends on a click', async () => {
    useUIStore.setState({ inputText: '点击发送' });
    renderInput();
    fireEvent.click(send());
    await waitFor(() => expect(chatFrames()).toEqual(['点击发送']));
    expect(onBeforeSend).toHaveBeenCalledTimes(1);
  });
});

describe('queue panel', () => {
  function queue(...items: [string, string, string, number][]) {
    useUIStore.setState({
      messageQueue: items.map(([id, conversationId, text, files]) => ({
        id,
        conversationId,
        text,
        attachments: Array.from({ length: files }, (_, i) => ({ type: 'file' as const, name: `f${i}`, mimeType: 'x', data: '', size: 1 })),
      })),
    });
  }
  const rows = () =>
    Array.from(document.querySelectorAll('.chat-queue-item')).map((row) => [
      row.querySelector('.chat-queue-position')!.textContent,
      row.querySelector('.chat-queue-text')!.textContent,
    ]);

  it("lists the open conversation's queued messages and renumbers after a removal", () => {
    queue(['q1', 'c1', '第一条', 0], ['x', 'other', '别处的', 0], ['q2', 'c1', '', 2]);
    renderInput();
    expect(document.querySelector('.chat-queue-header')!.textContent).toBe('正在回复，以下 2 条消息排队中');
    expect(rows()).toEqual([['#1', '第一条'], ['#2', '[2 个附件]']]);
    fireEvent.click(screen.getAllByTitle('删除')[0]!);
    expect(rows()).toEqual([['#1', '[2 个附件]']]);
    expect(useUIStore.getState().messageQueue.map((m) => m.id)).toEqual(['x', 'q2']);
  });

  it('is absent without queued messages of the open conversation', () => {
    queue(['x', 'other', '别处的', 0]);
    renderInput();
    expect(document.querySelector('.chat-queue')).toBeNull();
  });

  it('a send while the reply streams joins the queue and empties the box', async () => {
    const streaming: Message = { id: 'm1', conversationId: 'c1', role: 'assistant', content: '…', contentType: 'text', status: 'pending', timestamp: 1, isStreaming: true };
    useChatStore.setState({ conversations: [conversation('c1', { messages: [streaming] })] });
    setStreamingMessageId('c1', 'm1');
    const box = renderInput();
    fireEvent.input(box, { target: { value: '排队的话' } });
    press(box, 'Enter');
    await waitFor(() => expect(rows()).toEqual([['#1', '排队的话']]));
    expect(box.value).toBe('');
    expect(sent).toEqual([]);
  });
});

describe('waiting attachments', () => {
  it('show each name and remove one by its button', () => {
    useUIStore.setState({
      attachments: [
        { type: 'image', name: 'a.png', mimeType: 'image/png', data: '', size: 1 },
        { type: 'file', name: 'b.pdf', mimeType: 'application/pdf', data: '', size: 2 },
      ],
    });
    renderInput();
    const names = () => Array.from(document.querySelectorAll('.chat-attachment-name')).map((n) => n.textContent);
    expect(names()).toEqual(['a.png', 'b.pdf']);
    fireEvent.click(document.querySelectorAll('.chat-attachment-remove')[0]!);
    expect(names()).toEqual(['b.pdf']);
  });
});

describe('upload progress', () => {
  it.each([
    [{ name: 'big.zip', percent: 42, index: 1, total: 1 }, '正在上传「big.zip」', '42%'],
    [{ name: 'b.mp4', percent: 7, index: 2, total: 3 }, '正在上传「b.mp4」（2/3）', '7%'],
  ])('shows %o', (progress, line, percent) => {
    useSendStore.setState({ uploading: true, uploadProgress: progress });
    renderInput();
    expect(document.querySelector('.chat-upload-name')!.textContent).toBe(line);
    expect(document.querySelector('.chat-upload-percent')!.textContent).toBe(percent);
    expect((document.querySelector('.chat-upload-fill') as HTMLElement).style.getPropertyValue('--progress')).toBe(percent);
  });

  it('is absent while no upload runs', () => {
    useSendStore.setState({ uploading: false, uploadProgress: { name: 'x', percent: 1, index: 1, total: 1 } });
    renderInput();
    expect(document.querySelector('.chat-upload')).toBeNull();
  });
});

describe('compaction control', () => {
  it.each([
    [{ suggestCompact: true, contextTokens: 123_456 }, '⚡ 压缩上下文（约 123K tokens）', '当前上下文约 123K tokens，压缩后可释放窗口空间'],
    [{ suggestCompact: true, contextTokens: 1_500 }, '⚡ 压缩上下文（约 2K tokens）', '当前上下文约 2K tokens，压缩后可释放窗口空间'],
    [{ suggestCompact: true, contextTokens: 1_499 }, '⚡ 压缩上下文（约 1K tokens）', '当前上下文约 1K tokens，压缩后可释放窗口空间'],
    [{ suggestCompact: true, contextTokens: null }, '⚡ 压缩上下文（约 0K tokens）', '当前上下文约 0K tokens，压缩后可释放窗口空间'],
  ])('%o reads %s', (fields, label, title) => {
    useChatStore.setState({ conversations: [conversation('c1', fields)] });
    renderInput();
    const button = screen.getByRole('button', { name: label });
    expect(button.title).toBe(title);
    fireEvent.click(button);
    expect(sent).toEqual([{ message: { type: 'compact_context' }, id: 'c1' }]);
  });

  it('shows the running compaction as a label', () => {
    useChatStore.setState({ conversations: [conversation('c1', { suggestCompact: true, compacting: true, contextTokens: 5000 })] });
    renderInput();
    expect(document.querySelector('.chat-compact')!.textContent).toBe('上下文压缩中…');
    expect(document.querySelector('.chat-compact button')).toBeNull();
  });

  it('is absent when not suggested', () => {
    useChatStore.setState({ conversations: [conversation('c1', { contextTokens: 900_000 })] });
    renderInput();
    expect(document.querySelector('.chat-compact')).toBeNull();
  });
});

describe('text box height', () => {
  it('follows the content between 32 and 160 px', () => {
    const box = renderInput();
    const heights: string[] = [];
    for (const content of [10, 90, 400]) {
      Object.defineProperty(box, 'scrollHeight', { configurable: true, value: content });
      act(() => useUIStore.getState().setInputText(`x${content}`));
      heights.push(box.style.height);
    }
    expect(heights).toEqual(['32px', '90px', '160px']);
  });
});

/** A clipboard as a paste event carries it. */
function clipboard({ files = [], items = [], text = '' }: { files?: File[]; items?: File[]; text?: string }) {
  return {
    files,
    items: items.map((f) => ({ kind: 'file', getAsFile: () => f })),
    getData: (type: string) => (type === 'text/plain' ? text : ''),
  };
}

const attachmentNames = () => useUIStore.getState().attachments.map((a) => a.name);

describe('paste', () => {
  it('adds named and unnamed files with the pasted names and types', async () => {
    vi.spyOn(Date, 'now').mockReturnValue(1700000000000);
    const box = renderInput();
    const notPrevented = fireEvent.paste(box, {
      clipboardData: clipboard({
        files: [
          new File(['a'], 'named.pdf', { type: 'application/pdf' }),
          new File(['b'], '', { type: 'image/jpeg' }),
          new File(['c'], '', { type: 'image/png' }),
          new File(['d'], '', { type: '' }),
        ],
      }),
    });
    expect(notPrevented).toBe(false);
    await waitFor(() => expect(attachmentNames()).toHaveLength(4));
    expect(useUIStore.getState().attachments.map((a) => [a.name, a.type, a.mimeType, a.data])).toEqual(
      expect.arrayContaining([
        ['named.pdf', 'file', 'application/pdf', 'YQ=='],
        ['粘贴图片-1700000000000.jpg', 'image', 'image/jpeg', 'Yg=='],
        ['粘贴图片-1700000000000.png', 'image', 'image/png', 'Yw=='],
        ['粘贴文件-1700000000000', 'file', 'application/octet-stream', 'ZA=='],
      ]),
    );
  });

  it('takes items of the kind file when the clipboard lists no files', async () => {
    vi.spyOn(Date, 'now').mockReturnValue(42);
    const box = renderInput();
    fireEvent.paste(box, { clipboardData: clipboard({ items: [new File(['z'], '', { type: '' })] }) });
    await waitFor(() => expect(attachmentNames()).toEqual(['粘贴文件-42']));
    expect(useUIStore.getState().attachments[0]!.mimeType).toBe('application/octet-stream');
  });

  it('refuses a file over 200 MiB and still adds the others', async () => {
    const error = vi.spyOn(toast, 'error');
    const huge = new File(['x'], 'huge.mov', { type: 'video/quicktime' });
    Object.defineProperty(huge, 'size', { value: 250 * 1024 * 1024 });
    const box = renderInput();
    fireEvent.paste(box, { clipboardData: clipboard({ files: [huge, new File(['ok'], 'ok.txt', { type: 'text/plain' })] }) });
    await waitFor(() => expect(attachmentNames()).toEqual(['ok.txt']));
    expect(error).toHaveBeenCalledWith('「huge.mov」过大（250.0MB），聊天上传最大支持 200.0MB');
  });

  it('holds a file over 16 MiB as itself instead of Base64', async () => {
    const big = new File([new Uint8Array(16 * 1024 * 1024 + 1)], 'big.bin', { type: 'application/octet-stream' });
    const box = renderInput();
    fireEvent.paste(box, { clipboardData: clipboard({ files: [big] }) });
    await waitFor(() => expect(attachmentNames()).toEqual(['big.bin']));
    const [a] = useUIStore.getState().attachments;
    expect(a!.data).toBe('');
    expect(a!.file).toBe(big);
  });

  it('leaves text, even a path, to the browser outside the shell', () => {
    const box = renderInput();
    for (const text of ['普通文字', '/home/u/a.txt', 'C:\\a.txt']) {
      expect(fireEvent.paste(box, { clipboardData: clipboard({ text }) }), text).toBe(true);
    }
  });
});

describe('paste in the desktop shell', () => {
  beforeEach(() => {
    shell = installFakeShell({ files: { '/home/u/a.txt': 'hello' } });
  });

  const clipboardCalls = () => shell!.calls.filter((c) => c.cmd === 'read_clipboard_files').length;

  it.each([
    ['ordinary text', '你好 world', true, 0, '前文'],
    ['a file address', 'file:///home/u/x.txt', false, 1, '前文file:///home/u/x.txt'],
    ['an absolute path', '/home/u/x.txt', false, 1, '前文/home/u/x.txt'],
    ['a Windows path', 'C:\\Users\\me\\a.txt', false, 1, '前文C:\\Users\\me\\a.txt'],
    ['a drive path with a slash', 'D:/data/a.txt', false, 1, '前文D:/data/a.txt'],
    ['a blank text', '   ', false, 1, '前文'],
    ['not quite a drive path', 'C:a.txt', true, 0, '前文'],
  ])('%s', async (_label, text, defaultRuns, calls, input) => {
    const box = renderInput();
    fireEvent.input(box, { target: { value: '前文' } });
    expect(fireEvent.paste(box, { clipboardData: clipboard({ text }) })).toBe(defaultRuns);
    await waitFor(() => expect(clipboardCalls()).toBe(calls));
    await waitFor(() => expect(box.value).toBe(input));
    expect(attachmentNames()).toEqual([]);
  });

  it("adds the files the shell answers, one after the other, and reports each that fails", async () => {
    const error = vi.spyOn(toast, 'error');
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    shell!.clipboardFiles = ['/home/u/a.txt', '/home/u/missing.txt'];
    const box = renderInput();
    fireEvent.input(box, { target: { value: '前文' } });
    fireEvent.paste(box, { clipboardData: clipboard({ text: '/home/u/a.txt' }) });
    await waitFor(() => expect(error).toHaveBeenCalledTimes(1));
    expect(useUIStore.getState().attachments).toEqual([{ type: 'file', name: 'a.txt', mimeType: 'text/plain', data: 'aGVsbG8=', size: 5 }]);
    expect(error.mock.calls[0]![0]).toBe('missing.txt：文件不存在或已被移动');
    expect(log.mock.calls[0]![0]).toBe('[Chat] 剪贴板文件读取失败:');
    expect(box.value).toBe('前文');
    const stats = shell!.calls.filter((c) => c.cmd === 'plugin:fs|stat').map((c) => c.args.path);
    expect(stats).toEqual(['/home/u/a.txt', '/home/u/missing.txt']);
  });

  it.each([
    ['alone', [], []],
    ['beside a file it can name', ['/home/u/a.txt'], ['a.txt']],
  ])('tells of a copied file whose name is not UTF-8, %s, and pastes no text', async (_label, paths, attached) => {
    const error = vi.spyOn(toast, 'error');
    shell!.clipboardFiles = paths;
    shell!.clipboardNotUtf8 = ['caf\uFFFD.txt', '\uFFFD\uFFFD.doc'];
    const box = renderInput();
    fireEvent.input(box, { target: { value: '前文' } });
    fireEvent.paste(box, { clipboardData: clipboard({ text: 'file:///tmp/caf%E9.txt' }) });
    await waitFor(() => expect(error).toHaveBeenCalledTimes(2));
    expect(error.mock.calls.map((c) => c[0])).toEqual([
      'caf\uFFFD.txt：文件名含有无法识别的字符，无法添加为附件',
      '\uFFFD\uFFFD.doc：文件名含有无法识别的字符，无法添加为附件',
    ]);
    await waitFor(() => expect(attachmentNames()).toEqual(attached));
    expect(box.value).toBe('前文');
  });

  it('appends the text when the shell cannot answer', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    shell!.failNext('read_clipboard_files', 'clipboard busy');
    const box = renderInput();
    fireEvent.paste(box, { clipboardData: clipboard({ text: '/tmp/report.pdf' }) });
    await waitFor(() => expect(box.value).toBe('/tmp/report.pdf'));
    expect(log).toHaveBeenCalledWith('[Chat] 剪贴板读取失败:', 'clipboard busy');
  });
});

describe('file picker', () => {
  it('offers the listed types, takes several files and reports a failing one', async () => {
    const error = vi.spyOn(toast, 'error');
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    renderInput();
    const picker = document.querySelector('input[type=file]') as HTMLInputElement;
    const click = vi.spyOn(picker, 'click');
    fireEvent.click(screen.getByTitle('文件'));
    expect(click).toHaveBeenCalled();
    expect(picker.multiple).toBe(true);
    expect(picker.accept).toBe('.pdf,.doc,.docx,.txt,.csv,.xlsx,.ppt,.pptx,.pptm,.ppsx,.md,.png,.jpg,.jpeg,.gif,.webp,.bmp,.tiff');

    const broken = new File(['x'], 'broken.txt');
    vi.spyOn(broken, 'arrayBuffer').mockRejectedValue(new Error('读不到'));
    const silent = new File(['y'], 'silent.txt');
    vi.spyOn(silent, 'arrayBuffer').mockRejectedValue({});
    fireEvent.change(picker, { target: { files: [new File(['p'], 'photo.png', { type: 'image/png' }), broken, silent] } });
    await waitFor(() => expect(error).toHaveBeenCalledTimes(2));
    expect(attachmentNames()).toEqual(['photo.png']);
    expect(useUIStore.getState().attachments[0]!.type).toBe('image');
    expect(error.mock.calls.map((c) => c[0])).toEqual(['读不到', '文件读取失败']);
    expect(log.mock.calls.map((c) => c[0])).toEqual(['[Chat] picker file read failed:', '[Chat] picker file read failed:']);
  });
});

import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useChatStore, type Attachment, type DeliveredFile, type Message } from '../../conversation';
import { API_BASE_URL } from '../../core/config';
import { ConfirmDialogHost } from '../../core/notices/ConfirmDialogHost';
import { subscribeToasts, type Toast } from '../../core/notices/toast';
import { useAuthStore } from '../../core/session/authStore';
import { useUIStore } from '../../core/ui/uiStore';
import type { FileCardProps } from '../../preview';
import { MemoMessageItem, MessageItem } from './MessageItem';

// Counts renders of the agent's text, one count per content, to see which items re-rendered.
const markdownRenders = vi.hoisted(() => new Map<string, number>());
vi.mock('../../markdown', () => ({
  MarkdownContent: ({ content, streaming }: { content: string; streaming?: boolean }) => {
    markdownRenders.set(content, (markdownRenders.get(content) ?? 0) + 1);
    return <div className="test-markdown" data-streaming={String(Boolean(streaming))}>{content}</div>;
  },
  LongRunText: ({ text }: { text: string }) => <>{text}</>,
}));

// The preview views are drawn by their own area; here they show what they were given.
const cards = vi.hoisted(() => [] as FileCardProps[]);
vi.mock('../../preview', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../preview')>()),
  FileCard: (props: FileCardProps) => {
    cards.push(props);
    return (
      <div
        className="test-file-card"
        data-name={props.filename}
        data-size={props.fileSize ?? ''}
        onContextMenu={(event) => {
          if (props.mimeType.startsWith('image/')) props.onImageContextMenu?.(event, props.data || props.url || '');
          else props.onMediaContextMenu?.(event, { name: props.filename, mime: props.mimeType, data: props.data ?? '', url: props.url });
        }}
      />
    );
  },
  FilePreviewModal: (props: { filename: string; mimeType: string; previewBlob?: Blob | null; onClose: () => void }) => (
    <div role="dialog" className="test-file-preview" data-name={props.filename} data-type={props.mimeType} data-size={props.previewBlob?.size}>
      <button type="button" onClick={props.onClose}>关闭预览</button>
    </div>
  ),
  MediaPreviewModal: (props: { filename: string; mimeType: string; src: string }) => (
    <div role="dialog" className="test-media-preview" data-name={props.filename} data-type={props.mimeType} data-src={props.src} />
  ),
}));

function message(fields: Partial<Message> = {}): Message {
  return {
    id: 'm1',
    conversationId: 'c1',
    role: 'assistant',
    content: '',
    contentType: 'text',
    status: 'delivered',
    timestamp: Date.now(),
    ...fields,
  };
}

function attachment(name: string, fields: Partial<Attachment> = {}): Attachment {
  return { type: 'file', name, mimeType: 'application/octet-stream', data: '', size: 10, ...fields };
}

function delivered(filename: string, mimeType: string, data = 'AAAA'): DeliveredFile {
  return { filename, mimeType, data, timestamp: 0 };
}

// Notices shown since the test began (those of earlier tests may still be on screen).
let toasts: Toast[] = [];
let stopToasts = () => {};

beforeEach(() => {
  markdownRenders.clear();
  cards.length = 0;
  toasts = [];
  let before = -1;
  stopToasts = subscribeToasts((list) => {
    if (before < 0) before = Math.max(0, ...list.map((t) => t.id));
    for (const t of list) if (t.id > before && !toasts.some((seen) => seen.id === t.id)) toasts.push(t);
  });
});

afterEach(() => {
  cleanup();
  stopToasts();
  useAuthStore.getState().logout();
  useChatStore.setState({ conversations: [] });
  useUIStore.setState({ memberCenterOpen: false });
});

const headerState = () => document.querySelector('.msg-state')?.textContent ?? '';

describe('MessageItem states', () => {
  it.each<[string, Partial<Message>, { state: string; placeholder: boolean; process: boolean; bubble: boolean; cursor: boolean }]>([
    ['streaming with nothing yet', { isStreaming: true }, { state: '思考中', placeholder: true, process: false, bubble: false, cursor: false }],
    ['thinking arrived', { isStreaming: true, thinking: '想想' }, { state: '思考中', placeholder: true, process: true, bubble: false, cursor: false }],
    ['blank thinking is no thinking', { isStreaming: true, thinking: '  ' }, { state: '思考中', placeholder: true, process: false, bubble: false, cursor: false }],
    ['blank text, ideographic spaces too, is no text', { isStreaming: true, content: '\n \u3000\t\n' }, { state: '思考中', placeholder: true, process: false, bubble: false, cursor: false }],
    ['an event arrived', { isStreaming: true, events: [{ type: 'tool_call', content: '执行命令' }] }, { state: '生成中', placeholder: false, process: true, bubble: false, cursor: false }],
    ['text arrived', { isStreaming: true, thinking: '想想', content: '答案' }, { state: '生成中', placeholder: false, process: true, bubble: true, cursor: true }],
    ['finished', { isStreaming: false, thinking: '想想', events: [{ type: 'tool_call', content: 'x' }], content: '答案' }, { state: '', placeholder: false, process: false, bubble: true, cursor: false }],
    ['a streaming delivered file ends the placeholder but draws no cursor', { isStreaming: true, files: [delivered('a.pdf', 'application/pdf')] }, { state: '生成中', placeholder: false, process: false, bubble: true, cursor: false }],
  ])('%s', (_, fields, expected) => {
    render(<MessageItem msg={message(fields)} sendUserAnswer={() => {}} />);
    expect({
      state: headerState(),
      placeholder: screen.queryByText('正在思考') !== null,
      process: document.querySelector('.process-section') !== null,
      bubble: document.querySelector('.msg-bubble.msg-ai') !== null,
      cursor: document.querySelector('.msg-cursor') !== null,
    }).toEqual(expected);
  });

  it('passes the running tool to the process block and streams the markdown', () => {
    render(
      <MessageItem
        msg={message({ isStreaming: true, content: '部分', events: [{ type: 'tool_call', content: '执行命令' }], toolRunningName: 'bash', toolElapsedSec: 75, toolLimitSec: 600 })}
        sendUserAnswer={() => {}}
      />,
    );
    expect(document.querySelector('.process-header')).toHaveTextContent('长时间执行中· bash 已运行 1 分 15 秒（超时上限 10 分钟）· 1 步');
    expect(document.querySelector('.test-markdown')).toHaveAttribute('data-streaming', 'true');
  });

  it('draws the user text plain (no markdown), on the right, with the user bubble mark', () => {
    render(<MessageItem msg={message({ role: 'user', content: '**不是粗体**\n第二行' })} sendUserAnswer={() => {}} />);
    expect(document.querySelector('.msg-bubble.msg-user .msg-plain')!.textContent).toBe('**不是粗体**\n第二行');
    expect(markdownRenders.size).toBe(0);
    expect(document.querySelector('.msg-row')).toHaveAttribute('data-role', 'user');
  });

  it('a user message with attachments only draws a bubble holding them', () => {
    render(<MessageItem msg={message({ role: 'user', attachments: [attachment('报告.pdf'), attachment('数据.xlsx')] })} sendUserAnswer={() => {}} />);
    const bubble = document.querySelector('.msg-bubble.msg-user')!;
    expect(bubble.querySelector('.msg-plain')).toBeNull();
    expect([...bubble.querySelectorAll('.test-file-card')].map((card) => card.getAttribute('data-name'))).toEqual(['报告.pdf', '数据.xlsx']);
  });

  it('lays out delivered images and videos in the grid and other files below, with sizes from the data', () => {
    render(
      <MessageItem
        msg={message({
          content: '给你',
          files: [
            delivered('report.pdf', 'application/pdf', 'A'.repeat(10)),
            delivered('a.png', 'image/png'),
            delivered('clip.mp4', 'video/mp4', ''),
            delivered('b.jpg', 'image/jpeg'),
          ],
        })}
        sendUserAnswer={() => {}}
      />,
    );
    const names = (selector: string) => [...document.querySelectorAll(`${selector} .test-file-card`)].map((card) => card.getAttribute('data-name'));
    expect(names('.msg-files-grid')).toEqual(['a.png', 'clip.mp4', 'b.jpg']);
    expect(names('.msg-files-list')).toEqual(['report.pdf']);
    const sizes = Object.fromEntries(cards.map((card) => [card.filename, card.fileSize]));
    expect(sizes).toEqual({ 'report.pdf': 7, 'a.png': 3, 'clip.mp4': undefined, 'b.jpg': 3 });
  });

  it('uses the file’s own time, else the message’s', () => {
    render(<MessageItem msg={message({ timestamp: 1234, files: [{ ...delivered('a.pdf', 'application/pdf'), timestamp: 99 }, delivered('b.pdf', 'application/pdf')] })} sendUserAnswer={() => {}} />);
    expect(cards.map((card) => card.timestamp)).toEqual([99, 1234]);
  });

  it.each<[string, { name?: string; avatar?: string } | null, { src: string | null; letter: string | null; name: string }]>([
    ['an avatar path on the service', { name: '张三', avatar: '/avatars/z.png' }, { src: `${API_BASE_URL}/avatars/z.png`, letter: null, name: '张三' }],
    ['no avatar: the first character of the name', { name: '张三' }, { src: null, letter: '张', name: '张三' }],
    ['no name', { name: '' }, { src: null, letter: '我', name: '我' }],
    ['signed out', null, { src: null, letter: '我', name: '我' }],
  ])('the user avatar with %s', (_, user, expected) => {
    if (user) useAuthStore.getState().setLogin('tok', { id: 'u', ...user } as never, []);
    render(<MessageItem msg={message({ role: 'user', content: 'hi' })} sendUserAnswer={() => {}} />);
    const avatar = document.querySelector('.msg-avatar')!;
    expect({
      src: avatar.getAttribute('src'),
      letter: avatar.tagName === 'SPAN' ? avatar.textContent : null,
      name: document.querySelector('.msg-name')!.textContent,
    }).toEqual(expected);
  });

  it('shows the agent with its logo and name', () => {
    render(<MessageItem msg={message({ content: 'x' })} sendUserAnswer={() => {}} />);
    expect(screen.getByAltText('岚序小助')).toHaveAttribute('src', '/logo.png');
    expect(document.querySelector('.msg-name')!.textContent).toBe('岚序小助');
  });

  it('shows the question card while waiting and answers through sendUserAnswer, then the notes', async () => {
    const answer = vi.fn();
    const { rerender } = render(
      <MessageItem msg={message({ isStreaming: true, content: '请选', waitingForUser: true, pendingQuestion: '继续吗？', pendingOptions: ['继续', '停止'], pendingAskTimeoutSec: 90 })} sendUserAnswer={answer} />,
    );
    expect(screen.getByText('继续吗？')).toBeInTheDocument();
    expect(screen.getByText('2 分钟未选择将自动采用推荐项并继续；也可以直接在下方输入框继续对话')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: '停止' }));
    expect(answer).toHaveBeenCalledWith('停止');
    rerender(<MessageItem msg={message({ content: '请选', autoSelectedAnswer: '继续' })} sendUserAnswer={answer} />);
    expect(document.querySelector('.ask-card')).toBeNull();
    expect(screen.getByText('未及时选择，已自动采用推荐项：继续')).toBeInTheDocument();
    rerender(<MessageItem msg={message({ content: '请选', askExpired: true })} sendUserAnswer={answer} />);
    expect(screen.getByText('该选择已过期，请直接在下方输入框输入你的要求')).toBeInTheDocument();
  });

  it('draws only the recharge card for a recharge message, without a menu; 去充值 opens the member center', async () => {
    render(<MessageItem msg={message({ card: 'recharge', content: '不应显示' })} sendUserAnswer={() => {}} />);
    expect(screen.getByText('积分已用尽')).toBeInTheDocument();
    expect(screen.getByText('您的积分余额已用完，无法继续使用智能体对话。前往会员中心充值后即可恢复使用。')).toBeInTheDocument();
    expect(screen.queryByText('不应显示')).toBeNull();
    expect(document.querySelector('.msg-bubble')).toBeNull();
    expect(document.querySelector('.msg-name')!.textContent).toBe('岚序小助');
    fireEvent.contextMenu(screen.getByText('积分已用尽'));
    expect(screen.queryByRole('menu')).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: '去充值' }));
    expect(useUIStore.getState().memberCenterOpen).toBe(true);
  });
});

const entries = () => screen.queryAllByRole('menuitem').map((item) => item.textContent);

describe('MessageItem menu', () => {
  it.each<[string, Partial<Message>, string, string[]]>([
    ['the text of a finished reply', { content: '答' }, '.msg-bubble', ['复制', '删除']],
    ['the text of a reply still streaming: no 删除 until it ends', { content: '答', isStreaming: true }, '.msg-bubble', ['复制']],
    ['a user message', { role: 'user', content: '问' }, '.msg-bubble', ['复制', '删除']],
    ['a delivered image', { files: [delivered('a.png', 'image/png')] }, '.test-file-card', ['预览', '复制', '下载', '分享…']],
    ['a delivered video', { files: [delivered('v.mp4', 'video/mp4')] }, '.test-file-card', ['预览', '下载', '分享…']],
    ['a delivered audio file', { files: [delivered('s.mp3', 'audio/mpeg')] }, '.test-file-card', ['预览', '下载', '分享…']],
    ['a delivered PDF', { files: [delivered('r.pdf', 'application/pdf')] }, '.test-file-card', ['预览', '下载', '分享…']],
    ['a RAR archive has no preview', { files: [delivered('a.RAR', 'application/x-rar')] }, '.test-file-card', ['下载', '分享…']],
    ['a tar.gz archive has no preview', { files: [delivered('a.tar.gz', 'application/gzip')] }, '.test-file-card', ['下载', '分享…']],
    ['a ZIP archive has one', { files: [delivered('a.zip', 'application/zip')] }, '.test-file-card', ['预览', '下载', '分享…']],
  ])('%s', (_, fields, target, expected) => {
    render(<MessageItem msg={message(fields)} sendUserAnswer={() => {}} />);
    fireEvent.contextMenu(document.querySelector(target)!, { clientX: 40, clientY: 50 });
    expect(entries()).toEqual(expected);
    const menu = screen.getByRole('menu');
    expect([menu.style.left, menu.style.top]).toEqual(['40px', '50px']);
  });

  it('a right-click on the menu shows no browser menu; a later click anywhere closes it, the opening one does not', async () => {
    render(<MessageItem msg={message({ content: '答' })} sendUserAnswer={() => {}} />);
    const bubble = document.querySelector('.msg-bubble')!;
    expect(fireEvent.contextMenu(bubble)).toBe(false);
    // Still open after the events of the opening click have run.
    fireEvent.click(bubble);
    expect(screen.getByRole('menu')).toBeInTheDocument();
    expect(fireEvent.contextMenu(screen.getByRole('menu'))).toBe(false);
    await waitFor(() => {
      fireEvent.click(document.body);
      expect(screen.queryByRole('menu')).toBeNull();
    });
  });

  it('closes when the window loses the focus', async () => {
    render(<MessageItem msg={message({ content: '答' })} sendUserAnswer={() => {}} />);
    fireEvent.contextMenu(document.querySelector('.msg-bubble')!);
    await waitFor(() => {
      fireEvent.blur(window);
      expect(screen.queryByRole('menu')).toBeNull();
    });
  });
});

describe('MessageItem copy', () => {
  const original = Object.getOwnPropertyDescriptor(navigator, 'clipboard');
  const writeText = vi.fn();
  beforeEach(() => {
    writeText.mockReset().mockResolvedValue(undefined);
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
  });
  afterEach(() => {
    if (original) Object.defineProperty(navigator, 'clipboard', original);
    else delete (navigator as { clipboard?: unknown }).clipboard;
  });

  const copyFromMenu = async (target: Element) => {
    fireEvent.contextMenu(target);
    await userEvent.click(screen.getByRole('menuitem', { name: '复制' }));
  };

  it.each<[string, Partial<Message>, string]>([
    ['the text, then the attachment names, then the delivered file names', { content: '结果如下', attachments: [attachment('a.txt'), attachment('b.txt')], files: [delivered('c.pdf', 'application/pdf')] }, '结果如下\na.txt\nb.txt\nc.pdf'],
    ['attachment names only when there is no text', { role: 'user', content: '  ', attachments: [attachment('甲.pdf'), attachment('乙.pdf')] }, '甲.pdf\n乙.pdf'],
  ])('copies %s without a selection, and says so', async (_, fields, text) => {
    render(<MessageItem msg={message(fields)} sendUserAnswer={() => {}} />);
    await copyFromMenu(document.querySelector('.msg-bubble')!);
    expect(writeText).toHaveBeenCalledWith(text);
    await waitFor(() => expect(toasts.map((t) => [t.type, t.message])).toContainEqual(['success', '已复制']));
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('copies the selected text, trimmed, and clears the selection', async () => {
    render(<MessageItem msg={message({ role: 'user', content: '第一句。第二句。' })} sendUserAnswer={() => {}} />);
    const text = document.querySelector('.msg-plain')!.firstChild!;
    const range = document.createRange();
    range.setStart(text, 0);
    range.setEnd(text, 4);
    window.getSelection()!.removeAllRanges();
    window.getSelection()!.addRange(range);
    fireEvent.contextMenu(document.querySelector('.msg-bubble')!);
    expect(window.getSelection()!.toString()).toBe('');
    await userEvent.click(screen.getByRole('menuitem', { name: '复制' }));
    expect(writeText).toHaveBeenCalledWith('第一句。');
  });

  it('reports a refused clipboard write as a failure, not a success', async () => {
    writeText.mockRejectedValue(new DOMException('denied', 'NotAllowedError'));
    render(<MessageItem msg={message({ content: '答' })} sendUserAnswer={() => {}} />);
    await copyFromMenu(document.querySelector('.msg-bubble')!);
    await waitFor(() => expect(toasts.map((t) => [t.type, t.message])).toContainEqual(['error', '复制失败']));
    expect(toasts.some((t) => t.message === '已复制')).toBe(false);
  });
});

describe('MessageItem delete', () => {
  const msg = message({ id: 'msg-7', content: '要删的' });
  const other = message({ id: 'msg-8', content: '留着的' });
  let fetchSpy: ReturnType<typeof vi.spyOn>;

  beforeEach(() => {
    useAuthStore.getState().setLogin('tok', { id: 'u', name: '甲' }, []);
    useChatStore.setState({
      conversations: [{ id: 'c1', title: 't', createdAt: 0, updatedAt: 0, messages: [msg, other], todos: null, subtasks: null }],
    });
    fetchSpy = vi.spyOn(globalThis, 'fetch');
  });

  function Item() {
    const current = useChatStore((s) => s.conversations[0]?.messages.find((m) => m.id === 'msg-7'));
    const [answer] = useState(() => () => {});
    return current ? <MessageItem msg={current} sendUserAnswer={answer} /> : <p>已删除</p>;
  }

  const askToDelete = async () => {
    render(
      <>
        <Item />
        <ConfirmDialogHost />
      </>,
    );
    fireEvent.contextMenu(document.querySelector('.msg-bubble')!);
    await userEvent.click(screen.getByRole('menuitem', { name: '删除' }));
    expect(await screen.findByText('确定删除这条消息吗？此操作不可恢复。')).toBeInTheDocument();
    expect(screen.getByText('删除消息')).toBeInTheDocument();
  };

  const ids = () => useChatStore.getState().conversations[0].messages.map((m) => m.id);

  it('changes nothing when the question is cancelled', async () => {
    await askToDelete();
    await userEvent.click(screen.getByRole('button', { name: '取消' }));
    expect(fetchSpy).not.toHaveBeenCalled();
    expect(ids()).toEqual(['msg-7', 'msg-8']);
  });

  it('removes the message after the service deleted it', async () => {
    fetchSpy.mockResolvedValue(Response.json({ ok: true }));
    await askToDelete();
    await userEvent.click(screen.getByRole('button', { name: '确认' }));
    expect(await screen.findByText('已删除')).toBeInTheDocument();
    expect(ids()).toEqual(['msg-8']);
    const [url, init] = fetchSpy.mock.calls[0] as [string, RequestInit];
    expect([init.method, url]).toEqual(['DELETE', `${API_BASE_URL}/api/messages/msg-7`]);
  });

  it.each<[string, () => Promise<Response>, string]>([
    ['a service error', async () => Response.json({ error: '服务繁忙' }, { status: 500 }), '删除失败：服务繁忙'],
    ['a broken connection', async () => Promise.reject(new TypeError('Failed to fetch')), '删除失败：网络连接失败，请检查网络后重试'],
  ])('keeps the message and says so after %s', async (_, reply, text) => {
    fetchSpy.mockImplementation(reply);
    await askToDelete();
    await userEvent.click(screen.getByRole('button', { name: '确认' }));
    await waitFor(() => expect(toasts.map((t) => [t.type, t.message])).toContainEqual(['error', text]));
    expect(ids()).toEqual(['msg-7', 'msg-8']);
    expect(screen.getByText('要删的')).toBeInTheDocument();
  });

  it('removes a message the service does not know (404): there is nothing left to delete there', async () => {
    fetchSpy.mockResolvedValue(Response.json({ error: '消息不存在' }, { status: 404 }));
    await askToDelete();
    await userEvent.click(screen.getByRole('button', { name: '确认' }));
    expect(await screen.findByText('已删除')).toBeInTheDocument();
    expect(ids()).toEqual(['msg-8']);
  });
});

describe('MemoMessageItem', () => {
  it('re-renders only the message that changed, and every one when the answer function changes', () => {
    const older = message({ id: 'a', content: '旧的回复' });
    let streaming = message({ id: 'b', content: '流式 1', isStreaming: true });
    let update: (list: Message[], answer?: (text: string) => void) => void = () => {};
    function List() {
      const [state, setState] = useState<{ list: Message[]; answer: (text: string) => void }>({ list: [older, streaming], answer: () => {} });
      update = (list, answer = state.answer) => setState({ list, answer });
      return (
        <>
          {state.list.map((m) => (
            <MemoMessageItem key={m.id} msg={m} sendUserAnswer={state.answer} />
          ))}
        </>
      );
    }
    render(<List />);
    for (let n = 2; n <= 4; n++) {
      streaming = { ...streaming, content: `流式 ${n}` };
      act(() => update([older, streaming]));
    }
    expect(markdownRenders.get('旧的回复')).toBe(1);
    expect([2, 3, 4].map((n) => markdownRenders.get(`流式 ${n}`))).toEqual([1, 1, 1]);
    // An equal but new message object is a change.
    act(() => update([{ ...older }, streaming]));
    expect(markdownRenders.get('旧的回复')).toBe(2);
    act(() => update([older, streaming], () => {}));
    expect([markdownRenders.get('旧的回复'), markdownRenders.get('流式 4')]).toEqual([3, 2]);
  });
});

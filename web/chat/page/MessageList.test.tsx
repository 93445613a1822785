import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createRef, useRef } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useChatStore, type Message } from '../../conversation';
import { conversation, message, resetChatState } from '../test/chatTestKit';
import { MessageList, type ScrollControl } from './MessageList';

// jsdom lays nothing out: the list's geometry is set by hand, and resize observations and frames
// are delivered when the test says so.
let height = 1000;
const CLIENT = 400;
let observers: (() => void)[] = [];
let frames: FrameRequestCallback[] = [];

function flushFrames() {
  const run = frames;
  frames = [];
  act(() => run.forEach((f) => f(0)));
}

function List({ messages, control, conversationId = 'c1' }: { messages: Message[]; control?: React.RefObject<ScrollControl | null>; conversationId?: string | null }) {
  const listRef = useRef<HTMLDivElement>(null);
  const fallback = useRef<ScrollControl>(null);
  return (
    <MessageList
      listRef={listRef}
      conversationId={conversationId}
      messages={messages}
      sendUserAnswer={() => {}}
      isDragging={false}
      control={control ?? fallback}
    />
  );
}

const list = () => document.querySelector('.chat-messages') as HTMLDivElement;
function scrollTo(top: number) {
  list().scrollTop = top;
  fireEvent.scroll(list());
}

const history = (n: number) => Array.from({ length: n }, (_, i) => message(`m${i}`, 'c1', { role: i % 2 ? 'assistant' : 'user' }));

beforeEach(() => {
  resetChatState();
  height = 1000;
  observers = [];
  frames = [];
  Object.defineProperty(HTMLElement.prototype, 'scrollHeight', { configurable: true, get: () => height });
  Object.defineProperty(HTMLElement.prototype, 'clientHeight', { configurable: true, get: () => CLIENT });
  vi.stubGlobal(
    'ResizeObserver',
    class {
      constructor(private readonly cb: () => void) {}
      observe() {
        observers.push(this.cb);
      }
      disconnect() {
        observers = observers.filter((o) => o !== this.cb);
      }
    },
  );
  vi.stubGlobal('requestAnimationFrame', (f: FrameRequestCallback) => frames.push(f));
  vi.stubGlobal('cancelAnimationFrame', (id: number) => {
    frames[id - 1] = () => {};
  });
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  delete (HTMLElement.prototype as { scrollHeight?: number }).scrollHeight;
  delete (HTMLElement.prototype as { clientHeight?: number }).clientHeight;
});

describe('the empty state', () => {
  it('shows the invitation while the conversation has no messages', () => {
    render(<List messages={[]} conversationId={null} />);
    expect(screen.getByText('开始一段新对话')).toBeInTheDocument();
    expect(screen.getByText('输入消息或拖入文件')).toBeInTheDocument();
  });
});

describe('following the end', () => {
  it('opens at the end, stays put while the user reads 80 px or more above it, and comes back for a sent message', () => {
    const messages = history(6);
    const { rerender } = render(<List messages={messages} />);
    expect(list().scrollTop).toBe(1000);
    // The observer's first report, which a browser sends as it starts watching.
    act(() => observers.forEach((o) => o()));
    flushFrames();
    expect(document.querySelectorAll('.chat-message-row')).toHaveLength(6);

    scrollTo(1000 - CLIENT - 80);
    height = 1200;
    const reply = [...messages, message('r', 'c1')];
    rerender(<List messages={reply} />);
    expect(list().scrollTop).toBe(520);
    // Growth of the streamed reply does not move the view either.
    height = 1400;
    act(() => observers.forEach((o) => o()));
    flushFrames();
    expect(list().scrollTop).toBe(520);

    rerender(<List messages={[...reply, message('u', 'c1', { role: 'user' })]} />);
    expect(list().scrollTop).toBe(1400);
  });

  it('within 80 px of the end keeps following growth, once per frame', () => {
    render(<List messages={history(4)} />);
    scrollTo(1000 - CLIENT - 79);
    height = 1300;
    act(() => {
      observers.forEach((o) => o());
      observers.forEach((o) => o());
    });
    expect(frames.filter(Boolean)).toHaveLength(2);
    flushFrames();
    expect(list().scrollTop).toBe(1300);
  });

  it('keeps following when content grows between its scroll to the end and that scroll\'s event', () => {
    render(<List messages={history(4)} />);
    // The observer's first report, which a browser sends as it starts watching.
    act(() => observers.forEach((o) => o()));
    flushFrames();
    expect(list().scrollTop).toBe(1000);
    // A piece of a long reply lands before the browser reports the scroll: the view, unmoved, is
    // now 600 px short of the end.
    height = 2000;
    fireEvent.scroll(list());
    act(() => observers.forEach((o) => o()));
    flushFrames();
    expect(list().scrollTop).toBe(2000);
  });

  it('leaves a user who scrolled up while pieces land where they are, even when they then scroll down a little', () => {
    render(<List messages={history(4)} />);
    height = 2000;
    act(() => observers.forEach((o) => o()));
    flushFrames();
    expect(list().scrollTop).toBe(2000);
    scrollTo(1200);
    for (const [grown, top] of [
      [2600, 1200],
      [3200, 1300],
    ]) {
      if (top !== list().scrollTop) scrollTo(top);
      height = grown;
      fireEvent.scroll(list());
      act(() => observers.forEach((o) => o()));
      flushFrames();
      expect(list().scrollTop).toBe(top);
    }
    // Back at the end it follows again.
    scrollTo(3200 - CLIENT);
    height = 3500;
    act(() => observers.forEach((o) => o()));
    flushFrames();
    expect(list().scrollTop).toBe(3500);
  });

  it('stops following on a wheel turned up, though its first steps are still near the end', () => {
    render(<List messages={history(4)} />);
    act(() => observers.forEach((o) => o()));
    flushFrames();
    fireEvent.wheel(list(), { deltaY: -100 });
    scrollTo(1000 - CLIENT - 20);
    height = 1300;
    act(() => observers.forEach((o) => o()));
    flushFrames();
    expect(list().scrollTop).toBe(580);
    // Scrolled back down to the end, it follows again.
    scrollTo(1300 - CLIENT);
    height = 1500;
    act(() => observers.forEach((o) => o()));
    flushFrames();
    expect(list().scrollTop).toBe(1500);
  });

  it('forgets a wheel turned up once a send asks to follow: a later small move up near the end keeps following', () => {
    const control = createRef<ScrollControl | null>() as React.RefObject<ScrollControl | null>;
    render(<List messages={history(4)} control={control} />);
    act(() => observers.forEach((o) => o()));
    flushFrames();
    fireEvent.wheel(list(), { deltaY: -100 });
    scrollTo(300);
    control.current!.followBottom();
    height = 1200;
    act(() => observers.forEach((o) => o()));
    flushFrames();
    expect(list().scrollTop).toBe(1200);
    fireEvent.scroll(list());
    // Rows redrawn a little shorter above move the view up a few pixels.
    scrollTo(1170);
    height = 1400;
    act(() => observers.forEach((o) => o()));
    flushFrames();
    expect(list().scrollTop).toBe(1400);
  });

  it('scrolls to the end on the next growth after the conversation changed, even when scrolled up', () => {
    const { rerender } = render(<List messages={history(4)} />);
    scrollTo(0);
    rerender(<List messages={[message('x', 'c2')]} conversationId="c2" />);
    height = 1600;
    act(() => observers.forEach((o) => o()));
    flushFrames();
    expect(list().scrollTop).toBe(1600);
  });

  it('follows again when the input is about to send', () => {
    const control = createRef<ScrollControl | null>() as React.RefObject<ScrollControl | null>;
    const { rerender } = render(<List messages={history(4)} control={control} />);
    scrollTo(0);
    control.current!.followBottom();
    height = 1100;
    rerender(<List messages={[...history(4), message('r', 'c1')]} control={control} />);
    expect(list().scrollTop).toBe(1100);
  });
});

describe('older pages', () => {
  it('loads once per approach to the top and keeps the message on screen in place', async () => {
    let settle: (value: boolean) => void = () => {};
    const loadOlderMessages = vi.fn(() => new Promise<boolean>((resolve) => (settle = resolve)));
    useChatStore.setState({ conversations: [conversation('c1', { hasMore: true })], currentConversationId: 'c1', loadOlderMessages });
    render(<List messages={history(4)} />);
    scrollTo(61);
    expect(loadOlderMessages).not.toHaveBeenCalled();
    scrollTo(30);
    scrollTo(10);
    expect(loadOlderMessages).toHaveBeenCalledTimes(1);
    expect(loadOlderMessages).toHaveBeenCalledWith('c1');
    height = 2500;
    await act(async () => settle(true));
    flushFrames();
    expect(list().scrollTop).toBe(1500);
    scrollTo(20);
    expect(loadOlderMessages).toHaveBeenCalledTimes(2);
    // Nothing came: the view is restored as well, and the next approach tries again.
    await act(async () => settle(false));
    flushFrames();
    expect(list().scrollTop).toBe(0);
  });

  it('fetches nothing for a conversation without older messages, or with none open', () => {
    const loadOlderMessages = vi.fn(async () => false);
    useChatStore.setState({ conversations: [conversation('c1', { hasMore: false })], currentConversationId: 'c1', loadOlderMessages });
    const { unmount } = render(<List messages={history(4)} />);
    scrollTo(0);
    unmount();
    render(<List messages={history(4)} conversationId={null} />);
    scrollTo(0);
    expect(loadOlderMessages).not.toHaveBeenCalled();
  });
});

describe('rows across the reload at the end of a turn', () => {
  const sent = [message('h', 'c1', { role: 'user', content: '旧问题' }), message('local-u', 'c1', { role: 'user', content: '问' })];

  it.each([
    ['keeps the reply row when the service returns the same text', '长回复', true],
    ['makes a new row for a reply the service returns changed', '长回复（已编辑）', false],
  ])('%s', (_name, stored, kept) => {
    const { rerender } = render(<List messages={[...sent, message('local-a', 'c1', { content: '长回复' })]} />);
    const before = document.querySelector('[data-message-id="local-a"]');
    rerender(<List messages={[sent[0], message('s-u', 'c1', { role: 'user', content: '问' }), message('s-a', 'c1', { content: stored })]} />);
    const after = document.querySelector('[data-message-id="s-a"]');
    expect(after).not.toBeNull();
    expect(after === before).toBe(kept);
    expect(document.querySelectorAll('.chat-message-row')).toHaveLength(3);
  });
});

// Escape against the real chat store and the engine's stop; only the socket's send is held.
import { cleanup, fireEvent, render, renderHook } from '@testing-library/react';
import { useState, type KeyboardEvent as ReactKeyboardEvent } from 'react';
import { flushSync } from 'react-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useUIStore } from '../../core/ui/uiStore';
import {
  agentSocket,
  clearActiveTurns,
  clearAllStreamingMessageIds,
  flushAgentDeltas,
  getStreamingMessageId,
  handleAgentMessage,
  isTurnActive,
  markTurnActive,
  setStreamingMessageId,
  useChatStore,
  type Conversation,
  type Message,
  type Todo,
} from '../../conversation';
import { ChatInput } from './ChatInput';
import { useStopKey } from './stopKey';

let sent: { message: unknown; id?: string }[];

function reply(fields: Partial<Message> = {}): Message {
  return { id: 'r1', conversationId: 'c1', role: 'assistant', content: '半句', contentType: 'text', status: 'pending', timestamp: 2, ...fields };
}

const question: Message = reply({
  id: 'q1',
  content: '请选择',
  waitingForUser: true,
  pendingQuestion: '选哪个？',
  pendingOptions: ['甲', '乙'],
  pendingAskTimeoutSec: 60,
});

function open(messages: Message[], todos: Todo[] | null = null, fields: Partial<Conversation> = {}) {
  const conversation: Conversation = { id: 'c1', title: 't', createdAt: 1, updatedAt: 1, messages, todos, subtasks: null, ...fields };
  useChatStore.setState({ conversations: [conversation], currentConversationId: 'c1' });
}

const current = () => useChatStore.getState().conversations[0]!;
const aborts = () => sent.filter((s) => (s.message as { type: string }).type === 'abort');

function escape(target: Element | Document = document.body, init: KeyboardEventInit = {}) {
  return fireEvent.keyDown(target, { key: 'Escape', ...init });
}

beforeEach(() => {
  sent = [];
  vi.spyOn(agentSocket, 'send').mockImplementation((message, id) => void sent.push({ message, id }));
  useUIStore.setState({ inputText: '', attachments: [], messageQueue: [] });
  document.body.innerHTML = '';
});

afterEach(() => {
  cleanup();
  clearAllStreamingMessageIds();
  clearActiveTurns();
  document.body.innerHTML = '';
});

describe('Escape stops', () => {
  it('a streaming reply: abort, the stop note after a blank line, no task list, no pointer, no running turn', () => {
    open([reply({ id: 'u1', role: 'user', content: '问' }), reply({ isStreaming: true, toolRunningName: 'bash', toolElapsedSec: 3, toolLimitSec: 60 })], [
      { content: '做事', status: 'in_progress' },
    ]);
    setStreamingMessageId('c1', 'r1');
    markTurnActive('c1', 'w');
    useUIStore.setState({ messageQueue: [{ id: 'q', conversationId: 'c1', text: '排队', attachments: [] }] });
    renderHook(() => useStopKey());

    expect(escape()).toBe(false);
    expect(aborts()).toEqual([{ message: { type: 'abort' }, id: 'c1' }]);
    const stopped = current().messages[1]!;
    expect(stopped.content).toBe('半句\n\n⏹ 已终止任务');
    expect(stopped.isStreaming).toBe(false);
    expect(stopped.status).toBe('delivered');
    expect(stopped.toolRunningName ?? '').toBe('');
    expect(stopped.toolElapsedSec ?? 0).toBe(0);
    expect(stopped.toolLimitSec ?? 0).toBe(0);
    expect(current().todos).toBeNull();
    expect(getStreamingMessageId('c1')).toBeNull();
    expect(isTurnActive('c1')).toBe(false);
    // The stop sends nothing that waited in the queue.
    expect(sent).toHaveLength(1);
    expect(useUIStore.getState().messageQueue).toHaveLength(1);
  });

  it('a streaming reply whose last pieces wait for the next frame: they are written before the stop note', () => {
    open([reply({ isStreaming: true })]);
    setStreamingMessageId('c1', 'r1');
    handleAgentMessage({ type: 'message_update', assistantMessageEvent: { type: 'text_delta', delta: '，还有' } }, 'c1');
    handleAgentMessage({ type: 'message_update', assistantMessageEvent: { type: 'text_delta', delta: '后半句' } }, 'c1');
    expect(current().messages[0]!.content).toBe('半句');
    renderHook(() => useStopKey());
    escape();
    expect(current().messages[0]!.content).toBe('半句，还有后半句\n\n⏹ 已终止任务');
    // The frame that would have written them comes and finds nothing left.
    flushAgentDeltas();
    expect(current().messages[0]!.content).toBe('半句，还有后半句\n\n⏹ 已终止任务');
  });

  it('a streaming reply that the pointer does not name', () => {
    open([reply({ isStreaming: true })]);
    renderHook(() => useStopKey());
    escape();
    expect(aborts()).toHaveLength(1);
    expect(current().messages[0]).toMatchObject({ isStreaming: false, content: '半句\n\n⏹ 已终止任务' });
  });

  it('a question waiting for the answer, with its question fields removed', () => {
    open([question]);
    renderHook(() => useStopKey());
    escape();
    expect(aborts()).toHaveLength(1);
    const stopped = current().messages[0]!;
    expect(stopped.content).toBe('请选择\n\n⏹ 已终止任务');
    expect(stopped.waitingForUser ?? false).toBe(false);
    expect(stopped.pendingQuestion).toBeUndefined();
    expect(stopped.pendingOptions).toBeUndefined();
    expect(stopped.pendingAskTimeoutSec).toBeUndefined();
  });

  it.each<[string, () => void]>([
    ['the engine still counts a turn', () => markTurnActive('c1', 'w')],
    ['a task is pending', () => open([reply({ status: 'delivered' })], [{ content: 'a', status: 'completed' }, { content: 'b', status: 'pending' }])],
    ['a task is in progress', () => open([reply({ status: 'delivered' })], [{ content: 'a', status: 'in_progress' }])],
  ])('a finished reply while %s: abort, no task list, no running turn, the reply untouched', (_label, arrange) => {
    open([reply({ status: 'delivered' })]);
    arrange();
    renderHook(() => useStopKey());
    escape();
    expect(aborts()).toEqual([{ message: { type: 'abort' }, id: 'c1' }]);
    expect(current().todos).toBeNull();
    expect(isTurnActive('c1')).toBe(false);
    expect(current().messages[0]!.content).toBe('半句');
  });

  it.each<[string, () => HTMLElement]>([
    ['the chat input box', () => document.querySelector<HTMLElement>('[data-chat-input]')!],
    ['a button', () => document.querySelector<HTMLElement>('.chat-input-file')!],
    ['a check box', () => Object.assign(document.body.appendChild(document.createElement('input')), { type: 'checkbox' })],
  ])('with focus on %s', (_label, focusTarget) => {
    open([reply({ isStreaming: true })]);
    render(<ChatInput onBeforeSend={() => {}} />);
    renderHook(() => useStopKey());
    const target = focusTarget();
    target.focus();
    expect(document.activeElement).toBe(target);
    escape(target);
    expect(aborts()).toHaveLength(1);
  });
});

/** Puts an element into the page, for the layers and fields that keep Escape. */
function add(html: string): HTMLElement {
  const holder = document.createElement('div');
  holder.innerHTML = html;
  const el = holder.firstElementChild as HTMLElement;
  document.body.appendChild(el);
  return el;
}

describe('Escape does not stop', () => {
  beforeEach(() => {
    open([reply({ isStreaming: true })], [{ content: 'x', status: 'in_progress' }]);
    setStreamingMessageId('c1', 'r1');
    markTurnActive('c1', 'w');
  });

  const untouched = () => {
    expect(aborts()).toEqual([]);
    expect(current().messages[0]!.isStreaming).toBe(true);
    expect(current().todos).not.toBeNull();
    expect(isTurnActive('c1')).toBe(true);
  };

  it.each([
    ['a dialog', '<div role="dialog">对话框</div>'],
    ['an alert dialog', '<div role="alertdialog">确认</div>'],
    ['a modal by its mark', '<section aria-modal="true">模态</section>'],
    ['a menu', '<ul role="menu"><li role="menuitem">复制</li></ul>'],
    ['the preview modal', '<div class="file-preview-overlay"></div>'],
    ['the picture preview', '<div class="img-preview-overlay"></div>'],
    ['the settings overlay', '<div class="settings-overlay"></div>'],
    ['a layer that claims Escape', '<div data-escape-layer></div>'],
  ])('while %s is open', (_label, html) => {
    renderHook(() => useStopKey());
    add(html);
    escape();
    untouched();
  });

  it.each([
    ['a text field', '<input type="text" />'],
    ['a search field', '<input type="search" />'],
    ['a field without a type', '<input />'],
    ['another text area', '<textarea></textarea>'],
    ['a choice list', '<select><option>a</option></select>'],
    ['an editor', '<div contenteditable="true">可编辑</div>'],
  ])('while focus is in %s', (_label, html) => {
    renderHook(() => useStopKey());
    const field = add(html);
    field.tabIndex = 0;
    field.focus();
    expect(document.activeElement).toBe(field);
    escape(field);
    untouched();
  });

  it.each([
    ['a field', 'field'],
    ['a menu', 'menu'],
  ] as const)('when %s takes Escape and closes itself in its own handler, before the key reaches the window', (_label, kind) => {
    function ClosesOnEscape() {
      const [open, setOpen] = useState(true);
      if (!open) return null;
      // A browser runs React's render of the closing between the page's listeners (the microtask
      // checkpoint after React's own), before the key reaches the window; flushSync does it here.
      const onKeyDown = (event: ReactKeyboardEvent) => {
        if (event.key === 'Escape') flushSync(() => setOpen(false));
      };
      if (kind === 'field') return <input aria-label="重命名" defaultValue="标题" onKeyDown={onKeyDown} />;
      return (
        <div role="menu" onKeyDown={onKeyDown}>
          <button type="button" role="menuitem">
            复制
          </button>
        </div>
      );
    }
    renderHook(() => useStopKey());
    render(<ClosesOnEscape />);
    const target = document.querySelector<HTMLElement>(kind === 'field' ? 'input' : '[role="menuitem"]')!;
    target.focus();
    escape(target);
    expect(document.querySelector('input, [role="menu"]')).toBeNull();
    untouched();
    // The next Escape, with nothing left to take it, stops.
    escape();
    expect(aborts()).toHaveLength(1);
  });

  it('when the key event was already handled', () => {
    renderHook(() => useStopKey());
    const dialogKeys = (e: KeyboardEvent) => e.preventDefault();
    document.addEventListener('keydown', dialogKeys);
    try {
      escape();
    } finally {
      document.removeEventListener('keydown', dialogKeys);
    }
    untouched();
  });

  it('while an input method composes, by the event or by the box', async () => {
    render(<ChatInput onBeforeSend={() => {}} />);
    renderHook(() => useStopKey());
    const box = document.querySelector<HTMLElement>('[data-chat-input]')!;
    box.focus();
    escape(box, { isComposing: true });
    untouched();
    fireEvent.compositionStart(box);
    escape(box);
    untouched();
    // The composition ends; a tick later Escape is the stop's again.
    fireEvent.compositionEnd(box);
    await new Promise((resolve) => setTimeout(resolve, 0));
    escape(box);
    expect(aborts()).toHaveLength(1);
  });

  it('for other keys', () => {
    renderHook(() => useStopKey());
    for (const key of ['Enter', 'Backspace', 'q']) fireEvent.keyDown(document.body, { key });
    untouched();
  });

  it('once the page unmounted the hook', () => {
    renderHook(() => useStopKey()).unmount();
    escape();
    untouched();
  });

  it('without an open conversation, or with nothing running in it', () => {
    renderHook(() => useStopKey());
    useChatStore.setState({ currentConversationId: null });
    escape();
    untouched();

    clearActiveTurns();
    open([reply({ status: 'delivered' })], [{ content: 'done', status: 'completed' }]);
    expect(escape()).toBe(true);
    expect(sent).toEqual([]);
    expect(current().todos).toEqual([{ content: 'done', status: 'completed' }]);
  });
});

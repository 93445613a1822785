// What the chat page's tests share: a routing stand-in for the service's REST calls, sockets that
// never open, and a clean engine state.
import { cleanup, render } from '@testing-library/react';
import type { ReactElement } from 'react';
import { MemoryRouter, Route, Routes } from 'react-router';
import { vi } from 'vitest';
import { clearActiveTurns, clearAllStreamingMessageIds, resetChatStoreForTests, useChatStore, type Conversation, type Message } from '../../conversation';
import { useAuthStore } from '../../core/session/authStore';
import { API_BASE_URL } from '../../core/config';
import { ConfirmDialogHost } from '../../core/notices/ConfirmDialogHost';
import { useUIStore } from '../../core/ui/uiStore';

export interface ApiCall {
  method: string;
  path: string;
  body: unknown;
}

/** Answers by path (with its query); `undefined` from the route gives `{}`. A promise delays the reply. */
export type ApiRoute = (
  path: string,
  method: string,
) => { status?: number; body: unknown } | Promise<{ status?: number; body: unknown }> | undefined;

export function serveApi(route: ApiRoute): ApiCall[] {
  const calls: ApiCall[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (input: string, init: RequestInit = {}) => {
      const path = String(input).slice(API_BASE_URL.length);
      const method = init.method ?? 'GET';
      calls.push({ method, path, body: init.body ? JSON.parse(String(init.body)) : undefined });
      const answer = (await route(path, method)) ?? { body: {} };
      return new Response(JSON.stringify(answer.body), { status: answer.status ?? 200 });
    }),
  );
  return calls;
}

/** Sockets that stay connecting: the page's connection effects run without a network. */
export function quietSockets(): void {
  class IdleSocket extends EventTarget {
    static readonly CONNECTING = 0;
    static readonly OPEN = 1;
    static readonly CLOSING = 2;
    static readonly CLOSED = 3;
    readyState = 0;
    binaryType = 'blob';
    onopen = null;
    onclose = null;
    onerror = null;
    onmessage = null;
    constructor(readonly url: string) {
      super();
    }
    send() {}
    close() {
      this.readyState = 3;
    }
  }
  vi.stubGlobal('WebSocket', IdleSocket);
}

export function resetChatState(): void {
  // Also forgets a list load the last test left on its way, which would keep this test's from starting.
  resetChatStoreForTests();
  useChatStore.setState({ conversations: [], currentConversationId: null, loaded: false, settingsTabRequest: null });
  clearAllStreamingMessageIds();
  clearActiveTurns();
  useUIStore.setState({ messageQueue: [], isProcessing: false, sidebarOpen: true, connectorOpen: false, skillsOpen: false, memberCenterOpen: false, broadcasts: [] });
}

/** The signed-in user 张三 with the workspaces 默认空间 (w1, selected) and 市场部 (w2). */
export function signInToTwoWorkspaces(): void {
  useAuthStore.getState().setLogin('tok', { id: 'u1', name: '张三' }, [
    { id: 'w1', name: '默认空间' },
    { id: 'w2', name: '市场部' },
  ]);
  useAuthStore.getState().selectWorkspace('w1');
}

/** Unmounts, drops the stubs and mocks, signs out and clears the storage. */
export function tearDownChat(): void {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  useAuthStore.getState().logout();
  localStorage.clear();
}

export function conversation(id: string, fields: Partial<Conversation> = {}): Conversation {
  return { id, title: `对话 ${id}`, createdAt: 1, updatedAt: 1, messages: [], todos: null, subtasks: null, ...fields };
}

export function message(id: string, conversationId: string, fields: Partial<Message> = {}): Message {
  return { id, conversationId, role: 'assistant', content: `内容 ${id}`, contentType: 'text', status: 'delivered', timestamp: 1, ...fields };
}

/** The service's list item of a stored conversation. */
export function listed(id: string, fields: Record<string, unknown> = {}) {
  return { id, title: `对话 ${id}`, createdAt: 1, updatedAt: 1, pinned: false, pinnedAt: null, todos: null, subtasks: null, messageCount: 2, ...fields };
}

export function renderAtChat(page: ReactElement) {
  return render(
    <MemoryRouter initialEntries={['/chat']}>
      <Routes>
        <Route path="/chat" element={page} />
        <Route path="/login" element={<div>login page</div>} />
      </Routes>
      <ConfirmDialogHost />
    </MemoryRouter>,
  );
}

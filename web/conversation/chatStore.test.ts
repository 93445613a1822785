import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { API_BASE_URL } from '../core/config';
import { useAuthStore } from '../core/session/authStore';
import { toast } from '../core/notices/toast';
import { useUIStore } from '../core/ui/uiStore';
import { cacheAttachmentData, resetAttachmentCachesForTests } from './attachmentCache';
import { CHAT_STORAGE_KEY, resetChatStoreForTests, useChatStore } from './chatStore';
import { linkStore, resetStoreLinksForTests } from './storeLinks';
import { getStreamingMessageId, isTurnActive, markTurnActive, resetTurnMapsForTests, resolveConversationId, setStreamingMessageId } from './turnMaps';
import type { Conversation, Message } from './types';

// A small routing fixture of the service's conversation calls.
type Route = (url: URL, init: RequestInit) => { status?: number; body: unknown } | undefined;
interface Call {
  method: string;
  path: string;
  body: unknown;
}

function serve(route: Route): Call[] {
  const calls: Call[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (input: string, init: RequestInit) => {
      const url = new URL(input);
      calls.push({ method: init.method ?? 'GET', path: url.pathname + url.search, body: init.body ? JSON.parse(String(init.body)) : undefined });
      const answer = route(url, init) ?? { body: { ok: true } };
      return new Response(JSON.stringify(answer.body), { status: answer.status ?? 200 });
    }),
  );
  return calls;
}

function conv(id: string, fields: Partial<Conversation> = {}): Conversation {
  return { id, title: '新对话', createdAt: 1, updatedAt: 1, messages: [], todos: null, subtasks: null, ...fields };
}

function msg(id: string, conversationId: string, fields: Partial<Message> = {}): Message {
  return { id, conversationId, role: 'user', content: '', contentType: 'text', status: 'sent', timestamp: 1, ...fields };
}

const state = () => useChatStore.getState();
const find = (id: string) => state().conversations.find((c) => c.id === id);

beforeEach(() => {
  resetChatStoreForTests();
  resetTurnMapsForTests();
  resetAttachmentCachesForTests();
  resetStoreLinksForTests();
  useAuthStore.getState().setLogin('tok', { id: 'u1', name: '用户' }, [{ id: 'ws 1', name: 'W' }]);
  useAuthStore.getState().selectWorkspace('ws 1');
});

afterEach(() => {
  vi.unstubAllGlobals();
  useAuthStore.getState().logout();
});

describe('loadConversations', () => {
  it('keeps listed conversations with messages, keeps local ones in use, sorts, and opens the first listed', async () => {
    const calls = serve((url) => {
      if (url.pathname === '/api/conversations') {
        return {
          body: {
            conversations: [
              { id: 's-first', title: 'A', createdAt: 1, updatedAt: 10, pinned: false, pinnedAt: null, todos: null, subtasks: null, messageCount: 2 },
              { id: 's-empty-pinned', title: 'E', createdAt: 1, updatedAt: 99, pinned: true, pinnedAt: 5, messageCount: 0 },
              { id: 's-pinned', title: 'P', createdAt: 1, updatedAt: 1, pinned: true, pinnedAt: 3, messageCount: 1 },
            ],
          },
        };
      }
      return { body: { messages: [], hasMore: false } };
    });
    useChatStore.setState({
      currentConversationId: 'old',
      conversations: [conv('local-used', { updatedAt: 5, messages: [msg('m', 'local-used')] }), conv('local-empty', { local: true })],
    });
    await state().loadConversations();
    expect(state().conversations.map((c) => c.id)).toEqual(['s-pinned', 's-first', 'local-used']);
    expect(state().loaded).toBe(true);
    expect(state().currentConversationId).toBe('s-first');
    expect(calls[0].path).toBe('/api/conversations?workspaceId=ws%201');
    await vi.waitFor(() => expect(calls.some((c) => c.path.startsWith('/api/conversations/s-first/messages?limit=50'))).toBe(true));
    expect(find('s-first')).not.toHaveProperty('messageCount');

    calls.length = 0;
    await state().loadConversations();
    expect(calls).toHaveLength(0);
  });

  it('logs a failure, sets loaded and keeps the list; a second call while one is in flight sends nothing', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const calls = serve(() => ({ status: 500, body: { error: '坏了' } }));
    useChatStore.setState({ conversations: [conv('keep')] });
    const first = state().loadConversations();
    const second = state().loadConversations();
    await Promise.all([first, second]);
    expect(calls).toHaveLength(1);
    expect(state().loaded).toBe(true);
    expect(state().conversations.map((c) => c.id)).toEqual(['keep']);
    expect(error).toHaveBeenCalledWith('[ChatStore] Failed to load conversations:', expect.anything());
  });

  it.each([
    ['a list', 200, { conversations: [{ id: 's-old', title: 'A', createdAt: 1, updatedAt: 1, pinned: false, pinnedAt: null, messageCount: 1 }] }],
    ['a failure', 500, { error: '坏了' }],
  ])('drops %s that arrives after the workspace changed, and lets the next load run', async (_name, status, body) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    let release = () => {};
    const gate = new Promise<void>((resolve) => (release = resolve));
    const calls: string[] = [];
    vi.stubGlobal(
      'fetch',
      vi.fn(async (input: string) => {
        const url = new URL(input);
        calls.push(url.pathname + url.search);
        if (url.search.includes('ws%201')) await gate;
        const reply = url.search.includes('ws%201') ? body : { conversations: [] };
        return new Response(JSON.stringify(reply), { status: url.search.includes('ws%201') ? status : 200 });
      }),
    );
    useAuthStore.setState({ workspaces: [{ id: 'ws 1', name: 'W' }, { id: 'ws2', name: 'X' }] });
    const late = state().loadConversations();
    useAuthStore.getState().selectWorkspace('ws2');
    release();
    await late;
    expect(state().conversations).toEqual([]);
    expect(state().loaded).toBe(false);
    expect(state().currentConversationId).toBeNull();
    await state().loadConversations();
    expect(calls).toEqual(['/api/conversations?workspaceId=ws%201', '/api/conversations?workspaceId=ws2']);
    expect(state().loaded).toBe(true);
  });

  it.each([
    ['a list nested in itself', 200, { conversations: [[[[[]]]]] }, '服务返回的数据无效，请稍后重试'],
    ['a list of nothing usable', 200, { conversations: [1, 'x', { title: '无编号' }] }, '服务返回的数据无效，请稍后重试'],
    ['no list', 200, { conversations: null }, '服务返回的数据无效，请稍后重试'],
    ['a failing service', 500, { error: '服务繁忙' }, '服务繁忙'],
  ])('a load that got %s is a failure with its reason, not an empty list', async (_name, status, body, reason) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    serve(() => ({ status, body }));
    await state().loadConversations();
    expect(state().listError).toBe(reason);
    expect(state().conversations).toEqual([]);
  });

  it('an empty list is no failure, and a list that comes clears the last failure', async () => {
    useChatStore.setState({ listError: '服务繁忙' });
    serve(() => ({ body: { conversations: [] } }));
    await state().loadConversations();
    expect(state().listError).toBeNull();
    expect(state().loaded).toBe(true);
  });

  it('asks without a query when no workspace is chosen', async () => {
    useAuthStore.setState({ currentWorkspaceId: null });
    const calls = serve(() => ({ body: { conversations: [] } }));
    await state().loadConversations();
    expect(calls[0].path).toBe('/api/conversations');
  });
});

describe('loadMessages', () => {
  const page = {
    messages: [
      {
        id: 'u',
        role: 'user',
        content: '',
        contentType: 'mixed',
        timestamp: 10,
        attachments: [
          { type: 'image', name: 'pic-with-a-long-name-for-the-title.png', mimeType: 'image/png', data: 'http://files/p', size: 3 },
          { type: 'file', name: 'doc.pdf', mimeType: 'application/pdf', data: '', size: 4, url: 'http://files/d' },
        ],
      },
      { id: 'a1', role: 'assistant', content: 'x', thinking: 't1', contentType: 'text', timestamp: 20 },
      {
        id: 'a2',
        role: 'assistant',
        content: ' ',
        thinking: 't2',
        contentType: 'text',
        timestamp: 30,
        files: [
          { filename: 'r.txt', mimeType: 'text/plain', data: 'http://files/r' },
          { filename: 'i.txt', mimeType: 'text/plain', data: 'aW5saW5l' },
        ],
      },
    ],
    hasMore: true,
  };

  it('maps, merges, restores content, keeps streaming locals and titles from names uncut', async () => {
    const calls = serve(() => ({ body: page }));
    const picData = 'P'.repeat(80);
    cacheAttachmentData('c', 'pic-with-a-long-name-for-the-title.png', picData);
    cacheAttachmentData('c', 'r.txt', 'R'.repeat(70));
    const file = new File(['%PDF'], 'doc.pdf');
    useChatStore.setState({
      conversations: [
        conv('c', {
          messages: [
            msg('local-user', 'c', { attachments: [{ type: 'file', name: 'doc.pdf', mimeType: 'application/pdf', data: '', size: 4, file }] }),
            msg('live', 'c', { role: 'assistant', isStreaming: true, timestamp: 25 }),
            msg('old-local', 'c', { timestamp: 5 }),
          ],
        }),
      ],
    });
    await state().loadMessages('c');
    const c = find('c') as Conversation;
    expect(c.messages.map((m) => m.id)).toEqual(['u', 'live', 'a1']);
    expect(c.hasMore).toBe(true);
    const [user, , reply] = c.messages;
    expect(user.status).toBe('delivered');
    expect(user.attachments?.[0]).toMatchObject({ url: 'http://files/p', data: picData });
    expect(user.attachments?.[1]).toMatchObject({ data: '', url: 'http://files/d' });
    expect(user.attachments?.[1].file).toBe(file);
    expect(reply).toMatchObject({ content: 'x', thinking: 't1\n\nt2', timestamp: 30 });
    expect(reply.files).toEqual([
      { filename: 'r.txt', mimeType: 'text/plain', data: 'R'.repeat(70), url: 'http://files/r', timestamp: 30 },
      { filename: 'i.txt', mimeType: 'text/plain', data: 'aW5saW5l', timestamp: 30 },
    ]);
    const title = '图片: pic-with-a-long-name-for-the-title.png, doc.pdf';
    expect(c.title).toBe(title);
    await vi.waitFor(() => expect(calls.find((x) => x.method === 'PATCH')).toEqual({ method: 'PATCH', path: '/api/conversations/c', body: { title } }));
  });

  it('keeps a title that was already set and changes nothing on failure', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    let fail = false;
    const calls = serve(() => (fail ? { status: 500, body: {} } : { body: page }));
    useChatStore.setState({ conversations: [conv('c', { title: '我的标题' })] });
    await state().loadMessages('c');
    expect(find('c')?.title).toBe('我的标题');
    expect(calls.some((c) => c.method === 'PATCH')).toBe(false);
    const before = find('c');
    fail = true;
    await state().loadMessages('c');
    expect(find('c')).toBe(before);
  });
});

test('names of stored files and attachments drop controls that reorder what they show', async () => {
  serve((url) =>
    url.pathname.endsWith('/messages')
      ? {
          body: {
            messages: [
              { id: 'u1', role: 'user', content: '', timestamp: 1, attachments: [{ type: 'file', name: 'in\u202Ecod.exe', mimeType: 'x', data: '', size: 1 }] },
              { id: 'a1', role: 'assistant', content: '', timestamp: 2, files: [{ filename: 'report\u2066\u202Efdp.exe\u2069', mimeType: 'x', data: 'AAAA' }] },
            ],
            hasMore: false,
          },
        }
      : undefined,
  );
  useChatStore.setState({ conversations: [conv('s1', { title: '旧标题' })], loaded: true });
  await state().loadMessages('s1');
  expect(find('s1')?.messages.map((m) => [m.attachments?.map((a) => a.name), m.files?.map((f) => f.filename)])).toEqual([
    [['incod.exe'], undefined],
    [undefined, ['reportfdp.exe']],
  ]);
});

describe('loadOlderMessages', () => {
  it('resolves false without a request when nothing older can exist', async () => {
    const calls = serve(() => undefined);
    useChatStore.setState({ conversations: [conv('no-more', { hasMore: false, messages: [msg('m', 'no-more', { stored: true })] }), conv('empty')] });
    expect(await state().loadOlderMessages('no-more')).toBe(false);
    expect(await state().loadOlderMessages('empty')).toBe(false);
    expect(await state().loadOlderMessages('unknown')).toBe(false);
    expect(calls).toHaveLength(0);
  });

  it('asks nothing while the oldest message has no service id, and paging stays open for later', async () => {
    const calls = serve(() => ({ body: { messages: [], hasMore: false } }));
    // The first turn of a new conversation: the sent message and the reply's placeholder are the client's.
    useChatStore.setState({
      conversations: [conv('new', { local: true, messages: [msg('3f2c9a1e-0000-4000-8000-000000000001', 'new'), msg('waiting-1', 'new', { role: 'assistant', status: 'pending', isStreaming: true })] })],
    });
    expect(await state().loadOlderMessages('new')).toBe(false);
    expect(calls).toHaveLength(0);
    expect(find('new')?.hasMore).toBeUndefined();
    // Once the reload gave the messages the service's ids, older pages are asked with them.
    serve(() => ({ body: { messages: [{ id: 's-1', role: 'user', content: '问', contentType: 'text', timestamp: 1 }], hasMore: true } }));
    await state().loadMessages('new');
    expect(find('new')?.messages[0]).toMatchObject({ id: 's-1', stored: true });
    const later = serve(() => ({ body: { messages: [], hasMore: false } }));
    await state().loadOlderMessages('new');
    expect(later.map((c) => c.path)).toEqual(['/api/conversations/new/messages?limit=50&before=s-1']);
  });

  it('prepends the page before the oldest message, merging across the boundary', async () => {
    const calls = serve(() => ({
      body: {
        messages: [
          { id: 'o1', role: 'user', content: 'q', contentType: 'text', timestamp: 1, attachments: [{ type: 'image', name: 'x.png', mimeType: 'image/png', data: 'http://f/x', size: 1 }] },
          { id: 'o2', role: 'assistant', content: 'old', contentType: 'text', timestamp: 2, files: [{ filename: 'l', mimeType: 'm', data: 'http://f/l' }] },
        ],
        hasMore: false,
      },
    }));
    useChatStore.setState({
      conversations: [conv('c', { hasMore: true, messages: [msg('n1', 'c', { role: 'assistant', content: 'new', timestamp: 3, stored: true })] })],
    });
    expect(await state().loadOlderMessages('c')).toBe(true);
    expect(calls[0].path).toBe('/api/conversations/c/messages?limit=50&before=n1');
    const c = find('c') as Conversation;
    expect(c.hasMore).toBe(false);
    expect(c.messages.map((m) => [m.id, m.content])).toEqual([
      ['o1', 'q'],
      ['o2', 'new'],
    ]);
    expect(c.messages[0].attachments?.[0].data).toBe('http://f/x');
    expect(c.messages[1].files?.[0]).toMatchObject({ data: '', url: 'http://f/l' });
  });

  it('an empty page sets hasMore false; a failure resolves false', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    let status = 200;
    serve(() => ({ status, body: status === 200 ? { messages: [], hasMore: true } : {} }));
    useChatStore.setState({ conversations: [conv('c', { hasMore: true, messages: [msg('m', 'c', { stored: true })] })] });
    expect(await state().loadOlderMessages('c')).toBe(false);
    expect(find('c')?.hasMore).toBe(false);
    useChatStore.setState({ conversations: [conv('d', { messages: [msg('m', 'd', { stored: true })] })] });
    status = 500;
    expect(await state().loadOlderMessages('d')).toBe(false);
  });
});

describe('local conversations', () => {
  it('creates after the pinned ones, opens it and persists only the open id', () => {
    serve(() => undefined);
    useChatStore.setState({ conversations: [conv('p', { pinned: true, pinnedAt: 1 }), conv('n', { updatedAt: 50 })] });
    const id = state().createConversation();
    expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(state().conversations.map((c) => c.id)).toEqual(['p', id, 'n']);
    expect(find(id)).toMatchObject({ title: '新对话', local: true, messages: [] });
    expect(JSON.parse(localStorage.getItem(CHAT_STORAGE_KEY) as string)).toEqual({ state: { currentConversationId: id }, version: 0 });
  });

  it('does not write storage for a streamed piece of text', () => {
    useChatStore.setState({ conversations: [conv('c', { messages: [msg('m', 'c', { role: 'assistant' })] })], currentConversationId: 'c' });
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    state().appendStreamChunk('m', 'hello');
    expect(setItem).not.toHaveBeenCalled();
  });

  it('reconciles: renames, redirects, moves the selection and re-keys the connection', () => {
    const renamed: [string, string][] = [];
    linkStore({ renameConnection: (a, b) => renamed.push([a, b]) });
    useChatStore.setState({ conversations: [conv('client', { local: true, messages: [msg('m', 'client')] })], currentConversationId: 'client' });
    state().reconcileConversation('client', 'svc');
    expect(find('svc')).toMatchObject({ local: false });
    expect(find('svc')?.messages[0].conversationId).toBe('svc');
    expect(state().currentConversationId).toBe('svc');
    expect(resolveConversationId('client')).toBe('svc');
    expect(renamed).toEqual([['client', 'svc']]);
  });

  it('reconciles onto an already listed conversation by dropping the client one', () => {
    useChatStore.setState({ conversations: [conv('svc'), conv('client', { local: true })], currentConversationId: 'client' });
    state().reconcileConversation('client', 'svc');
    expect(state().conversations.map((c) => c.id)).toEqual(['svc']);
    expect(state().currentConversationId).toBe('svc');
  });

  it('reconcile with our own id: the conversation is known to the service, under the same id', () => {
    useChatStore.setState({ conversations: [conv('a', { local: true }), conv('b')] });
    state().reconcileConversation('a', 'a');
    expect(state().conversations.map((c) => [c.id, c.local ?? false])).toEqual([['a', false], ['b', false]]);
  });

  it.each([
    ['empty service id', 'a', ''],
    ['not local', 'b', 'x'],
    ['unknown', 'zz', 'x'],
  ])('reconcile does nothing: %s', (_name, client, service) => {
    useChatStore.setState({ conversations: [conv('a', { local: true }), conv('b')] });
    const before = state().conversations;
    state().reconcileConversation(client, service);
    expect(state().conversations).toBe(before);
  });

  it('opening a conversation loads its messages only when it has none and the list is loaded', async () => {
    const calls = serve(() => ({ body: { messages: [], hasMore: false } }));
    useChatStore.setState({ conversations: [conv('empty'), conv('full', { messages: [msg('m', 'full')] })], loaded: true });
    state().setCurrentConversation('full');
    state().setCurrentConversation('unknown');
    expect(state().currentConversationId).toBe('unknown');
    state().setCurrentConversation('empty');
    await vi.waitFor(() => expect(calls.map((c) => c.path)).toEqual(['/api/conversations/empty/messages?limit=50']));
  });
});

describe('pin, rename, delete', () => {
  it('pins on success and rejects unchanged on failure', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    let status = 200;
    const calls = serve(() => ({ status, body: status === 200 ? { ok: true } : { error: '不行' } }));
    useChatStore.setState({ conversations: [conv('a', { updatedAt: 9 }), conv('b')] });
    await state().togglePin('b', true);
    expect(calls[0]).toEqual({ method: 'PUT', path: '/api/conversations/b/pin', body: { pinned: true } });
    expect(state().conversations.map((c) => c.id)).toEqual(['b', 'a']);
    expect(find('b')?.pinnedAt).toEqual(expect.any(Number));
    status = 500;
    await expect(state().togglePin('b', false)).rejects.toThrow('不行');
    expect(find('b')?.pinned).toBe(true);
    status = 200;
    await state().togglePin('b', false);
    expect(find('b')).toMatchObject({ pinned: false, pinnedAt: null });
  });

  it('renames locally, blank becomes the default title; a failed call keeps the title and says so', async () => {
    const error = vi.spyOn(toast, 'error').mockImplementation(() => '');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const calls = serve(() => ({ status: 404, body: { error: '会话不存在' } }));
    useChatStore.setState({ conversations: [conv('a b')] });
    state().renameConversation('a b', '  新名字 ');
    expect(find('a b')?.title).toBe('新名字');
    state().renameConversation('a b', '   ');
    expect(find('a b')?.title).toBe('新对话');
    await vi.waitFor(() => expect(calls.map((c) => [c.path, c.body])).toEqual([
      ['/api/conversations/a%20b', { title: '新名字' }],
      ['/api/conversations/a%20b', { title: '新对话' }],
    ]));
    await vi.waitFor(() => expect(error.mock.calls).toEqual([['对话名称未能保存：会话不存在'], ['对话名称未能保存：会话不存在']]));
  });

  it.each([
    ['a new id', 'svc-1', '/api/conversations/svc-1'],
    ['our own id', null, null],
  ])('a new conversation renamed before the service names it: the title waits and goes with %s', async (_what, serviceId, path) => {
    const calls = serve(() => undefined);
    const id = state().createConversation();
    state().renameConversation(id, '第一次');
    state().renameConversation(id, '周报草稿');
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(calls).toEqual([]);
    state().reconcileConversation(id, serviceId ?? id);
    const target = serviceId ?? id;
    await vi.waitFor(() => expect(calls).toEqual([{ method: 'PATCH', path: path ?? `/api/conversations/${id}`, body: { title: '周报草稿' } }]));
    expect(find(target)).toMatchObject({ title: '周报草稿', local: false });
    // Named now: a later rename goes at once.
    state().renameConversation(target, '周报');
    await vi.waitFor(() => expect(calls).toHaveLength(2));
  });

  it('a title waiting for a conversation deleted meanwhile is never sent', async () => {
    const calls = serve(() => undefined);
    const id = state().createConversation();
    state().renameConversation(id, '不要了');
    state().deleteConversation(id);
    state().reconcileConversation(id, 'svc-2');
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(calls.filter((c) => c.method === 'PATCH')).toEqual([]);
  });

  it('deletes: next current, socket closed, queue purged, pointer and turn cleared, service told', async () => {
    const calls = serve(() => ({ body: { messages: [], hasMore: false } }));
    const closed: string[] = [];
    linkStore({ disconnect: (id) => closed.push(id) });
    useChatStore.setState({ conversations: [conv('a'), conv('b'), conv('c')], currentConversationId: 'a', loaded: true });
    useUIStore.setState({ messageQueue: [{ id: 'q1', conversationId: 'a', text: 't', attachments: [] }, { id: 'q2', conversationId: 'b', text: 't', attachments: [] }] });
    setStreamingMessageId('a', 'm');
    markTurnActive('a', 'ws 1');
    state().deleteConversation('a');
    expect(state().conversations.map((c) => c.id)).toEqual(['b', 'c']);
    expect(state().currentConversationId).toBe('b');
    expect(closed).toEqual(['a']);
    expect(useUIStore.getState().messageQueue.map((q) => q.id)).toEqual(['q2']);
    expect(getStreamingMessageId('a')).toBeNull();
    expect(isTurnActive('a')).toBe(false);
    await vi.waitFor(() => expect(calls.some((c) => c.method === 'DELETE' && c.path === '/api/conversations/a')).toBe(true));
    expect(calls.some((c) => c.path === '/api/conversations/b/messages?limit=50')).toBe(true);
    state().deleteConversation('c');
    expect(state().currentConversationId).toBe('b');
  });
});

describe('messages', () => {
  it.each([
    ['text', { content: 'a'.repeat(31) }, `${'a'.repeat(30)}...`],
    ['image then document, cut when added', { attachments: [
      { type: 'image' as const, name: 'photo-of-the-whiteboard.png', mimeType: 'image/png', data: '', size: 1 },
      { type: 'file' as const, name: 'notes.docx', mimeType: 'x', data: '', size: 1 },
    ] }, '图片: photo-of-the-whiteboard.pn...'],
    ['file only', { attachments: [{ type: 'file' as const, name: 'a.txt', mimeType: 'x', data: '', size: 1 }] }, '附件: a.txt'],
  ])('a first user message titles the conversation: %s', async (_name, fields, title) => {
    const calls = serve(() => undefined);
    useChatStore.setState({ conversations: [conv('c', { updatedAt: 1 }), conv('d', { updatedAt: 5 })] });
    state().addMessage(msg('m', 'c', fields));
    expect(find('c')?.title).toBe(title);
    expect(state().conversations[0].id).toBe('c');
    expect(find('c')?.updatedAt).toBeGreaterThan(5);
    await vi.waitFor(() => expect(calls[0]).toEqual({ method: 'PATCH', path: '/api/conversations/c', body: { title } }));
  });

  it('later messages keep the title; an unknown conversation stores nothing', () => {
    const calls = serve(() => undefined);
    useChatStore.setState({ conversations: [conv('c', { title: '已有', messages: [msg('u', 'c', { content: 'x' })] })] });
    state().addMessage(msg('m2', 'c', { content: 'other' }));
    state().addMessage(msg('m3', 'nowhere', { role: 'assistant' }));
    expect(find('c')?.title).toBe('已有');
    expect(find('c')?.messages.map((m) => m.id)).toEqual(['u', 'm2']);
    expect(calls).toHaveLength(0);
  });

  it('changes only the touched conversation and message', () => {
    const other = conv('other', { messages: [msg('o', 'other')] });
    const first = msg('m1', 'c');
    useChatStore.setState({ conversations: [conv('c', { messages: [first, msg('m2', 'c', { role: 'assistant' })] }), other] });
    state().appendStreamChunk('m2', 'ab');
    state().appendThinkingChunk('m2', 't');
    state().appendEvent('m2', { type: 'tool_call', content: '执行命令' });
    state().appendFile('m2', { filename: 'f', mimeType: 'm', data: '', timestamp: 1 });
    state().updateMessage('m2', { status: 'delivered' });
    expect(find('other')).toBe(other);
    expect(find('c')?.messages[0]).toBe(first);
    expect(find('c')?.messages[1]).toMatchObject({ content: 'ab', thinking: 't', status: 'delivered', events: [{ type: 'tool_call', content: '执行命令' }], files: [{ filename: 'f' }] });
    state().removeMessage('m1');
    expect(find('c')?.messages.map((m) => m.id)).toEqual(['m2']);
    expect(find('other')).toBe(other);
  });

  it('todos follow redirects, subtasks use the exact id, context merges and resets', () => {
    useChatStore.setState({ conversations: [conv('client', { local: true }), conv('svc')] });
    state().reconcileConversation('client', 'svc');
    state().updateConversationTodos('client', [{ content: 'a', status: 'pending' }]);
    expect(find('svc')?.todos).toEqual([{ content: 'a', status: 'pending' }]);
    state().updateConversationSubtasks('client', [{ id: 's', description: 'd', phase: 'running' }]);
    expect(find('svc')?.subtasks).toBeNull();
    state().setConversationContext('svc', { contextTokens: 5, suggestCompact: true });
    state().setConversationContext('svc', { compacting: true });
    expect(find('svc')).toMatchObject({ contextTokens: 5, suggestCompact: true, compacting: true });
    state().setConversationContext('svc', null);
    expect(find('svc')).toMatchObject({ contextTokens: null, suggestCompact: false, compacting: false });
  });

  it('signing out forgets streaming pointers and running turns but keeps the list', () => {
    useChatStore.setState({ conversations: [conv('c', { messages: [msg('m', 'c')] })] });
    setStreamingMessageId('c', 'm');
    markTurnActive('c', 'ws 1');
    useAuthStore.getState().logout();
    expect(getStreamingMessageId('c')).toBeNull();
    expect(isTurnActive('c')).toBe(false);
    expect(state().conversations.map((x) => x.id)).toEqual(['c']);
  });

  it('holds the settings request and the meeting state', () => {
    state().requestSettingsTab('media');
    expect(state().settingsTabRequest).toBe('media');
    state().clearSettingsTabRequest();
    state().setMeetingTranscript('会议');
    state().setMeetingResult('纪要', null, 'f1');
    expect(state()).toMatchObject({ settingsTabRequest: null, meetingTranscript: '会议', meetingMinutes: '纪要', meetingError: null, meetingFolderId: 'f1' });
    state().setMeetingResult(null, '错');
    expect(state().meetingFolderId).toBeNull();
  });
});

it('uses the configured service address', () => {
  expect(API_BASE_URL).toMatch(/^https?:\/\//);
});

describe('replies the client cannot use', () => {
  const BAD_BODIES: [string, string][] = [
    ['an empty object', '{}'],
    ['null', 'null'],
    ['an HTML page', '<!doctype html><html><body>维护中</body></html>'],
    ['cut JSON', '{"conversations": [{"id": "s1", "title": "A"'],
    ['a list where an object belongs', '[{"id": "s1"}]'],
  ];

  /** Answers the list and the first history page with `body` as it is, everything else as JSON. */
  function serveText(list: string, page: string): void {
    vi.stubGlobal(
      'fetch',
      vi.fn(async (input: string) => {
        const path = new URL(input).pathname;
        if (path === '/api/conversations') return new Response(list, { status: 200 });
        if (path.endsWith('/messages')) return new Response(page, { status: 200 });
        return new Response('{"ok":true}', { status: 200 });
      }),
    );
  }

  // The notices shown during the test, each once, oldest first.
  let toasts = new Map<number, string>();
  let stopToasts: () => void = () => {};
  beforeEach(async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { subscribeToasts } = await import('../core/notices/toast');
    let earlier: Set<number> | null = null;
    toasts = new Map();
    stopToasts = subscribeToasts((list) => {
      earlier ??= new Set(list.map((t) => t.id));
      for (const t of list) if (!earlier.has(t.id)) toasts.set(t.id, `${t.type}:${t.message}`);
    });
  });
  afterEach(() => {
    stopToasts();
    vi.restoreAllMocks();
  });
  const shownErrors = () => [...toasts.values()].filter((t) => t.startsWith('error:'));

  it.each(BAD_BODIES)('a conversation list that is %s says the reply was unusable and lists nothing', async (_name, body) => {
    serveText(body, '{"messages": [], "hasMore": false}');
    useChatStore.setState({ currentConversationId: null, conversations: [conv('local-used', { messages: [msg('m', 'local-used')] })] });
    await state().loadConversations();
    expect(state().loaded).toBe(true);
    expect(state().conversations.map((c) => c.id)).toEqual(['local-used']);
    expect(shownErrors()).toEqual(['error:服务返回的数据无效，请稍后重试']);
  });

  it.each(BAD_BODIES)('a history page that is %s marks the stored conversation, which is not shown as new', async (_name, body) => {
    serveText('{"conversations": []}', body);
    useChatStore.setState({ conversations: [conv('s1', { title: '周报' })], loaded: true });
    await state().loadMessages('s1');
    expect(find('s1')).toMatchObject({ title: '周报', messages: [], historyFailed: true });
    // Said where the messages would be, not in a notice as well.
    expect(shownErrors()).toEqual([]);

    // A later load that works clears the mark.
    serveText('{"conversations": []}', JSON.stringify({ messages: [{ id: 'm1', role: 'user', content: '你好', timestamp: 5 }], hasMore: false }));
    await state().loadMessages('s1');
    expect(find('s1')?.historyFailed).toBeUndefined();
    expect(find('s1')?.messages.map((m) => m.content)).toEqual(['你好']);
  });

  it.each(BAD_BODIES)('a reload or an older page that is %s keeps the messages and says so in a notice', async (_name, body) => {
    serveText('{"conversations": []}', body);
    useChatStore.setState({ conversations: [conv('s1', { messages: [msg('m1', 's1', { content: '旧', stored: true })], hasMore: true })], loaded: true });
    await state().loadMessages('s1');
    expect(find('s1')?.messages.map((m) => m.content)).toEqual(['旧']);
    await expect(state().loadOlderMessages('s1')).resolves.toBe(false);
    expect(find('s1')?.messages.map((m) => m.content)).toEqual(['旧']);
    expect(shownErrors()).toEqual(['error:服务返回的数据无效，请稍后重试', 'error:服务返回的数据无效，请稍后重试']);
  });

  it('a failure of another kind stays quiet here (the service client raises its own banner)', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response('{"error":"忙"}', { status: 503 })));
    useChatStore.setState({ conversations: [conv('s1')], loaded: false });
    await state().loadConversations();
    await state().loadMessages('s1');
    expect(shownErrors()).toEqual([]);
    expect(find('s1')?.historyFailed).toBeUndefined();
  });
});

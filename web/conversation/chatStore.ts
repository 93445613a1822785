// The global chat store: conversations, their loaded messages and the
// meeting state. Passive: it never opens a socket or reloads on its own.
// Every change replaces only the conversation and message it touches, so
// screens holding the others see the same objects and do not re-render.
import { create } from 'zustand';
import { messageOf } from '../core/api/apiError';
import { BAD_REPLY } from '../core/api/request';
import { createUuid } from '../core/api/uuid';
import { toast } from '../core/notices/toast';
import { registerSignOutHook, useAuthStore } from '../core/session/authStore';
import { useUIStore } from '../core/ui/uiStore';
import { getCachedAttachmentData } from './attachmentCache';
import {
  deleteConversationOnServer,
  fetchConversationList,
  fetchConversationMessages,
  isBadReply,
  renameConversationOnServer,
  setConversationPinnedOnServer,
  type StoredFile,
  type StoredMessage,
} from './chatApi';
import { autoTitleFromText, mergeConsecutiveAssistantMessages, sortConversations, titleFromAttachments } from './history';
import { storeLinks } from './storeLinks';
import {
  clearActiveTurns,
  clearAllStreamingMessageIds,
  clearStreamingMessageId,
  markTurnInactive,
  recordConversationRedirect,
  resolveConversationId,
} from './turnMaps';
import {
  DEFAULT_TITLE,
  type Attachment,
  type ContextFields,
  type Conversation,
  type DeliveredFile,
  type Message,
  type ProcessEvent,
  type Subtask,
  type Todo,
} from './types';

export const CHAT_STORAGE_KEY = 'nestwise-chat';
const PAGE_SIZE = 50;

export interface ChatState {
  conversations: Conversation[];
  currentConversationId: string | null;
  loaded: boolean;
  /** Why the last list load failed; null after one that came. A failed load is no empty list. */
  listError: string | null;
  settingsTabRequest: string | null;
  meetingTranscript: string;
  meetingMinutes: string | null;
  meetingError: string | null;
  meetingFolderId: string | null;

  loadConversations(): Promise<void>;
  loadMessages(conversationId: string): Promise<void>;
  loadOlderMessages(conversationId: string): Promise<boolean>;
  createConversation(): string;
  reconcileConversation(clientId: string, serviceId: string): void;
  setCurrentConversation(conversationId: string): void;
  togglePin(conversationId: string, pinned: boolean): Promise<void>;
  renameConversation(conversationId: string, title: string): void;
  deleteConversation(conversationId: string): void;
  addMessage(message: Message): void;
  updateMessage(messageId: string, fields: Partial<Message>): void;
  removeMessage(messageId: string): void;
  appendStreamChunk(messageId: string, text: string): void;
  appendThinkingChunk(messageId: string, text: string): void;
  appendEvent(messageId: string, event: ProcessEvent): void;
  appendFile(messageId: string, file: DeliveredFile): void;
  updateConversationTodos(conversationId: string, todos: Todo[] | null): void;
  updateConversationSubtasks(conversationId: string, subtasks: Subtask[]): void;
  setConversationContext(conversationId: string, fields: ContextFields | null): void;
  resolveConversationId(id: string): string;
  requestSettingsTab(tab: string): void;
  clearSettingsTabRequest(): void;
  setMeetingTranscript(text: string): void;
  setMeetingResult(minutes: string | null, error: string | null, folderId?: string | null): void;
}

/** The state of a fresh page, but for the conversation that was open last. */
const freshFields = () => ({
  conversations: [] as Conversation[],
  loaded: false,
  listError: null,
  settingsTabRequest: null,
  meetingTranscript: '',
  meetingMinutes: null,
  meetingError: null,
  meetingFolderId: null,
});

let loadingConversations = false;
// Bumped when the store starts afresh: a load begun before it lands in nothing.
let storeGeneration = 0;

export const LIST_FAILED = '对话列表加载失败，请稍后重试';

// Message id -> conversation id of where it was last seen; checked on use, so a
// stale hint only costs a scan.
const messageHome = new Map<string, string>();
const MESSAGE_HOME_MAX = 10_000;

function rememberHome(messageId: string, conversationId: string): void {
  // Only hints: dropping them all costs one scan per message later.
  if (messageHome.size >= MESSAGE_HOME_MAX) messageHome.clear();
  messageHome.set(messageId, conversationId);
}

function findMessage(conversations: Conversation[], messageId: string): { ci: number; mi: number } | null {
  const hint = messageHome.get(messageId);
  if (hint !== undefined) {
    const ci = conversations.findIndex((c) => c.id === hint);
    if (ci >= 0) {
      const mi = lastIndexOfId(conversations[ci].messages, messageId);
      if (mi >= 0) return { ci, mi };
    }
  }
  for (let ci = 0; ci < conversations.length; ci++) {
    const mi = lastIndexOfId(conversations[ci].messages, messageId);
    if (mi >= 0) {
      rememberHome(messageId, conversations[ci].id);
      return { ci, mi };
    }
  }
  return null;
}

// Streaming messages sit at the end, so the search runs backwards.
function lastIndexOfId(messages: Message[], id: string): number {
  for (let i = messages.length - 1; i >= 0; i--) if (messages[i].id === id) return i;
  return -1;
}

function replaceAt<T>(list: T[], index: number, item: T): T[] {
  const copy = list.slice();
  copy[index] = item;
  return copy;
}

function withConversation(
  conversations: Conversation[],
  id: string,
  change: (c: Conversation) => Conversation,
): Conversation[] | null {
  const index = conversations.findIndex((c) => c.id === id);
  if (index < 0) return null;
  return replaceAt(conversations, index, change(conversations[index]));
}

function mapStoredFile(f: StoredFile, conversationId: string, timestamp: number, useCache: boolean): DeliveredFile {
  if (f.data.startsWith('http')) {
    const data = useCache ? (getCachedAttachmentData(conversationId, f.filename) ?? '') : '';
    return { filename: f.filename, mimeType: f.mimeType, data, url: f.data, timestamp };
  }
  return { filename: f.filename, mimeType: f.mimeType, data: f.data, timestamp };
}

function mapStored(
  m: StoredMessage,
  conversationId: string,
  local: Attachment[] | null,
): Message {
  const message: Message = {
    id: m.id,
    conversationId,
    role: m.role,
    content: m.content,
    contentType: m.contentType,
    status: 'delivered',
    timestamp: m.timestamp,
    stored: true,
  };
  if (m.thinking !== undefined) message.thinking = m.thinking;
  if (m.events) message.events = m.events;
  if (m.attachments) {
    message.attachments = m.attachments.map((a) => {
      const base: Attachment = { type: a.type, name: a.name, mimeType: a.mimeType, size: a.size, data: '' };
      if (local === null) {
        base.data = a.data;
        if (a.url !== undefined) base.url = a.url;
      } else if (a.data.startsWith('http')) {
        base.url = a.data;
        base.data = getCachedAttachmentData(conversationId, a.name) ?? '';
      } else if (a.data === '') {
        const match = local.find((l) => l.name === a.name && (l.file || l.data));
        base.data = match?.data ?? '';
        if (match?.file) base.file = match.file;
        if (a.url !== undefined) base.url = a.url;
      } else {
        base.data = a.data;
        if (a.url !== undefined) base.url = a.url;
      }
      return base;
    });
  }
  if (m.files) message.files = m.files.map((f) => mapStoredFile(f, conversationId, m.timestamp, local !== null));
  return message;
}

function firstUserTitle(messages: Message[], cut: boolean): string | null {
  const first = messages.find((m) => m.role === 'user');
  if (!first) return null;
  if (first.content.trim() !== '') return autoTitleFromText(first.content);
  const names = titleFromAttachments(first);
  if (names === null) return null;
  return cut ? autoTitleFromText(names) : names;
}

function isDefaultTitle(title: string | undefined): boolean {
  return title === undefined || title === '' || title === DEFAULT_TITLE;
}

/** Titles given to conversations the service has not named yet, by the client's id. */
const waitingTitles = new Map<string, { title: string; told: boolean }>();

/**
 * Sends a conversation's title. A conversation made here is known to the service by the id its
 * ready gives, not by ours: its title waits for that id (the last one given wins). A failure
 * keeps the local title; a rename by the user says so, an automatic title only logs it.
 */
function sendTitle(conversationId: string, title: string, told = false): void {
  const conv = useChatStore.getState().conversations.find((c) => c.id === conversationId);
  if (conv?.local === true) {
    waitingTitles.set(conversationId, { title, told });
    return;
  }
  renameConversationOnServer(conversationId, title).catch((err: unknown) => {
    console.error('[ChatStore] rename failed:', conversationId, err);
    if (told) toast.error(`对话名称未能保存：${messageOf(err, '操作失败')}`);
  });
}

/** The service named the conversation: a title that waited for its id goes now. */
function sendWaitingTitle(clientId: string, serviceId: string): void {
  const waiting = waitingTitles.get(clientId);
  if (!waiting) return;
  waitingTitles.delete(clientId);
  if (useChatStore.getState().conversations.some((c) => c.id === serviceId)) sendTitle(serviceId, waiting.title, waiting.told);
}

function readPersistedCurrent(): string | null {
  try {
    const raw = localStorage.getItem(CHAT_STORAGE_KEY);
    if (!raw) return null;
    const parsed: unknown = JSON.parse(raw);
    const state = (parsed as { state?: { currentConversationId?: unknown } } | null)?.state;
    const id = state?.currentConversationId;
    return typeof id === 'string' ? id : null;
  } catch {
    return null;
  }
}

function writePersistedCurrent(id: string | null): void {
  try {
    localStorage.setItem(CHAT_STORAGE_KEY, JSON.stringify({ state: { currentConversationId: id }, version: 0 }));
  } catch {
    // storage full or unavailable: the selection is simply not kept
  }
}

export const useChatStore = create<ChatState>()((set, get) => {
  const changeMessage = (messageId: string, change: (m: Message) => Message): void => {
    const { conversations } = get();
    const at = findMessage(conversations, messageId);
    if (!at) return;
    const conv = conversations[at.ci];
    const messages = replaceAt(conv.messages, at.mi, change(conv.messages[at.mi]));
    set({ conversations: replaceAt(conversations, at.ci, { ...conv, messages }) });
  };

  return {
    ...freshFields(),
    currentConversationId: readPersistedCurrent(),

    async loadConversations() {
      if (loadingConversations || get().loaded) return;
      loadingConversations = true;
      const workspaceId = useAuthStore.getState().currentWorkspaceId;
      const generation = storeGeneration;
      // A list that comes back after the workspace changed is another workspace's: dropped, and
      // `loaded` stays false so the new workspace's load runs.
      const stale = () => generation !== storeGeneration || useAuthStore.getState().currentWorkspaceId !== workspaceId;
      try {
        const listed = await fetchConversationList(workspaceId);
        if (stale()) return;
        const fromService: Conversation[] = listed
          .filter((item) => item.messageCount > 0)
          .map((item) => ({
            id: item.id,
            title: item.title,
            createdAt: item.createdAt,
            updatedAt: item.updatedAt,
            pinned: item.pinned,
            pinnedAt: item.pinnedAt,
            messages: [],
            todos: item.todos,
            subtasks: item.subtasks,
          }));
        const known = new Set(fromService.map((c) => c.id));
        const kept = get().conversations.filter((c) => !known.has(c.id) && c.messages.length > 0);
        set({ conversations: sortConversations([...fromService, ...kept]), loaded: true, listError: null });
        if (fromService.length > 0) get().setCurrentConversation(fromService[0].id);
      } catch (err) {
        console.error('[ChatStore] Failed to load conversations:', err);
        if (stale()) return;
        const bad = isBadReply(err);
        set({ loaded: true, listError: bad ? BAD_REPLY : messageOf(err, LIST_FAILED) });
        if (bad) toast.error(BAD_REPLY);
      } finally {
        if (generation === storeGeneration) loadingConversations = false;
      }
    },

    async loadMessages(conversationId) {
      try {
        const page = await fetchConversationMessages(conversationId, undefined, PAGE_SIZE);
        const conv = get().conversations.find((c) => c.id === conversationId);
        const localMessages = conv?.messages ?? [];
        const localAttachments = localMessages.flatMap((m) => m.attachments ?? []);
        const loaded = mergeConsecutiveAssistantMessages(
          page.messages.map((m) => mapStored(m, conversationId, localAttachments)),
        );
        const loadedIds = new Set(loaded.map((m) => m.id));
        const streaming = localMessages.filter((m) => m.isStreaming === true && !loadedIds.has(m.id));
        const messages = [...loaded, ...streaming].sort((a, b) => a.timestamp - b.timestamp);

        const current = get().conversations.find((c) => c.id === conversationId);
        if (!current) return;
        let title = current.title;
        if (isDefaultTitle(current.title)) title = firstUserTitle(loaded, false) ?? current.title;
        const next = withConversation(get().conversations, conversationId, (c) => {
          const loadedConv: Conversation = { ...c, messages, hasMore: page.hasMore, title };
          delete loadedConv.historyFailed;
          return loadedConv;
        });
        if (next) set({ conversations: next });
        if (title !== DEFAULT_TITLE && title !== current.title) sendTitle(conversationId, title);
      } catch (err) {
        console.error('[ChatStore] Failed to load messages:', err);
        if (!isBadReply(err)) return;
        // An empty conversation says so where its messages would be; one with messages in a notice.
        const conv = get().conversations.find((c) => c.id === conversationId);
        if (conv && conv.messages.length > 0) toast.error(BAD_REPLY);
        const next = withConversation(get().conversations, conversationId, (c) => ({ ...c, historyFailed: true }));
        if (next) set({ conversations: next });
      }
    },

    async loadOlderMessages(conversationId) {
      const conv = get().conversations.find((c) => c.id === conversationId);
      if (!conv || conv.hasMore === false || conv.messages.length === 0) return false;
      // The service knows only its own ids: a cursor the client made (the first turn of a new
      // conversation) finds nothing, and that empty page would end paging for good.
      const oldest = conv.messages[0];
      if (!oldest.stored || !oldest.id) return false;
      const cursor = oldest.id;
      try {
        const page = await fetchConversationMessages(conversationId, cursor, PAGE_SIZE);
        if (page.messages.length === 0) {
          const next = withConversation(get().conversations, conversationId, (c) => ({ ...c, hasMore: false }));
          if (next) set({ conversations: next });
          return false;
        }
        const older = page.messages.map((m) => mapStored(m, conversationId, null));
        const next = withConversation(get().conversations, conversationId, (c) => ({
          ...c,
          messages: mergeConsecutiveAssistantMessages([...older, ...c.messages]),
          hasMore: page.hasMore,
        }));
        if (next) set({ conversations: next });
        return true;
      } catch (err) {
        console.error('[ChatStore] Failed to load older messages:', err);
        if (isBadReply(err)) toast.error(BAD_REPLY);
        return false;
      }
    },

    createConversation() {
      const id = createUuid();
      const now = Date.now();
      const conv: Conversation = {
        id,
        title: DEFAULT_TITLE,
        createdAt: now,
        updatedAt: now,
        messages: [],
        todos: null,
        subtasks: null,
        local: true,
      };
      const list = get().conversations;
      const pinned = list.filter((c) => c.pinned === true);
      const rest = list.filter((c) => c.pinned !== true);
      set({ conversations: [...pinned, conv, ...rest], currentConversationId: id });
      return id;
    },

    reconcileConversation(clientId, serviceId) {
      if (!clientId || !serviceId) return;
      const list = get().conversations;
      const conv = list.find((c) => c.id === clientId);
      if (!conv || conv.local !== true) return;
      if (clientId === serviceId) {
        // The service took our id: the conversation is known to it now.
        set({ conversations: list.map((c) => (c.id === clientId ? { ...c, local: false } : c)) });
        sendWaitingTitle(clientId, serviceId);
        return;
      }
      recordConversationRedirect(clientId, serviceId);
      const exists = list.some((c) => c.id === serviceId);
      const conversations = exists
        ? list.filter((c) => c.id !== clientId)
        : list.map((c) =>
            c.id === clientId
              ? { ...c, id: serviceId, local: false, messages: c.messages.map((m) => ({ ...m, conversationId: serviceId })) }
              : c,
          );
      const current = get().currentConversationId === clientId ? serviceId : get().currentConversationId;
      set({ conversations, currentConversationId: current });
      storeLinks().renameConnection(clientId, serviceId);
      sendWaitingTitle(clientId, serviceId);
    },

    setCurrentConversation(conversationId) {
      set({ currentConversationId: conversationId });
      const conv = get().conversations.find((c) => c.id === conversationId);
      if (conv && conv.messages.length === 0 && get().loaded) void get().loadMessages(conversationId);
    },

    async togglePin(conversationId, pinned) {
      try {
        await setConversationPinnedOnServer(conversationId, pinned);
      } catch (err) {
        console.error('[ChatStore] togglePin failed:', err);
        throw err;
      }
      const next = withConversation(get().conversations, conversationId, (c) => ({
        ...c,
        pinned,
        pinnedAt: pinned ? Date.now() : null,
      }));
      if (next) set({ conversations: sortConversations(next) });
    },

    renameConversation(conversationId, title) {
      const clean = title.trim() || DEFAULT_TITLE;
      const next = withConversation(get().conversations, conversationId, (c) => ({ ...c, title: clean }));
      if (next) set({ conversations: next });
      sendTitle(conversationId, clean, true);
    },

    deleteConversation(conversationId) {
      waitingTitles.delete(conversationId);
      const wasCurrent = get().currentConversationId === conversationId;
      const conversations = get().conversations.filter((c) => c.id !== conversationId);
      const nextCurrent = wasCurrent ? (conversations[0]?.id ?? null) : get().currentConversationId;
      set({ conversations, currentConversationId: nextCurrent });
      if (wasCurrent && nextCurrent !== null) get().setCurrentConversation(nextCurrent);
      storeLinks().disconnect(conversationId);
      useUIStore.getState().purgeQueueFor(conversationId);
      clearStreamingMessageId(conversationId);
      markTurnInactive(conversationId);
      deleteConversationOnServer(conversationId).catch(() => {
        // already gone locally
      });
    },

    addMessage(message) {
      const list = get().conversations;
      const conv = list.find((c) => c.id === message.conversationId);
      const isFirstUser =
        message.role === 'user' && (!conv || conv.messages.length === 0 || !conv.messages.some((m) => m.role === 'user'));
      const oldTitle = conv?.title;
      let title = isDefaultTitle(oldTitle) ? DEFAULT_TITLE : (oldTitle as string);
      if (isFirstUser && isDefaultTitle(oldTitle)) {
        const source = message.content !== '' ? message.content : (titleFromAttachments(message) ?? DEFAULT_TITLE);
        title = autoTitleFromText(source);
      }
      if (title !== DEFAULT_TITLE && title !== oldTitle) sendTitle(message.conversationId, title);
      if (!conv) return;
      rememberHome(message.id, conv.id);
      const next = withConversation(list, conv.id, (c) => ({
        ...c,
        title,
        messages: [...c.messages, message],
        updatedAt: Date.now(),
      }));
      if (next) set({ conversations: sortConversations(next) });
    },

    updateMessage(messageId, fields) {
      changeMessage(messageId, (m) => ({ ...m, ...fields }));
    },

    removeMessage(messageId) {
      const list = get().conversations;
      let changed = false;
      const conversations = list.map((c) => {
        if (!c.messages.some((m) => m.id === messageId)) return c;
        changed = true;
        return { ...c, messages: c.messages.filter((m) => m.id !== messageId) };
      });
      messageHome.delete(messageId);
      if (changed) set({ conversations });
    },

    appendStreamChunk(messageId, text) {
      if (!text) return;
      changeMessage(messageId, (m) => ({ ...m, content: m.content + text }));
    },

    appendThinkingChunk(messageId, text) {
      if (!text) return;
      changeMessage(messageId, (m) => ({ ...m, thinking: (m.thinking ?? '') + text }));
    },

    appendEvent(messageId, event) {
      changeMessage(messageId, (m) => ({ ...m, events: [...(m.events ?? []), event] }));
    },

    appendFile(messageId, file) {
      changeMessage(messageId, (m) => ({ ...m, files: [...(m.files ?? []), file] }));
    },

    updateConversationTodos(conversationId, todos) {
      const next = withConversation(get().conversations, resolveConversationId(conversationId), (c) => ({ ...c, todos }));
      if (next) set({ conversations: next });
    },

    updateConversationSubtasks(conversationId, subtasks) {
      const next = withConversation(get().conversations, conversationId, (c) => ({ ...c, subtasks }));
      if (next) set({ conversations: next });
    },

    setConversationContext(conversationId, fields) {
      const next = withConversation(get().conversations, conversationId, (c) =>
        fields === null
          ? { ...c, contextTokens: null, suggestCompact: false, compacting: false }
          : {
              ...c,
              ...('contextTokens' in fields ? { contextTokens: fields.contextTokens } : {}),
              ...('suggestCompact' in fields ? { suggestCompact: fields.suggestCompact } : {}),
              ...('compacting' in fields ? { compacting: fields.compacting } : {}),
            },
      );
      if (next) set({ conversations: next });
    },

    resolveConversationId,

    requestSettingsTab: (tab) => set({ settingsTabRequest: tab }),
    clearSettingsTabRequest: () => set({ settingsTabRequest: null }),
    setMeetingTranscript: (text) => set({ meetingTranscript: text }),
    setMeetingResult: (minutes, error, folderId) =>
      set({ meetingMinutes: minutes, meetingError: error, meetingFolderId: folderId ?? null }),
  };
});

// Only the open conversation is kept across reloads, and it is written only
// when it changes, never on a streamed piece of text.
useChatStore.subscribe((state, prev) => {
  if (state.currentConversationId !== prev.currentConversationId) writePersistedCurrent(state.currentConversationId);
});

// Signing out forgets which replies stream and which turns run; the list, the caches and
// the redirects stay until the next workspace reset or page load.
registerSignOutHook(() => {
  clearActiveTurns();
  clearAllStreamingMessageIds();
});

/** Test-only: back to a fresh page's state. */
export function resetChatStoreForTests(): void {
  storeGeneration += 1;
  loadingConversations = false;
  messageHome.clear();
  waitingTitles.clear();
  useChatStore.setState({ ...freshFields(), currentConversationId: null });
}

/** The message with that id, in whichever conversation holds it, with that conversation's id. */
export function findStoredMessage(messageId: string): { message: Message; conversationId: string } | null {
  const { conversations } = useChatStore.getState();
  const at = findMessage(conversations, messageId);
  if (!at) return null;
  return { message: conversations[at.ci].messages[at.mi], conversationId: conversations[at.ci].id };
}

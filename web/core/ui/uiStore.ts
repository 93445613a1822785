// Shared chat-workspace state that several screens touch. Lives in memory
// only: a reload starts empty.
import { create } from 'zustand';
import type { Attachment, Broadcast, LocalReadRequest, QueuedMessage } from './types';

export const INPUT_HISTORY_LIMIT = 50;

export interface UIState {
  inputText: string;
  attachments: Attachment[];
  sidebarOpen: boolean;
  /** Queued messages of all conversations, oldest first. */
  messageQueue: QueuedMessage[];
  isProcessing: boolean;
  /** Sent texts per conversation id, oldest first. */
  inputHistoryMap: Record<string, string[]>;
  /** At most one per code, in order of arrival. */
  broadcasts: Broadcast[];
  memberCenterOpen: boolean;
  connectorOpen: boolean;
  skillsOpen: boolean;
  /** Set and cleared directly by its owners (stream handler, consent dialog). */
  pendingLocalRead: LocalReadRequest | null;

  setInputText(text: string): void;
  addAttachment(attachment: Attachment): void;
  removeAttachment(name: string): void;
  clearAttachments(): void;
  resetInput(): void;
  toggleSidebar(): void;
  setSidebarOpen(open: boolean): void;
  setConnectorOpen(open: boolean): void;
  setSkillsOpen(open: boolean): void;
  setMemberCenterOpen(open: boolean): void;
  enqueueMessage(message: QueuedMessage): void;
  dequeueMessage(): QueuedMessage | undefined;
  dequeueMessageFor(conversationId: string): QueuedMessage | undefined;
  removeQueuedMessage(id: string): void;
  purgeQueueFor(conversationId: string): void;
  updateQueuedMessage(id: string, fields: Partial<QueuedMessage>): void;
  setProcessing(processing: boolean): void;
  pushInputHistory(conversationId: string, text: string): void;
  pushBroadcast(code: number, message: string): void;
  dismissBroadcast(code: number): void;
}

export const useUIStore = create<UIState>()((set, get) => ({
  inputText: '',
  attachments: [],
  sidebarOpen: true,
  messageQueue: [],
  isProcessing: false,
  inputHistoryMap: {},
  broadcasts: [],
  memberCenterOpen: false,
  connectorOpen: false,
  skillsOpen: false,
  pendingLocalRead: null,

  setInputText: (text) => set({ inputText: text }),

  addAttachment: (attachment) => {
    const { attachments } = get();
    if (attachments.some((a) => a.name === attachment.name && a.size === attachment.size)) return;
    set({ attachments: [...attachments, attachment] });
  },

  removeAttachment: (name) => set({ attachments: get().attachments.filter((a) => a.name !== name) }),

  clearAttachments: () => set({ attachments: [] }),

  resetInput: () => set({ inputText: '', attachments: [] }),

  toggleSidebar: () => set({ sidebarOpen: !get().sidebarOpen }),

  setSidebarOpen: (open) => set({ sidebarOpen: open }),

  setConnectorOpen: (open) => set({ connectorOpen: open }),

  setSkillsOpen: (open) => set({ skillsOpen: open }),

  setMemberCenterOpen: (open) => {
    // Subscribers are not woken when nothing changes.
    if (get().memberCenterOpen === open) return;
    set({ memberCenterOpen: open });
  },

  enqueueMessage: (message) => set({ messageQueue: [...get().messageQueue, message] }),

  dequeueMessage: () => {
    const [first, ...rest] = get().messageQueue;
    if (!first) return undefined;
    set({ messageQueue: rest });
    return first;
  },

  dequeueMessageFor: (conversationId) => {
    const queue = get().messageQueue;
    const index = queue.findIndex((m) => m.conversationId === conversationId);
    if (index < 0) return undefined;
    set({ messageQueue: queue.filter((_, i) => i !== index) });
    return queue[index];
  },

  removeQueuedMessage: (id) => set({ messageQueue: get().messageQueue.filter((m) => m.id !== id) }),

  purgeQueueFor: (conversationId) =>
    set({ messageQueue: get().messageQueue.filter((m) => m.conversationId !== conversationId) }),

  updateQueuedMessage: (id, fields) =>
    set({ messageQueue: get().messageQueue.map((m) => (m.id === id ? { ...m, ...fields } : m)) }),

  setProcessing: (processing) => set({ isProcessing: processing }),

  pushInputHistory: (conversationId, text) => {
    const entry = text.trim();
    if (!entry) return;
    const map = get().inputHistoryMap;
    const list = map[conversationId] ?? [];
    if (list[list.length - 1] === entry) return;
    set({ inputHistoryMap: { ...map, [conversationId]: [...list, entry].slice(-INPUT_HISTORY_LIMIT) } });
  },

  pushBroadcast: (code, message) => {
    const { broadcasts } = get();
    // While a code is shown, later ones of that code are dropped.
    if (broadcasts.some((b) => b.code === code)) return;
    set({ broadcasts: [...broadcasts, { code, message }] });
  },

  dismissBroadcast: (code) => set({ broadcasts: get().broadcasts.filter((b) => b.code !== code) }),
}));

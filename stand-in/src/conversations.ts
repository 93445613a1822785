// Stored conversations of the agent: their records, the conversation and message REST calls, the
// chat upload and the files it and the agent's deliveries are served under, and a conversation's
// attachments by name.
// The routes are in routes/conversations.ts.
import { randomBytes } from 'node:crypto';
import { type Reply } from './http.ts';
import { type JsonObject } from './rules.ts';

export const CHAT_UPLOAD_MAX_BYTES = 512 * 1024 * 1024;
export const CHAT_FILE_PREFIX = '/api/files/chat/';
export const PAGE_MAX = 200;
export const TITLE_MAX = 100;

export const CONV_MSG = {
  notFound: '对话不存在',
  messageNotFound: '消息不存在',
  titleRequired: '标题需为1-100个字符',
  uploadTooLarge: '文件不能超过512MB',
  uploadMissing: '请选择文件',
  badCursor: '游标消息不存在',
} as const;

export interface Todo {
  content: string;
  status: string;
}

export interface StoredMessage {
  id: string;
  role: 'user' | 'assistant';
  content: string;
  contentType: string;
  thinking: string;
  events: unknown[];
  attachments: { type: string; name: string; mimeType: string; data: string; size: number; url: string }[];
  files: { filename: string; mimeType: string; data: string }[];
  timestamp: number;
}

export interface ConversationRecord {
  id: string;
  userId: string;
  workspaceId: string | null;
  title: string;
  createdAt: number;
  updatedAt: number;
  pinned: boolean;
  pinnedAt: number | null;
  todos: Todo[] | null;
  subtasks: unknown[] | null;
  messages: StoredMessage[];
}

export interface ChatFile {
  ownerId: string;
  name: string;
  mimeType: string;
  data: Buffer;
}

export function newId(prefix: string): string {
  return `${prefix}-${randomBytes(12).toString('hex')}`;
}

/** The agent's stored data: conversations by id, and chat files by their served name. */
export class Conversations {
  readonly byId = new Map<string, ConversationRecord>();
  /** Served name (under CHAT_FILE_PREFIX) → file. */
  readonly files = new Map<string, ChatFile>();
  /** serverPath given by the chat upload → served name (without the prefix). */
  readonly uploads = new Map<string, string>();

  clear(): void {
    this.byId.clear();
    this.files.clear();
    this.uploads.clear();
  }

  create(userId: string, id: string, workspaceId: string | null, now: number): ConversationRecord {
    const record: ConversationRecord = {
      id,
      userId,
      workspaceId,
      title: '新对话',
      createdAt: now,
      updatedAt: now,
      pinned: false,
      pinnedAt: null,
      todos: null,
      subtasks: null,
      messages: [],
    };
    this.byId.set(id, record);
    return record;
  }

  own(userId: string, id: string): ConversationRecord | null {
    const record = this.byId.get(id);
    return record && record.userId === userId ? record : null;
  }

  addMessage(conversation: ConversationRecord, message: Omit<StoredMessage, 'id'>): StoredMessage {
    const stored = { id: newId('msg'), ...message };
    conversation.messages.push(stored);
    conversation.updatedAt = Math.max(conversation.updatedAt, message.timestamp);
    if (conversation.title === '新对话' && message.role === 'user' && message.content.trim() !== '') {
      conversation.title = message.content.trim().slice(0, 30);
    }
    return stored;
  }

  /** Keeps a file and answers the address it is served under. */
  putFile(ownerId: string, name: string, mimeType: string, data: Buffer): string {
    const served = `${randomBytes(16).toString('hex')}`;
    this.files.set(served, { ownerId, name, mimeType, data });
    return CHAT_FILE_PREFIX + served;
  }
}

export function listItem(c: ConversationRecord): JsonObject {
  return {
    id: c.id,
    title: c.title,
    createdAt: c.createdAt,
    updatedAt: c.updatedAt,
    pinned: c.pinned,
    pinnedAt: c.pinnedAt,
    todos: c.todos,
    subtasks: c.subtasks,
    messageCount: c.messages.length,
  };
}

export function fileReply(file: { name: string; mimeType: string; data: Buffer }): Reply {
  return {
    status: 200,
    bytes: file.data,
    contentType: file.mimeType,
    headers: {
      'Content-Disposition': `attachment; filename*=UTF-8''${encodeURIComponent(file.name)}`,
      'Content-Security-Policy': "default-src 'none'; sandbox",
    },
  };
}

/** The name under which the service keeps an upload in a conversation's folder. */
export function storedUploadName(name: string): string {
  return name
    .replace(/[\\/]/g, '_')
    .replace(/\.\./g, '_')
    .replace(/[^A-Za-z0-9\u4e00-\u9fff._-]/g, '_')
    .replace(/_{2,}/g, '_')
    .trim();
}

export type StoredAttachment = StoredMessage['attachments'][number];

// Only a conversation's upload folder is served here; the path is matched, never used as a file path.
export const UPLOAD_PATH = /^workspace\/([^/]+)\/uploads\/([^/]+)$/;

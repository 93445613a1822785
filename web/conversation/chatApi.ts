// The conversation calls of the service, with the shapes their replies must have.
import { ApiError } from '../core/api/apiError';
import { listReply } from '../core/api/listReply';
import { request } from '../core/api/request';
import { withoutBidiControls } from '../desktop/path';
import type { ProcessEvent, Subtask, Todo } from './types';

export interface ListedConversation {
  id: string;
  title: string;
  createdAt: number;
  updatedAt: number;
  pinned?: boolean;
  pinnedAt?: number | null;
  todos: Todo[] | null;
  subtasks: Subtask[] | null;
  messageCount: number;
}

export interface StoredAttachment {
  type: 'image' | 'file';
  name: string;
  mimeType: string;
  data: string;
  size: number;
  url?: string;
}

export interface StoredFile {
  filename: string;
  mimeType: string;
  data: string;
}

export interface StoredMessage {
  id: string;
  role: 'user' | 'assistant';
  content: string;
  contentType: string;
  thinking?: string;
  events?: ProcessEvent[];
  attachments?: StoredAttachment[];
  files?: StoredFile[];
  timestamp: number;
}

export interface MessagePage {
  messages: StoredMessage[];
  hasMore: boolean;
}

type Obj = Record<string, unknown>;

function isObj(v: unknown): v is Obj {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

function text(v: unknown, fallback = ''): string {
  return typeof v === 'string' ? v : fallback;
}

function num(v: unknown, fallback = 0): number {
  return typeof v === 'number' && Number.isFinite(v) ? v : fallback;
}

function list<T>(v: unknown, item: (x: unknown) => T | null): T[] | undefined {
  if (!Array.isArray(v)) return undefined;
  const out: T[] = [];
  for (const x of v) {
    const t = item(x);
    if (t !== null) out.push(t);
  }
  return out;
}

const TODO_STATUSES = new Set(['pending', 'in_progress', 'completed', 'failed']);

export function toTodo(v: unknown): Todo | null {
  if (!isObj(v) || typeof v.content !== 'string' || !TODO_STATUSES.has(v.status as string)) return null;
  return { content: v.content, status: v.status as Todo['status'] };
}

/** A task list of the service: null for null or anything that is not a list. */
export function toTodoList(v: unknown): Todo[] | null {
  return list(v, toTodo) ?? null;
}

function toSubtask(v: unknown): Subtask | null {
  if (!isObj(v) || typeof v.id !== 'string') return null;
  const phase = v.phase === 'done' || v.phase === 'failed' ? v.phase : 'running';
  const s: Subtask = { id: v.id, description: text(v.description, '子任务') || '子任务', phase };
  if (typeof v.tool === 'string') s.tool = v.tool;
  if (typeof v.detail === 'string') s.detail = v.detail;
  if (typeof v.summary === 'string') s.summary = v.summary;
  return s;
}

function toListed(v: unknown): ListedConversation | null {
  if (!isObj(v) || typeof v.id !== 'string' || v.id === '') return null;
  return {
    id: v.id,
    title: text(v.title),
    createdAt: num(v.createdAt),
    updatedAt: num(v.updatedAt),
    pinned: v.pinned === true,
    pinnedAt: typeof v.pinnedAt === 'number' ? v.pinnedAt : null,
    todos: toTodoList(v.todos),
    subtasks: list(v.subtasks, toSubtask) ?? null,
    messageCount: num(v.messageCount),
  };
}

function toEvent(v: unknown): ProcessEvent | null {
  if (!isObj(v) || typeof v.type !== 'string') return null;
  return { type: v.type, content: v.content };
}

function toStoredAttachment(v: unknown): StoredAttachment | null {
  if (!isObj(v) || typeof v.name !== 'string') return null;
  const a: StoredAttachment = {
    type: v.type === 'image' ? 'image' : 'file',
    name: withoutBidiControls(v.name),
    mimeType: text(v.mimeType),
    data: text(v.data),
    size: num(v.size),
  };
  if (typeof v.url === 'string') a.url = v.url;
  return a;
}

function toStoredFile(v: unknown): StoredFile | null {
  if (!isObj(v) || typeof v.filename !== 'string') return null;
  return { filename: withoutBidiControls(v.filename), mimeType: text(v.mimeType), data: text(v.data) };
}

function toStoredMessage(v: unknown): StoredMessage | null {
  if (!isObj(v) || typeof v.id !== 'string' || (v.role !== 'user' && v.role !== 'assistant')) return null;
  const m: StoredMessage = {
    id: v.id,
    role: v.role,
    content: text(v.content),
    contentType: text(v.contentType, 'text'),
    timestamp: num(v.timestamp),
  };
  if (typeof v.thinking === 'string') m.thinking = v.thinking;
  const events = list(v.events, toEvent);
  if (events) m.events = events;
  const attachments = list(v.attachments, toStoredAttachment);
  if (attachments) m.attachments = attachments;
  const files = list(v.files, toStoredFile);
  if (files) m.files = files;
  return m;
}

/**
 * The usable elements of the reply's list; null when there is no list, or when it has elements and
 * not one of them is usable (a list nested in itself, say): that reply is unusable, not empty.
 */
function usableList<T>(reply: unknown, key: string, item: (x: unknown) => T | null): T[] | null {
  const kept = listReply(reply, key, item);
  if (kept === null || kept.length > 0) return kept;
  return (reply as Record<string, unknown[]>)[key].length > 0 ? null : kept;
}

function listShape(reply: unknown): ListedConversation[] | null {
  return usableList(reply, 'conversations', toListed);
}

function pageShape(reply: unknown): MessagePage | null {
  const messages = usableList(reply, 'messages', toStoredMessage);
  return messages && { messages, hasMore: (reply as { hasMore?: unknown }).hasMore === true };
}

const enc = encodeURIComponent;

/**
 * A successful reply the client could not use: a body that is not JSON (the parser's error) or
 * one its shape refused (an ApiError of the 2xx status).
 */
export function isBadReply(err: unknown): boolean {
  return err instanceof SyntaxError || (err instanceof ApiError && err.status >= 200 && err.status <= 299);
}

export function fetchConversationList(workspaceId: string | null): Promise<ListedConversation[]> {
  const query = workspaceId ? `?workspaceId=${enc(workspaceId)}` : '';
  return request('GET', `/api/conversations${query}`, undefined, listShape);
}

export function fetchConversationMessages(conversationId: string, before?: string, limit = 50): Promise<MessagePage> {
  let path = `/api/conversations/${enc(conversationId)}/messages?limit=${enc(String(limit))}`;
  if (before) path += `&before=${enc(before)}`;
  return request('GET', path, undefined, pageShape);
}

export async function renameConversationOnServer(conversationId: string, title: string): Promise<void> {
  await request('PATCH', `/api/conversations/${enc(conversationId)}`, { title });
}

export async function setConversationPinnedOnServer(conversationId: string, pinned: boolean): Promise<void> {
  await request('PUT', `/api/conversations/${enc(conversationId)}/pin`, { pinned });
}

export async function deleteConversationOnServer(conversationId: string): Promise<void> {
  await request('DELETE', `/api/conversations/${enc(conversationId)}`);
}

export async function deleteMessageOnServer(messageId: string): Promise<void> {
  await request('DELETE', `/api/messages/${enc(messageId)}`);
}

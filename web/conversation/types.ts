// Records of the chat store: what the engine keeps of each conversation.
import type { Attachment } from '../core/ui/types';

export type { Attachment };

export type TodoStatus = 'pending' | 'in_progress' | 'completed' | 'failed';

/** One entry of the agent's task list; the service sends the whole list each time. */
export interface Todo {
  content: string;
  status: TodoStatus;
}

export type SubtaskPhase = 'running' | 'done' | 'failed';

export interface Subtask {
  id: string;
  description: string;
  phase: SubtaskPhase;
  tool?: string;
  detail?: string;
  summary?: string;
}

/** One row of a reply's process section; `content` is a text or a tool's JSON value. */
export interface ProcessEvent {
  type: string;
  content: unknown;
}

/** A file the agent delivered into a reply. */
export interface DeliveredFile {
  filename: string;
  mimeType: string;
  /** Base64; "" when only `url` is known. */
  data: string;
  url?: string;
  poster?: string;
  timestamp: number;
}

/** The agent's open question on a message. */
export interface AgentQuestion {
  waitingForUser?: boolean;
  pendingQuestion?: string;
  pendingOptions?: string[];
  pendingAskTimeoutSec?: number;
  askExpired?: boolean;
  autoSelectedAnswer?: string;
}

export type MessageStatus = 'sent' | 'pending' | 'delivered' | 'error';

export interface Message extends AgentQuestion {
  id: string;
  conversationId: string;
  role: 'user' | 'assistant';
  content: string;
  contentType: string;
  thinking?: string;
  events?: ProcessEvent[];
  attachments?: Attachment[];
  files?: DeliveredFile[];
  status: MessageStatus;
  timestamp: number;
  isStreaming?: boolean;
  toolRunningName?: string;
  toolElapsedSec?: number;
  toolLimitSec?: number;
  card?: 'recharge';
  /** The id is the service's: the message came in a page of the conversation (else the client made it). */
  stored?: boolean;
}

export interface Conversation {
  id: string;
  title: string;
  createdAt: number;
  updatedAt: number;
  /** Loaded part of the history, oldest first. */
  messages: Message[];
  pinned?: boolean;
  pinnedAt?: number | null;
  todos: Todo[] | null;
  subtasks: Subtask[] | null;
  /** Unset until the first page arrives. */
  hasMore?: boolean;
  /** Made on this client and not yet confirmed by the service. */
  local?: boolean;
  /** The last load of the history got a reply the client could not use. */
  historyFailed?: boolean;
  contextTokens?: number | null;
  suggestCompact?: boolean;
  compacting?: boolean;
}

export interface ContextFields {
  contextTokens?: number | null;
  suggestCompact?: boolean;
  compacting?: boolean;
}

export const DEFAULT_TITLE = '新对话';

// The agent socket's messages in both directions, its address and the audio frame layout.
import { API_BASE_URL } from '../core/config';
import type { Platform } from '../core/session/presence';

/** Scheme and host of the agent socket, fixed when the bundle is built. */
export const AGENT_WS_BASE_URL: string =
  (typeof __AGENT_WS_BASE_URL__ === 'string' ? __AGENT_WS_BASE_URL__ : '').replace(/\/+$/, '') || wsBaseFrom(API_BASE_URL);

/** The same for every user and device; a build setting, never logged. */
export const FIXED_CLIENT_TOKEN: string = typeof __FIXED_CLIENT_TOKEN__ === 'string' ? __FIXED_CLIENT_TOKEN__ : '';

function wsBaseFrom(httpBase: string): string {
  return httpBase.replace(/^http(s?):/i, (_m, s: string) => `ws${s}:`);
}

export interface AgentAddressParts {
  userId: string;
  deviceId: string;
  workspaceId: string | null;
  platform: Platform;
  sessionId: string;
  /** The sign-in token; goes last so the fixed parameters keep their order. */
  authToken: string;
}

/** The socket address: parameters in their fixed order, each value URI-encoded. */
export function buildAgentSocketUrl(parts: AgentAddressParts, base: string = AGENT_WS_BASE_URL): string {
  const params: [string, string][] = [
    ['token', FIXED_CLIENT_TOKEN],
    ['userId', parts.userId],
    ['deviceId', parts.deviceId],
  ];
  if (parts.workspaceId) params.push(['workspaceId', parts.workspaceId]);
  params.push(['platform', parts.platform], ['sessionId', parts.sessionId], ['authToken', parts.authToken]);
  const query = params.map(([k, v]) => `${k}=${encodeURIComponent(v)}`).join('&');
  return `${base.replace(/\/+$/, '')}/ws?${query}`;
}

// ---- shared shapes ----

export type TodoStatus = 'pending' | 'in_progress' | 'completed' | 'failed';
export interface Todo {
  content: string;
  status: TodoStatus;
}

export type SaveTarget = 'default' | 'downloads' | 'desktop' | 'documents' | 'pictures' | 'videos';

export interface LocalListEntry {
  name: string;
  type: '目录' | '文件';
  size?: number;
}

// ---- client to service ----

export interface PingMessage {
  type: 'ping';
}
export interface ChatMessage {
  type: 'chat';
  content: string;
  images: [];
}
export interface FileMessage {
  type: 'file';
  filename: string;
  /** Base64 without a data: prefix, or "" when uploaded first. */
  content: string;
  serverPath?: string;
  size: number;
  mimeType: string;
  description?: string;
}
export interface UserAnswerMessage {
  type: 'user_answer';
  answer: string;
}
export interface AbortMessage {
  type: 'abort';
}
export interface CompactContextMessage {
  type: 'compact_context';
}
export interface LocalReadResponseMessage {
  type: 'local_read_response';
  id: string;
  ok: boolean;
  content?: string;
  list?: LocalListEntry[];
  url?: string;
  error?: string;
}
export interface MeetingControlMessage {
  type: 'meeting_start' | 'meeting_pause' | 'meeting_resume' | 'meeting_stop';
}

export type ClientMessage =
  | PingMessage
  | ChatMessage
  | FileMessage
  | UserAnswerMessage
  | AbortMessage
  | CompactContextMessage
  | LocalReadResponseMessage
  | MeetingControlMessage;

// ---- the text of a frame ----

/** From this length a Base64 `content` goes into the frame as it is, not through JSON.stringify. */
export const SPLICED_CONTENT_MIN = 64 * 1024;
const BASE64_TEXT = /^[A-Za-z0-9+/]*={0,2}$/;

/** JSON with every character past ASCII escaped, so that the frame it joins stays a one-byte string. */
function asciiJson(value: unknown): string {
  return JSON.stringify(value).replace(/[\u007f-\uffff]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`);
}

/**
 * The frame's text. An attachment of 16 MiB is 22 million characters of Base64: stringifying it
 * checks and copies each of them, and one name in Chinese turns the whole frame into a two-byte
 * string twice the size, which the socket then converts again. Base64 needs no escaping, so a
 * long `content` that is Base64 is joined to the rest of the frame as it is, and the rest is kept
 * to ASCII.
 */
export function frameText(message: ClientMessage): string {
  const parts = frameParts(message);
  return parts.length === 1 ? parts[0]! : `${parts[0]}${parts[1]}${parts[2]}`;
}

/**
 * The frame's text in the parts it is joined from: the long Base64 `content` is a part of its own,
 * so that a socket that can take the parts (a worker's) never has the whole frame made on the page.
 */
export function frameParts(message: ClientMessage): string[] {
  const content = 'content' in message ? message.content : undefined;
  if (typeof content !== 'string' || content.length < SPLICED_CONTENT_MIN || !BASE64_TEXT.test(content)) return [JSON.stringify(message)];
  const rest: Record<string, unknown> = { ...message };
  delete rest.content;
  return [`${asciiJson(rest).slice(0, -1)},"content":"`, content, '"}'];
}

// ---- service to client ----
// As checked on arrival (frameShape.ts): a frame the client cannot use never gets this far.

export interface ReadyMessage {
  type: 'ready';
  /** "" when the service gave none: the connection's own id stands in. */
  sessionId: string;
  turnActive: boolean;
  isNew?: boolean;
  todos?: Todo[] | null;
}
export interface PongMessage {
  type: 'pong';
}
export interface KickedMessage {
  type: 'kicked';
}
export interface MessageStartMessage {
  type: 'message_start';
}
export interface MessageUpdateMessage {
  type: 'message_update';
  /** `delta` is "" for events other than the two pieces. */
  assistantMessageEvent: { type: 'text_delta' | 'thinking_delta' | string; delta: string };
}
export interface ToolExecutionStartMessage {
  type: 'tool_execution_start';
  toolName: string;
  /** The question's fields, for "ask_user" only. */
  options?: string[];
  timeoutSec?: number;
  question?: string;
  prompt?: string;
  query?: string;
  content?: string;
  text?: string;
  message?: string;
}
export interface ToolExecutionUpdateMessage {
  type: 'tool_execution_update';
  content: unknown;
}
export interface ToolExecutionEndMessage {
  type: 'tool_execution_end';
  result: unknown;
}
export interface ToolProgressMessage {
  type: 'tool_progress';
  toolName: string;
  elapsedSec: number;
  limitSec: number;
}
export interface AskUserMessage {
  type: 'ask_user';
  question: string;
  options?: string[];
  /** Positive; absent means no countdown. */
  timeoutSec?: number;
}
export interface AskAutoSelectedMessage {
  type: 'ask_auto_selected';
  answer: string;
  timeoutSec: number;
}
export interface AskExpiredMessage {
  type: 'ask_expired';
}
export interface LocalReadRequestMessage {
  type: 'local_read_request';
  id: string;
  /** "list" lists a directory; every other value the service sent reads a file. */
  kind: 'list' | 'read';
  path: string;
}
export interface FileDownloadMessage {
  type: 'file_download';
  filename: string;
  content: string;
  mimeType?: string;
  poster?: string;
  /** A `SaveTarget`; any other text saves into the default folder. */
  saveTo?: string;
}
export interface TodoUpdateMessage {
  type: 'todo_update';
  todos: Todo[] | null;
  conversationId?: string;
}
export interface SubtaskMessage {
  type: 'subtask';
  id: string;
  phase: 'start' | 'progress' | 'end';
  description: string;
  tool: string;
  detail: string;
  ok: boolean;
  summary: string;
}
export interface ContextStatusMessage {
  type: 'context_status';
  tokens: number | null;
  suggestCompact: boolean;
  compacting: boolean;
}
export interface ContextCompactedMessage {
  type: 'context_compacted';
  ok: boolean;
  source?: string;
  message?: string;
}
export interface AgentEndMessage {
  type: 'agent_end';
}
export interface ErrorMessage {
  type: 'error';
  code?: number;
  /** A message that was not text, as its JSON text. */
  message?: string;
}
export interface MeetingStartedMessage {
  type: 'meeting_started';
}
export interface MeetingStoppedMessage {
  type: 'meeting_stopped';
  text: string;
}
export interface MeetingTranscriptMessage {
  type: 'meeting_transcript';
  text: string;
}
export interface MeetingErrorMessage {
  type: 'meeting_error';
  error?: string;
}
export interface MeetingCreditExhaustedMessage {
  type: 'meeting_credit_exhausted';
  message?: string;
}
export interface IgnoredMessage {
  type: 'chat_start' | 'chat_end' | 'agent_start' | 'turn_start' | 'turn_end' | 'message_end' | 'file_received';
}

export type ServiceMessage =
  | ReadyMessage
  | PongMessage
  | KickedMessage
  | MessageStartMessage
  | MessageUpdateMessage
  | ToolExecutionStartMessage
  | ToolExecutionUpdateMessage
  | ToolExecutionEndMessage
  | ToolProgressMessage
  | AskUserMessage
  | AskAutoSelectedMessage
  | AskExpiredMessage
  | LocalReadRequestMessage
  | FileDownloadMessage
  | TodoUpdateMessage
  | SubtaskMessage
  | ContextStatusMessage
  | ContextCompactedMessage
  | AgentEndMessage
  | ErrorMessage
  | MeetingStartedMessage
  | MeetingStoppedMessage
  | MeetingTranscriptMessage
  | MeetingErrorMessage
  | MeetingCreditExhaustedMessage
  | IgnoredMessage;

/** Types that change nothing and log nothing. */
export const IGNORED_TYPES: ReadonlySet<string> = new Set([
  'chat_start',
  'chat_end',
  'agent_start',
  'turn_start',
  'turn_end',
  'message_end',
  'file_received',
]);

// ---- close codes ----

export const CLOSE_AUTH_INVALID = 4001;
export const CLOSE_SIGNED_IN_ELSEWHERE = 4002;
export const SIGNED_IN_ELSEWHERE_TEXT = '账号在其他设备登录，已自动下线';

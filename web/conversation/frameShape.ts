// The agent socket's frames, checked field by field as they arrive: a field the client must have
// (a file's name, a request's id) makes the frame unusable when it is missing or of another type;
// any other field of the wrong type takes its default or is left out. Nothing unchecked reaches
// the folding, the stores or the screens.
import { withoutBidiControls } from '../desktop/path';
import { toTodoList } from './chatApi';
import { IGNORED_TYPES, type ServiceMessage } from './protocol';

type Obj = Record<string, unknown>;

/** The checked message, or why the frame cannot be used. */
export type FrameCheck = { ok: true; message: ServiceMessage } | { ok: false; problem: string };

const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const text = (v: unknown): string => (typeof v === 'string' ? v : '');
const filled = (v: unknown): v is string => typeof v === 'string' && v !== '';

/** A number, or a text that reads as one; 0 otherwise. */
function readNumber(v: unknown): number {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) ? n : 0;
}

/** Any JSON value as text: texts as they are, nothing as "", the rest as JSON. */
function asText(v: unknown): string {
  if (typeof v === 'string') return v;
  if (v === undefined || v === null) return '';
  return typeof v === 'object' ? JSON.stringify(v) : String(v);
}

/** The fields of a question: options that are non-blank texts, a positive time-out. */
function questionFields(m: Obj): Obj {
  const out: Obj = {};
  if (Array.isArray(m.options)) out.options = m.options.filter((o): o is string => typeof o === 'string' && o.trim() !== '');
  if (typeof m.timeoutSec === 'number' && m.timeoutSec > 0) out.timeoutSec = m.timeoutSec;
  return out;
}

const QUESTION_KEYS = ['question', 'prompt', 'query', 'content', 'text', 'message'] as const;
const SUBTASK_PHASES = new Set(['start', 'progress', 'end']);

/** Texts kept when they are texts, left out otherwise. */
function optionalTexts(m: Obj, keys: readonly string[], out: Obj): Obj {
  for (const key of keys) if (typeof m[key] === 'string') out[key] = m[key];
  return out;
}

// One check per kind: the usable message, or the problem as a short text.
const CHECKS: Record<string, (m: Obj) => Obj | string> = {
  ready: (m) => {
    const out: Obj = { sessionId: text(m.sessionId), turnActive: m.turnActive === true };
    if (typeof m.isNew === 'boolean') out.isNew = m.isNew;
    // Present only as a list or null: a list of another kind leaves the task list alone.
    if (Array.isArray(m.todos) || m.todos === null) out.todos = toTodoList(m.todos);
    return out;
  },
  message_update: (m) => {
    const event = m.assistantMessageEvent;
    if (!isObj(event) || typeof event.type !== 'string') return 'assistantMessageEvent is no event';
    // Only the two kinds of piece are read; other events pass without their fields.
    if (event.type !== 'text_delta' && event.type !== 'thinking_delta') return { assistantMessageEvent: { type: event.type, delta: '' } };
    if (typeof event.delta !== 'string') return 'assistantMessageEvent.delta is not text';
    return { assistantMessageEvent: { type: event.type, delta: event.delta } };
  },
  tool_execution_start: (m) => {
    const out: Obj = { toolName: text(m.toolName) };
    if (m.toolName === 'ask_user') Object.assign(out, questionFields(m), optionalTexts(m, QUESTION_KEYS, {}));
    return out;
  },
  tool_execution_update: (m) => ({ content: m.content }),
  tool_execution_end: (m) => ({ result: m.result }),
  tool_progress: (m) => ({ toolName: text(m.toolName), elapsedSec: readNumber(m.elapsedSec), limitSec: readNumber(m.limitSec) }),
  ask_user: (m) => ({ question: text(m.question), ...questionFields(m) }),
  ask_auto_selected: (m) => ({ answer: asText(m.answer), timeoutSec: typeof m.timeoutSec === 'number' && Number.isFinite(m.timeoutSec) ? m.timeoutSec : 120 }),
  local_read_request: (m) => {
    if (!filled(m.id)) return 'id is not text';
    if (typeof m.path !== 'string') return 'path is not text';
    return { id: m.id, kind: m.kind === 'list' ? 'list' : 'read', path: m.path };
  },
  file_download: (m) => {
    // The name is shown and offered for saving: no controls that would reorder what it shows.
    const filename = typeof m.filename === 'string' ? withoutBidiControls(m.filename) : '';
    if (filename === '') return 'filename is not text';
    if (typeof m.content !== 'string') return 'content is not text';
    const out: Obj = { filename, content: m.content };
    if (filled(m.mimeType)) out.mimeType = m.mimeType;
    return optionalTexts(m, ['poster', 'saveTo'], out);
  },
  todo_update: (m) => {
    const out: Obj = { todos: toTodoList(m.todos) };
    if (filled(m.conversationId)) out.conversationId = m.conversationId;
    return out;
  },
  subtask: (m) => {
    if (!filled(m.id)) return 'id is not text';
    if (typeof m.phase !== 'string' || !SUBTASK_PHASES.has(m.phase)) return 'phase is none of start, progress, end';
    return { id: m.id, phase: m.phase, description: text(m.description), tool: text(m.tool), detail: text(m.detail), ok: m.ok === true, summary: text(m.summary) };
  },
  context_status: (m) => ({
    tokens: typeof m.tokens === 'number' && Number.isFinite(m.tokens) ? m.tokens : null,
    suggestCompact: Boolean(m.suggestCompact),
    compacting: Boolean(m.compacting),
  }),
  context_compacted: (m) => optionalTexts(m, ['source', 'message'], { ok: m.ok === true }),
  error: (m) => {
    const out: Obj = {};
    if (typeof m.code === 'number' && Number.isFinite(m.code)) out.code = m.code;
    // A message that is not text is shown as its JSON text.
    if (m.message !== undefined) out.message = typeof m.message === 'string' ? m.message : JSON.stringify(m.message);
    return out;
  },
  meeting_stopped: (m) => (typeof m.text === 'string' ? { text: m.text } : 'text is not text'),
  meeting_transcript: (m) => (typeof m.text === 'string' ? { text: m.text } : 'text is not text'),
  meeting_error: (m) => optionalTexts(m, ['error'], {}),
  meeting_credit_exhausted: (m) => optionalTexts(m, ['message'], {}),
};

/**
 * Checks one parsed frame. Kinds without fields keep only their type; a kind the client does not
 * know passes as it came, for the folding to log.
 */
export function checkFrame(parsed: unknown): FrameCheck {
  if (!isObj(parsed) || typeof parsed.type !== 'string') return { ok: false, problem: 'no message type' };
  const type = parsed.type;
  const check = Object.hasOwn(CHECKS, type) ? CHECKS[type] : null;
  if (check === null) return { ok: true, message: (KNOWN_BARE.has(type) ? { type } : parsed) as unknown as ServiceMessage };
  const result = check(parsed);
  if (typeof result === 'string') return { ok: false, problem: `${type}: ${result}` };
  return { ok: true, message: { ...result, type } as unknown as ServiceMessage };
}

// Kinds that carry nothing but their type.
const KNOWN_BARE: ReadonlySet<string> = new Set([
  'pong',
  'kicked',
  'message_start',
  'ask_expired',
  'agent_end',
  'meeting_started',
  ...IGNORED_TYPES,
]);

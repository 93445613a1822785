// Every kind of service frame with fields of the wrong type: what the client keeps, and which
// frames it cannot use at all.
import { checkFrame } from './frameShape';

const NOT_TEXT = [null, 0, true, [], {}];

describe('frames the client cannot use', () => {
  test.each<[string, unknown, string]>([
    ['not an object', [1, 2], 'no message type'],
    ['null', null, 'no message type'],
    ['a type that is not text', { type: 5 }, 'no message type'],
    ...NOT_TEXT.map((filename): [string, unknown, string] => [`file_download named ${JSON.stringify(filename)}`, { type: 'file_download', filename, content: 'AAAA', mimeType: 'text/plain' }, 'file_download: filename is not text']),
    ['file_download named ""', { type: 'file_download', filename: '', content: 'AAAA' }, 'file_download: filename is not text'],
    ['file_download named with bidirectional controls only', { type: 'file_download', filename: '\u202E\u2066', content: 'AAAA' }, 'file_download: filename is not text'],
    ['file_download without a name', { type: 'file_download', content: 'AAAA', mimeType: 'text/plain' }, 'file_download: filename is not text'],
    ['file_download whose content is no text', { type: 'file_download', filename: 'a.txt', content: { data: 'AAAA' } }, 'file_download: content is not text'],
    ['local_read_request with a numeric id', { type: 'local_read_request', id: 7, kind: 'read', path: '/tmp/a' }, 'local_read_request: id is not text'],
    ['local_read_request without a path', { type: 'local_read_request', id: 'r1', kind: 'list' }, 'local_read_request: path is not text'],
    ['subtask with an id that is a list', { type: 'subtask', id: ['s1'], phase: 'start' }, 'subtask: id is not text'],
    ['subtask of an unknown phase', { type: 'subtask', id: 's1', phase: 'begin' }, 'subtask: phase is none of start, progress, end'],
    ['message_update without an event', { type: 'message_update', assistantMessageEvent: 'text_delta' }, 'message_update: assistantMessageEvent is no event'],
    ['message_update with an event of no type', { type: 'message_update', assistantMessageEvent: { delta: 'a' } }, 'message_update: assistantMessageEvent is no event'],
    ['message_update with a delta that is no text', { type: 'message_update', assistantMessageEvent: { type: 'text_delta', delta: 5 } }, 'message_update: assistantMessageEvent.delta is not text'],
    ['meeting_transcript without text', { type: 'meeting_transcript', text: null }, 'meeting_transcript: text is not text'],
    ['meeting_stopped with a list', { type: 'meeting_stopped', text: ['a'] }, 'meeting_stopped: text is not text'],
  ])('%s', (_name, frame, problem) => {
    expect(checkFrame(frame)).toEqual({ ok: false, problem });
  });
});

describe('frames kept with their fields checked', () => {
  test.each<[string, Record<string, unknown>, Record<string, unknown>]>([
    ['ready as sent', { type: 'ready', sessionId: 's', turnActive: true, isNew: false, todos: [{ content: 'a', status: 'pending' }] }, { type: 'ready', sessionId: 's', turnActive: true, isNew: false, todos: [{ content: 'a', status: 'pending' }] }],
    ['ready with fields of other types', { type: 'ready', sessionId: 5, turnActive: 'true', isNew: 0, todos: 'none' }, { type: 'ready', sessionId: '', turnActive: false }],
    ['ready with a task list of bad entries', { type: 'ready', sessionId: 's', todos: [{ content: 1, status: 'pending' }, 'x'] }, { type: 'ready', sessionId: 's', turnActive: false, todos: [] }],
    ['ready clearing the task list', { type: 'ready', sessionId: 's', todos: null }, { type: 'ready', sessionId: 's', turnActive: false, todos: null }],
    ['a piece of text', { type: 'message_update', assistantMessageEvent: { type: 'thinking_delta', delta: '想', extra: 1 } }, { type: 'message_update', assistantMessageEvent: { type: 'thinking_delta', delta: '想' } }],
    ['another event, its fields not read', { type: 'message_update', assistantMessageEvent: { type: 'text_end', content: {} } }, { type: 'message_update', assistantMessageEvent: { type: 'text_end', delta: '' } }],
    ['a tool start with a name of another type', { type: 'tool_execution_start', toolName: { name: 'bash' }, options: ['x'] }, { type: 'tool_execution_start', toolName: '' }],
    [
      'an ask_user tool start',
      { type: 'tool_execution_start', toolName: 'ask_user', question: 5, prompt: '选哪个？', options: ['甲', 2, ' ', null, '乙'], timeoutSec: -3 },
      { type: 'tool_execution_start', toolName: 'ask_user', prompt: '选哪个？', options: ['甲', '乙'] },
    ],
    ['tool output of any kind', { type: 'tool_execution_update', content: { rows: [1] } }, { type: 'tool_execution_update', content: { rows: [1] } }],
    ['a tool result of any kind', { type: 'tool_execution_end', result: null }, { type: 'tool_execution_end', result: null }],
    ['tool progress with readable and unreadable numbers', { type: 'tool_progress', toolName: 3, elapsedSec: '12', limitSec: { valueOf: 1, toString: 1 } }, { type: 'tool_progress', toolName: '', elapsedSec: 12, limitSec: 0 }],
    ['tool progress with blank and list numbers', { type: 'tool_progress', toolName: 'bash', elapsedSec: ' ', limitSec: [60] }, { type: 'tool_progress', toolName: 'bash', elapsedSec: 0, limitSec: 0 }],
    ['ask_user with fields of other types', { type: 'ask_user', question: ['q'], options: 'a,b', timeoutSec: '60' }, { type: 'ask_user', question: '' }],
    ['ask_user as sent', { type: 'ask_user', question: '继续？', options: ['是', '否'], timeoutSec: 60 }, { type: 'ask_user', question: '继续？', options: ['是', '否'], timeoutSec: 60 }],
    ['an answer that is an object that cannot become text by itself', { type: 'ask_auto_selected', answer: { toString: 1 }, timeoutSec: 'x' }, { type: 'ask_auto_selected', answer: '{"toString":1}', timeoutSec: 120 }],
    ['an answer that is a number', { type: 'ask_auto_selected', answer: 2, timeoutSec: 300 }, { type: 'ask_auto_selected', answer: '2', timeoutSec: 300 }],
    ['an absent answer', { type: 'ask_auto_selected' }, { type: 'ask_auto_selected', answer: '', timeoutSec: 120 }],
    ['a local read of another kind', { type: 'local_read_request', id: 'r1', kind: ['list'], path: '/tmp' }, { type: 'local_read_request', id: 'r1', kind: 'read', path: '/tmp' }],
    ['a local listing', { type: 'local_read_request', id: 'r1', kind: 'list', path: '~' }, { type: 'local_read_request', id: 'r1', kind: 'list', path: '~' }],
    [
      'a file with optional fields of other types',
      { type: 'file_download', filename: 'a.pdf', content: 'AAAA', mimeType: 5, poster: {}, saveTo: null },
      { type: 'file_download', filename: 'a.pdf', content: 'AAAA' },
    ],
    [
      'a file named with controls that reorder what it shows',
      { type: 'file_download', filename: '/home/u/.config/autostart/report\u202Efdp.desktop\u2069', content: 'AAAA' },
      { type: 'file_download', filename: '/home/u/.config/autostart/reportfdp.desktop', content: 'AAAA' },
    ],
    [
      'a file as sent',
      { type: 'file_download', filename: 'v.mp4', content: '', mimeType: 'video/mp4', poster: 'https://cdn.example/p.png', saveTo: 'videos' },
      { type: 'file_download', filename: 'v.mp4', content: '', mimeType: 'video/mp4', poster: 'https://cdn.example/p.png', saveTo: 'videos' },
    ],
    ['a task list that is no list', { type: 'todo_update', todos: { a: 1 }, conversationId: 4 }, { type: 'todo_update', todos: null }],
    ['a task list for another conversation', { type: 'todo_update', todos: [{ content: 'a', status: 'done' }, { content: 'b', status: 'failed' }], conversationId: 'c2' }, { type: 'todo_update', todos: [{ content: 'b', status: 'failed' }], conversationId: 'c2' }],
    [
      'a sub-task with texts of other types',
      { type: 'subtask', id: 's1', phase: 'end', description: 1, tool: {}, detail: [], ok: 'yes', summary: null },
      { type: 'subtask', id: 's1', phase: 'end', description: '', tool: '', detail: '', ok: false, summary: '' },
    ],
    ['context status of other types', { type: 'context_status', tokens: '12', suggestCompact: 1, compacting: '' }, { type: 'context_status', tokens: null, suggestCompact: true, compacting: false }],
    ['compaction ended with fields of other types', { type: 'context_compacted', ok: 'true', source: 1, message: { why: 'x' } }, { type: 'context_compacted', ok: false }],
    ['an error with a code that is text and an object message', { type: 'error', code: '452', message: { detail: '额度' } }, { type: 'error', message: '{"detail":"额度"}' }],
    ['an error with a null message', { type: 'error', code: 500, message: null }, { type: 'error', code: 500, message: 'null' }],
    ['an error with nothing', { type: 'error' }, { type: 'error' }],
    ['a meeting error with a number', { type: 'meeting_error', error: 3 }, { type: 'meeting_error' }],
    ['credits out with a list', { type: 'meeting_credit_exhausted', message: ['x'] }, { type: 'meeting_credit_exhausted' }],
    ['a transcript', { type: 'meeting_transcript', text: '你好', extra: 1 }, { type: 'meeting_transcript', text: '你好' }],
    ['a kind without fields keeps only its type', { type: 'agent_end', stray: { deep: 1 } }, { type: 'agent_end' }],
    ['a kind the client ignores', { type: 'turn_end', n: 1 }, { type: 'turn_end' }],
    ['a kind the client does not know passes as it came', { type: 'novel', n: 1 }, { type: 'novel', n: 1 }],
    ['a type that names an inherited property', { type: 'toString', n: 1 }, { type: 'toString', n: 1 }],
  ])('%s', (_name, frame, message) => {
    expect(checkFrame(frame)).toEqual({ ok: true, message });
  });
});

import { describe, expect, it } from 'vitest';
import { autoTitleFromText, compareConversations, mergeConsecutiveAssistantMessages, sortConversations } from './history';
import type { Conversation, Message } from './types';

function conv(id: string, fields: Partial<Conversation> = {}): Conversation {
  return { id, title: id, createdAt: 0, updatedAt: 0, messages: [], todos: null, subtasks: null, ...fields };
}

function msg(id: string, role: Message['role'], fields: Partial<Message> = {}): Message {
  return { id, conversationId: 'c', role, content: '', contentType: 'text', status: 'delivered', timestamp: 0, ...fields };
}

describe('autoTitleFromText', () => {
  it.each([
    ['short text stays', '你好', '你好'],
    ['exactly 30 stays', 'a'.repeat(30), 'a'.repeat(30)],
    ['31 is cut to 30 and dots', 'b'.repeat(31), `${'b'.repeat(30)}...`],
    ['line feed runs become one blank, ends trimmed', '  one\n\n\ntwo  ', 'one two'],
    ['single line feeds too', 'a\nb\nc', 'a b c'],
  ])('%s', (_name, input, expected) => {
    expect(autoTitleFromText(input)).toBe(expected);
  });
});

describe('compareConversations', () => {
  it('orders pinned by pinnedAt, then updatedAt, then createdAt; unpinned after all pinned', () => {
    const list = [
      conv('new-unpinned', { updatedAt: 9999 }),
      conv('pin-old', { pinned: true, pinnedAt: 10, updatedAt: 1 }),
      conv('pin-tie-older', { pinned: true, pinnedAt: 20, updatedAt: 1 }),
      conv('pin-tie-newer', { pinned: true, pinnedAt: 20, updatedAt: 5 }),
      conv('pin-tie-created', { pinned: true, pinnedAt: 20, updatedAt: 5, createdAt: 3 }),
      conv('unpinned-with-pinnedAt', { pinnedAt: 999, updatedAt: 100 }),
    ];
    expect(sortConversations(list).map((c) => c.id)).toEqual([
      'pin-tie-created',
      'pin-tie-newer',
      'pin-tie-older',
      'pin-old',
      'new-unpinned',
      'unpinned-with-pinnedAt',
    ]);
  });

  it('keeps equal conversations in their order (stable)', () => {
    const a = conv('a', { updatedAt: 1, createdAt: 1 });
    const b = conv('b', { updatedAt: 1, createdAt: 1 });
    expect(compareConversations(a, b)).toBe(0);
    expect(sortConversations([b, a]).map((c) => c.id)).toEqual(['b', 'a']);
  });

  it('counts an absent pinnedAt of a pinned conversation as 0', () => {
    expect(sortConversations([conv('none', { pinned: true }), conv('some', { pinned: true, pinnedAt: 1 })]).map((c) => c.id)).toEqual([
      'some',
      'none',
    ]);
  });
});

describe('mergeConsecutiveAssistantMessages', () => {
  it('folds a run: last non-blank content wins, thinking joined, lists concatenated, later timestamp', () => {
    const out = mergeConsecutiveAssistantMessages([
      msg('A', 'assistant', { content: 'x', thinking: 't1', timestamp: 1, events: [{ type: 'tool_call', content: 'e1' }] }),
      msg('B', 'assistant', { content: '  ', thinking: 't2', timestamp: 2, files: [{ filename: 'f', mimeType: 'm', data: '', timestamp: 2 }] }),
      msg('C', 'user', { content: 'q', timestamp: 3 }),
    ]);
    expect(out.map((m) => m.id)).toEqual(['A', 'C']);
    expect(out[0]).toMatchObject({ content: 'x', thinking: 't1\n\nt2', timestamp: 2 });
    expect(out[0].events).toEqual([{ type: 'tool_call', content: 'e1' }]);
    expect(out[0].files?.map((f) => f.filename)).toEqual(['f']);
  });

  it('takes the later non-blank content and keeps the earlier id and status across three', () => {
    const out = mergeConsecutiveAssistantMessages([
      msg('A', 'assistant', { content: 'one', status: 'error' }),
      msg('B', 'assistant', { content: 'two' }),
      msg('C', 'assistant', { content: '', thinking: 'only' }),
    ]);
    expect(out).toHaveLength(1);
    expect(out[0]).toMatchObject({ id: 'A', status: 'error', content: 'two', thinking: 'only' });
  });

  it('leaves thinking absent when both are empty, and user runs untouched', () => {
    const out = mergeConsecutiveAssistantMessages([msg('A', 'assistant'), msg('B', 'assistant'), msg('U1', 'user'), msg('U2', 'user')]);
    expect(out.map((m) => m.id)).toEqual(['A', 'U1', 'U2']);
    expect('thinking' in out[0]).toBe(false);
  });

  it('does not change the input records', () => {
    const a = msg('A', 'assistant', { content: 'x', events: [] });
    const b = msg('B', 'assistant', { content: 'y', events: [{ type: 'tool_result', content: 1 }] });
    mergeConsecutiveAssistantMessages([a, b]);
    expect(a.content).toBe('x');
    expect(a.events).toEqual([]);
  });
});

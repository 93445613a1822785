// Row keys across list changes: kept by id, handed over from a message that left with the same role
// and text (the reload at the end of a turn), never shared.
import { describe, expect, it } from 'vitest';
import type { Message } from '../../conversation';
import { message } from '../test/chatTestKit';
import { NO_ROW_KEYS, nextRowKeys } from './rowKeys';

const user = (id: string, content: string) => message(id, 'c1', { role: 'user', content });
const reply = (id: string, content: string) => message(id, 'c1', { role: 'assistant', content });

type Step = Message[] | { conversationId: string; messages: Message[] };

/** The keys of the last list after each list in turn (in conversation c1 unless a step says). */
function keysAfter(steps: Step[]): string[] {
  let keys = NO_ROW_KEYS;
  let list: Message[] = [];
  for (const step of steps) {
    const { conversationId, messages } = Array.isArray(step) ? { conversationId: 'c1', messages: step } : step;
    keys = nextRowKeys(keys, conversationId, messages);
    list = messages;
  }
  return list.map((m) => keys.byId.get(m.id)!);
}

describe('row keys', () => {
  it.each<[string, Step[], string[]]>([
    ['a first list is keyed by id', [[user('u1', '问'), reply('a1', '答')]], ['u1', 'a1']],
    ['a growing list keeps its keys', [[user('u1', '问')], [user('u1', '问'), reply('a1', '答')]], ['u1', 'a1']],
    [
      'the reload after a turn hands the keys to the service ids',
      [[user('h', '旧'), user('local-u', '问'), reply('local-a', '长回复')], [user('h', '旧'), user('s-u', '问'), reply('s-a', '长回复')]],
      ['h', 'local-u', 'local-a'],
    ],
    ['a reply that came back with another text gets its own key', [[reply('local-a', '长回复')], [reply('s-a', '长回复。')]], ['s-a']],
    ['the same text in another role is not the same row', [[user('local-u', '好')], [reply('s-a', '好')]], ['s-a']],
    [
      'two messages of the same text take the keys in their order',
      [[reply('x1', '同'), reply('x2', '同')], [reply('y1', '同'), reply('y2', '同')]],
      ['x1', 'x2'],
    ],
    ['a message still listed hands nothing over', [[reply('a', '同')], [reply('a', '同'), reply('b', '同')]], ['a', 'b']],
    ['another conversation starts afresh', [[reply('local-a', '答')], { conversationId: 'c2', messages: [reply('s-a', '答')] }], ['s-a']],
    [
      'an id that is already a handed-over key gets one of its own',
      [[reply('k', '答')], [reply('m', '答')], [reply('m', '答'), reply('k', '新')]],
      ['k', 'k#1'],
    ],
  ])('%s', (_name, steps, expected) => {
    expect(keysAfter(steps)).toEqual(expected);
  });
});

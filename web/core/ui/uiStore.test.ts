import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useUIStore } from './uiStore';
import { BROADCAST_MESSAGES } from './broadcasts';
import type { Attachment, QueuedMessage } from './types';

const st = () => useUIStore.getState();

function file(name: string, size: number): Attachment {
  return { type: 'file', name, mimeType: 'text/plain', data: '', size };
}

function queued(id: string, conversationId: string): QueuedMessage {
  return { id, conversationId, text: `text ${id}`, attachments: [] };
}

beforeEach(() => {
  useUIStore.setState(useUIStore.getInitialState(), true);
});

describe('initial state', () => {
  it('starts empty with the sidebar open', () => {
    expect(st()).toMatchObject({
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
    });
  });
});

describe('attachments and input', () => {
  it('keeps one of the same name and size, both of another size; removes by name', () => {
    st().addAttachment(file('a.txt', 10));
    st().addAttachment(file('a.txt', 10));
    st().addAttachment(file('a.txt', 11));
    st().addAttachment(file('b.txt', 10));
    expect(st().attachments.map((a) => [a.name, a.size])).toEqual([['a.txt', 10], ['a.txt', 11], ['b.txt', 10]]);
    st().removeAttachment('a.txt');
    expect(st().attachments.map((a) => a.name)).toEqual(['b.txt']);
  });

  it('resetInput empties text and attachments; clearAttachments keeps the text', () => {
    st().setInputText('hi');
    st().addAttachment(file('a', 1));
    st().clearAttachments();
    expect(st()).toMatchObject({ inputText: 'hi', attachments: [] });
    st().addAttachment(file('a', 1));
    st().resetInput();
    expect(st()).toMatchObject({ inputText: '', attachments: [] });
  });
});

describe('panels', () => {
  it('toggles and sets the panel flags', () => {
    st().toggleSidebar();
    expect(st().sidebarOpen).toBe(false);
    st().setSidebarOpen(true);
    st().setConnectorOpen(true);
    st().setSkillsOpen(true);
    expect(st()).toMatchObject({ sidebarOpen: true, connectorOpen: true, skillsOpen: true });
  });

  it('setMemberCenterOpen with the same value wakes no subscriber', () => {
    const listener = vi.fn();
    const off = useUIStore.subscribe(listener);
    st().setMemberCenterOpen(false);
    expect(listener).not.toHaveBeenCalled();
    st().setMemberCenterOpen(true);
    st().setMemberCenterOpen(true);
    expect(listener).toHaveBeenCalledTimes(1);
    off();
  });
});

describe('send queue', () => {
  it('dequeueMessage takes the oldest of any conversation; nothing from an empty queue', () => {
    const listener = vi.fn();
    const off = useUIStore.subscribe(listener);
    expect(st().dequeueMessage()).toBeUndefined();
    expect(listener).not.toHaveBeenCalled();
    off();
    st().enqueueMessage(queued('1', 'a'));
    st().enqueueMessage(queued('2', 'b'));
    expect(st().dequeueMessage()?.id).toBe('1');
    expect(st().messageQueue.map((m) => m.id)).toEqual(['2']);
  });

  it('dequeueMessageFor takes the oldest of that conversation from an interleaved queue', () => {
    ['1a', '2b', '3a', '4b'].forEach((id) => st().enqueueMessage(queued(id, id[1])));
    expect(st().dequeueMessageFor('b')?.id).toBe('2b');
    expect(st().messageQueue.map((m) => m.id)).toEqual(['1a', '3a', '4b']);
  });

  it('dequeueMessageFor a conversation without messages changes nothing', () => {
    st().enqueueMessage(queued('1', 'a'));
    const before = st().messageQueue;
    expect(st().dequeueMessageFor('z')).toBeUndefined();
    expect(st().messageQueue).toBe(before);
  });

  it('removes, purges and updates queued messages', () => {
    ['1a', '2b', '3a', '4b'].forEach((id) => st().enqueueMessage(queued(id, id[1])));
    st().removeQueuedMessage('2b');
    st().updateQueuedMessage('3a', { text: 'edited' });
    expect(st().messageQueue.find((m) => m.id === '3a')).toEqual({ ...queued('3a', 'a'), text: 'edited' });
    st().purgeQueueFor('a');
    expect(st().messageQueue.map((m) => m.id)).toEqual(['4b']);
    st().setProcessing(true);
    expect(st().isProcessing).toBe(true);
  });
});

describe('pushInputHistory', () => {
  it('x, x, y, x stores x, y, x', () => {
    ['x', 'x', 'y', 'x'].forEach((t) => st().pushInputHistory('c1', t));
    expect(st().inputHistoryMap.c1).toEqual(['x', 'y', 'x']);
  });

  it('stores trimmed text, ignores blank text and keeps conversations apart', () => {
    st().pushInputHistory('c1', '  hello  ');
    st().pushInputHistory('c1', '   ');
    st().pushInputHistory('c1', 'hello');
    st().pushInputHistory('c2', 'hello');
    expect(st().inputHistoryMap).toEqual({ c1: ['hello'], c2: ['hello'] });
  });

  it('a 51st entry drops the oldest', () => {
    for (let i = 1; i <= 51; i += 1) st().pushInputHistory('c1', `m${i}`);
    const list = st().inputHistoryMap.c1;
    expect(list).toHaveLength(50);
    expect(list[0]).toBe('m2');
    expect(list[49]).toBe('m51');
  });
});

describe('broadcasts', () => {
  it('keeps one per code with the first text until dismissed', () => {
    st().pushBroadcast(500, 'first');
    st().pushBroadcast(500, 'second');
    st().pushBroadcast(429, '');
    expect(st().broadcasts).toEqual([{ code: 500, message: 'first' }, { code: 429, message: '' }]);
    st().dismissBroadcast(500);
    st().pushBroadcast(500, 'third');
    expect(st().broadcasts).toEqual([{ code: 429, message: '' }, { code: 500, message: 'third' }]);
  });

  it('stores a code the table does not know, and drops its repeats', () => {
    expect(BROADCAST_MESSAGES[502]).toBeUndefined();
    st().pushBroadcast(502, 'a');
    st().pushBroadcast(502, 'b');
    expect(st().broadcasts).toEqual([{ code: 502, message: 'a' }]);
  });

  it('the table holds the known codes with their levels', () => {
    expect(Object.keys(BROADCAST_MESSAGES).map(Number)).toEqual([401, 402, 403, 429, 452, 500, 501, 504, 505]);
    expect(BROADCAST_MESSAGES[452]).toEqual({
      title: '积分已用完',
      desc: '积分余额不足，无法继续使用智能体对话，请联系管理员充值',
      level: 'error',
    });
    expect(BROADCAST_MESSAGES[401].level).toBe('warn');
  });
});

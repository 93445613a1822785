import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useUIStore } from '../core/ui/uiStore';
import { useChatStore } from './chatStore';
import { linkStore } from './storeLinks';
import { C, conv, fold, resetFolding } from './test/foldingSetup';

let sent: { message: Record<string, unknown>; conv?: string }[];

beforeEach(() => {
  resetFolding();
  sent = [];
  linkStore({ send: (message, convId) => sent.push({ message, conv: convId }) });
});

describe('local reads', () => {
  it('answers at once under a grant, leaving out absent fields', async () => {
    linkStore({ isLocalPathGranted: (p) => p.startsWith('/home/u'), readLocalPath: async () => ({ ok: true, content: 'txt' }) });
    useChatStore.setState({ conversations: [conv()] });
    fold({ type: 'local_read_request', id: 'r1', kind: 'read', path: '/home/u/a.txt' });
    await vi.waitFor(() => expect(sent).toEqual([{ message: { type: 'local_read_response', id: 'r1', ok: true, content: 'txt' }, conv: C }]));
    expect(useUIStore.getState().pendingLocalRead).toBeNull();
  });

  it('a failed read under a grant answers with its error', async () => {
    linkStore({ isLocalPathGranted: () => true, readLocalPath: async () => { throw new Error('坏'); } });
    fold({ type: 'local_read_request', id: 'r', kind: 'list', path: '/x' });
    await vi.waitFor(() => expect(sent[0]?.message).toEqual({ type: 'local_read_response', id: 'r', ok: false, error: '坏' }));
  });

  it('puts requests into the consent slot one at a time, in order', () => {
    fold({ type: 'local_read_request', id: 'r1', kind: 'list', path: '/a' });
    fold({ type: 'local_read_request', id: 'r2', kind: 'weird', path: '/b' });
    expect(useUIStore.getState().pendingLocalRead).toEqual({ id: 'r1', kind: 'list', path: '/a', convId: C });
    useUIStore.setState({ pendingLocalRead: null });
    expect(useUIStore.getState().pendingLocalRead).toEqual({ id: 'r2', kind: 'read', path: '/b', convId: C });
    useUIStore.setState({ pendingLocalRead: null });
    expect(useUIStore.getState().pendingLocalRead).toBeNull();
  });
});

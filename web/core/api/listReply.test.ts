import { afterEach, describe, expect, it, vi } from 'vitest';
import { listReply, listReplyOrEmpty } from './listReply';

function idOnly(value: unknown): { id: string } | null {
  if (typeof value !== 'object' || value === null) return null;
  const id = (value as { id?: unknown }).id;
  return typeof id === 'string' && id !== '' ? { id } : null;
}

afterEach(() => vi.restoreAllMocks());

describe('listReply', () => {
  it.each([
    ['a missing key', {}],
    ['null', null],
    ['an object under the key', { items: { id: 'a' } }],
    ['text under the key', { items: 'x' }],
  ])('is null for %s', (_name, reply) => {
    expect(listReply(reply, 'items', idOnly)).toBeNull();
  });

  it('keeps the usable elements in order and says once how many were left out', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const reply = { items: [{ id: 'a' }, {}, null, 5, 'x', [], { id: {} }, { id: 'b' }] };
    expect(listReply(reply, 'items', idOnly)).toEqual([{ id: 'a' }, { id: 'b' }]);
    expect(warn).toHaveBeenCalledTimes(1);
    expect(String(warn.mock.calls[0][0])).toContain('6');
  });

  it('reads a bare list, and treats an element check that throws as a refusal', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const throwing = (v: unknown) => (v as { id: { x: string } }).id.x.length > 0 ? { ok: true } : null;
    expect(listReply([{ id: { x: 'y' } }, null, {}], null, throwing)).toEqual([{ ok: true }]);
  });
});

describe('listReplyOrEmpty', () => {
  it.each<[string, unknown, { id: string }[] | null]>([
    ['a reply without the key', {}, []],
    ['a key holding undefined', { items: undefined, other: 1 }, []],
    ['a list', { items: [{ id: 'a' }] }, [{ id: 'a' }]],
    ['null under the key', { items: null }, null],
    ['text under the key', { items: 'x' }, null],
    ['an object under the key', { items: { id: 'a' } }, null],
    ['a reply that is null', null, null],
    ['a reply that is a bare list', [{ id: 'a' }], null],
  ])('reads %s', (_name, reply, expected) => {
    expect(listReplyOrEmpty(reply, 'items', idOnly)).toEqual(expected);
  });
});

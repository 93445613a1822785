import { describe, expect, it } from 'vitest';
import { toUser } from './userShape';

describe('toUser', () => {
  it('keeps a complete record field for field', () => {
    const user = { id: 'u1', name: '张三', phone: '13800000000', email: 'a@b.c', avatar: '/a.png', level: 'pro', credits: 3, creditsMilli: 3000 };
    expect(toUser(user)).toEqual(user);
  });

  it.each(['enterprise', 'PRO', 'gold'])('keeps the level %s the client does not know, as its text', (level) => {
    expect(toUser({ id: 'u1', name: 'a', level })).toEqual({ id: 'u1', name: 'a', level });
  });

  it.each([
    ['null', null],
    ['a list', [{ id: 'u1', name: 'a' }]],
    ['text', 'u1'],
    ['a number', 7],
    ['no id', { name: '张三' }],
    ['an empty id', { id: '', name: '张三' }],
    ['a number id', { id: 42, name: '张三' }],
    ['an object id', { id: { v: 'u1' }, name: '张三' }],
  ])('names no account for %s', (_name, value) => {
    expect(toUser(value)).toBeNull();
  });

  it.each([
    ['a name that is an object', { id: 'u1', name: { zh: '张三' } }, { id: 'u1', name: '' }],
    ['a missing name', { id: 'u1' }, { id: 'u1', name: '' }],
    ['a null name', { id: 'u1', name: null }, { id: 'u1', name: '' }],
    [
      'text fields of the wrong type',
      { id: 'u1', name: 'a', phone: 13800000000, email: ['x'], avatar: { url: '/a.png' } },
      { id: 'u1', name: 'a' },
    ],
    ['a level that is not text', { id: 'u1', name: 'a', level: 3 }, { id: 'u1', name: 'a' }],
    ['a blank level', { id: 'u1', name: 'a', level: '  ' }, { id: 'u1', name: 'a' }],
    ['credits that are text', { id: 'u1', name: 'a', credits: '12', creditsMilli: null }, { id: 'u1', name: 'a' }],
    ['fields it does not know', { id: 'u1', name: 'a', token: 'x', __proto__: { admin: true } }, { id: 'u1', name: 'a' }],
  ])('repairs %s', (_name, value, expected) => {
    const user = toUser(value);
    expect(user).toEqual(expected);
    expect(Object.keys(user!)).toEqual(Object.keys(expected));
  });
});

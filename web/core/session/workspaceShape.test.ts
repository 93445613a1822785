import { describe, expect, it } from 'vitest';
import { toWorkspace, toWorkspaceList } from './workspaceShape';

describe('toWorkspace', () => {
  it.each([
    ['a complete record', { id: 'w1', name: '项目', icon: '📁', description: '说明', isDefault: true }, { id: 'w1', name: '项目', icon: '📁', description: '说明', isDefault: true }],
    ['null icon and description', { id: 'w1', name: 'A', icon: null, description: null }, { id: 'w1', name: 'A', icon: null, description: null }],
    ['a name that is an object', { id: 'w1', name: { zh: '项目' } }, { id: 'w1', name: '' }],
    ['an icon that is an object', { id: 'w1', name: 'A', icon: { emoji: '📁' } }, { id: 'w1', name: 'A', icon: null }],
    ['a description that is a number', { id: 'w1', name: 'A', description: 5 }, { id: 'w1', name: 'A', description: null }],
    ['isDefault as text', { id: 'w1', name: 'A', isDefault: 'yes' }, { id: 'w1', name: 'A' }],
  ])('%s', (_name, value, expected) => {
    const workspace = toWorkspace(value);
    expect(workspace).toEqual(expected);
    expect(Object.keys(workspace!)).toEqual(Object.keys(expected));
  });

  it.each([
    ['null', null],
    ['text', 'w1'],
    ['no id', { name: 'A' }],
    ['a number id', { id: 3, name: 'A' }],
    ['a null id', { id: null, name: 'A' }],
  ])('drops %s', (_name, value) => {
    expect(toWorkspace(value)).toBeNull();
  });
});

describe('toWorkspaceList', () => {
  it.each([
    ['null', null],
    ['an object', { w1: { id: 'w1', name: 'A' } }],
    ['text', '[{"id":"w1"}]'],
    ['missing', undefined],
  ])('%s counts as no workspaces', (_name, value) => {
    expect(toWorkspaceList(value)).toEqual([]);
  });

  it('keeps the usable entries in order and drops the rest and repeated ids', () => {
    const list = [null, { id: 'w1', name: 'A' }, 'w2', { id: 2, name: 'B' }, { id: 'w3', name: 7 }, { id: 'w1', name: 'again' }, []];
    expect(toWorkspaceList(list)).toEqual([{ id: 'w1', name: 'A' }, { id: 'w3', name: '' }]);
  });
});

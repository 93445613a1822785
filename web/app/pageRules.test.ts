import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installPageRules } from './pageRules';

let remove: () => void;

beforeEach(() => {
  document.body.innerHTML = `
    <p id="text">普通文字 <b id="bold">加粗</b></p>
    <input id="input" />
    <textarea id="area"></textarea>
    <div contenteditable="true"><span id="editable-child">可编辑</span></div>
    <div contenteditable="false"><span id="not-editable">只读</span></div>
    <button id="button">按钮</button>
  `;
  remove = installPageRules(document);
});

afterEach(() => {
  remove();
  window.getSelection()?.removeAllRanges();
  document.body.innerHTML = '';
});

function fire(target: EventTarget, event: Event): boolean {
  target.dispatchEvent(event);
  return event.defaultPrevented;
}

const contextMenu = () => new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
const key = (k: string) => new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true });
const byId = (id: string) => document.getElementById(id)!;

describe('context menu rule', () => {
  it.each([
    { where: 'plain text', id: 'text', suppressed: true },
    { where: 'a button', id: 'button', suppressed: true },
    { where: 'non-editable content', id: 'not-editable', suppressed: true },
    { where: 'an input', id: 'input', suppressed: false },
    { where: 'a text area', id: 'area', suppressed: false },
    { where: 'inside a contenteditable element', id: 'editable-child', suppressed: false },
  ])('on $where: suppressed $suppressed', ({ id, suppressed }) => {
    expect(fire(byId(id), contextMenu())).toBe(suppressed);
  });

  it('lets the menu appear on plain text while text is selected', () => {
    const range = document.createRange();
    range.selectNodeContents(byId('bold'));
    window.getSelection()!.addRange(range);
    expect(fire(byId('text'), contextMenu())).toBe(false);
  });

  it('treats a text node target by its element', () => {
    const textNode = byId('editable-child').firstChild!;
    expect(fire(textNode, contextMenu())).toBe(false);
  });
});

describe('Backspace and Delete rule', () => {
  it.each([
    { key: 'Backspace', id: 'text', prevented: true },
    { key: 'Delete', id: 'button', prevented: true },
    { key: 'Backspace', id: 'input', prevented: false },
    { key: 'Delete', id: 'area', prevented: false },
    { key: 'Backspace', id: 'editable-child', prevented: false },
    { key: 'a', id: 'text', prevented: false },
    { key: 'Enter', id: 'button', prevented: false },
  ])('$key on #$id: prevented $prevented', ({ key: k, id, prevented }) => {
    expect(fire(byId(id), key(k))).toBe(prevented);
  });

  it('Backspace on the document body is prevented', () => {
    expect(fire(document.body, key('Backspace'))).toBe(true);
  });
});

describe('remover', () => {
  it('takes both rules away', () => {
    remove();
    expect(fire(byId('text'), contextMenu())).toBe(false);
    expect(fire(byId('text'), key('Backspace'))).toBe(false);
    remove = () => {};
  });
});

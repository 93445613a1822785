import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '../test/fakeShell';
import { useWebviewDragDrop } from './dragDrop';

let shell: FakeShell | null = null;

afterEach(() => {
  shell?.uninstall();
  shell = null;
});

function emit(payload: unknown) {
  act(() => shell!.emit('drag-drop', payload));
}

describe('useWebviewDragDrop in the shell', () => {
  it('follows a drag over the window and hands over the dropped paths', () => {
    shell = installFakeShell();
    const onDrop = vi.fn();
    const { result } = renderHook(() => useWebviewDragDrop(onDrop));
    expect(result.current.isDragging).toBe(false);

    const steps: [unknown, boolean][] = [
      [{ type: 'enter', paths: ['/home/u/a.txt'] }, true],
      [{ type: 'over', paths: [] }, true],
      [{ type: 'leave' }, false],
      [{ type: 'over' }, true],
      [{ type: 'drop', paths: ['/home/u/a.txt', '/home/u/文件夹'] }, false],
    ];
    for (const [payload, dragging] of steps) {
      emit(payload);
      expect(result.current.isDragging).toBe(dragging);
    }
    expect(onDrop.mock.calls).toEqual([[['/home/u/a.txt', '/home/u/文件夹']]]);
  });

  it.each<[string, unknown, string[] | null]>([
    ['a drop without paths', { type: 'drop' }, []],
    ['paths that are not texts are left out', { type: 'drop', paths: ['/a', 3, null] }, ['/a']],
    ['an unknown kind', { type: 'hover', paths: ['/a'] }, null],
    ['no payload', null, null],
  ])('%s', (_what, payload, dropped) => {
    shell = installFakeShell();
    const onDrop = vi.fn();
    renderHook(() => useWebviewDragDrop(onDrop));
    emit(payload);
    expect(onDrop.mock.calls).toEqual(dropped ? [[dropped]] : []);
  });

  it('while disabled ignores events and keeps isDragging as it was', () => {
    shell = installFakeShell();
    const onDrop = vi.fn();
    const { result, rerender } = renderHook(({ enabled }) => useWebviewDragDrop(onDrop, enabled), { initialProps: { enabled: true } });
    emit({ type: 'enter' });
    rerender({ enabled: false });
    emit({ type: 'drop', paths: ['/a'] });
    emit({ type: 'leave' });
    expect(result.current.isDragging).toBe(true);
    expect(onDrop).not.toHaveBeenCalled();
    rerender({ enabled: true });
    emit({ type: 'drop', paths: ['/b'] });
    expect(onDrop.mock.calls).toEqual([[['/b']]]);
  });

  it('takes a new callback without subscribing again, and stops at unmount', () => {
    shell = installFakeShell();
    const add = vi.spyOn(window, 'addEventListener');
    const first = vi.fn();
    const second = vi.fn();
    const { rerender, unmount } = renderHook(({ onDrop }) => useWebviewDragDrop(onDrop), { initialProps: { onDrop: first } });
    const subscriptions = add.mock.calls.length;
    rerender({ onDrop: second });
    expect(add.mock.calls.length).toBe(subscriptions);
    emit({ type: 'drop', paths: ['/a'] });
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledWith(['/a']);
    unmount();
    shell.emit('drag-drop', { type: 'drop', paths: ['/b'] });
    expect(second).toHaveBeenCalledTimes(1);
  });
});

describe('useWebviewDragDrop in a browser', () => {
  it('hears nothing and stays not dragging', () => {
    const add = vi.spyOn(window, 'addEventListener');
    const onDrop = vi.fn();
    const { result } = renderHook(() => useWebviewDragDrop(onDrop));
    act(() => {
      window.dispatchEvent(new CustomEvent('vyt-shell-event', { detail: { event: 'drag-drop', payload: { type: 'drop', paths: ['/a'] } } }));
    });
    expect(add.mock.calls.filter(([name]) => name === 'vyt-shell-event')).toEqual([]);
    expect(result.current.isDragging).toBe(false);
    expect(onDrop).not.toHaveBeenCalled();
  });
});

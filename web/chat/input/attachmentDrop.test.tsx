// Drops on the message list and, through the fake shell, drops of system files on the window.
import { act, cleanup, fireEvent, render, waitFor } from '@testing-library/react';
import { useRef } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toast } from '../../core/notices/toast';
import { useUIStore } from '../../core/ui/uiStore';
import { installFakeShell, shellText, type FakeShell } from '../../test/fakeShell';
import { withReadableFileObjects } from '../../test/fileObjects';
import { useAttachmentDrop } from './attachmentDrop';
import { addLocalPaths, SOURCE_TAGS } from './attachmentSources';

withReadableFileObjects();

function List({ enabled }: { enabled: boolean }) {
  const ref = useRef<HTMLDivElement | null>(null);
  const { isDragging } = useAttachmentDrop(ref, enabled);
  return (
    <div ref={ref} data-testid="list" data-dragging={String(isDragging)}>
      <p data-testid="row">一条消息</p>
    </div>
  );
}

let shell: FakeShell | null = null;
const names = () => useUIStore.getState().attachments.map((a) => a.name);
const dragging = () => document.querySelector('[data-testid=list]')!.getAttribute('data-dragging');
const list = () => document.querySelector('[data-testid=list]')!;

beforeEach(() => {
  useUIStore.setState({ attachments: [] });
});

afterEach(() => {
  cleanup();
  shell?.uninstall();
  shell = null;
});

describe('drop on the message list', () => {
  it('shows the drop zone while dragged over, not while moving over its rows, and clears on leave', () => {
    render(<List enabled />);
    expect(fireEvent.dragOver(list())).toBe(false);
    expect(dragging()).toBe('true');
    // The test document has no drag events: a mouse event of that name carries the related target.
    const leave = (to: Element) => act(() => void list().dispatchEvent(new MouseEvent('dragleave', { bubbles: true, relatedTarget: to })));
    leave(document.querySelector('[data-testid=row]')!);
    expect(dragging()).toBe('true');
    leave(document.body);
    expect(dragging()).toBe('false');
  });

  it('takes every file, refuses the oversized one and keeps one of a file dropped twice', async () => {
    const error = vi.spyOn(toast, 'error');
    const huge = new File(['x'], 'film.mkv');
    Object.defineProperty(huge, 'size', { value: 250 * 1024 * 1024 });
    render(<List enabled />);
    fireEvent.dragOver(list());
    const drop = (files: File[]) => fireEvent.drop(list(), { dataTransfer: { files } });
    expect(drop([new File(['a'], 'a.txt', { type: 'text/plain' }), huge, new File(['img'], 'b.png', { type: 'image/png' })])).toBe(false);
    expect(dragging()).toBe('false');
    await waitFor(() => expect(names()).toEqual(expect.arrayContaining(['a.txt', 'b.png'])));
    expect(error).toHaveBeenCalledWith('「film.mkv」过大（250.0MB），聊天上传最大支持 200.0MB');

    const again = new File(['a'], 'a.txt', { type: 'text/plain' });
    const read = vi.spyOn(again, 'arrayBuffer');
    drop([again]);
    // Its conversion ran to the end; the list still holds it once.
    await waitFor(() => expect(read).toHaveBeenCalled());
    await read.mock.results[0]!.value;
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(names().filter((n) => n === 'a.txt')).toHaveLength(1);
    expect(names()).toHaveLength(2);
  });

  it('logs and shows a file that cannot be read, and adds the rest', async () => {
    const error = vi.spyOn(toast, 'error');
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const bad = new File(['x'], 'bad.txt');
    vi.spyOn(bad, 'arrayBuffer').mockRejectedValue(new Error('NotReadableError'));
    render(<List enabled />);
    fireEvent.drop(list(), { dataTransfer: { files: [bad, new File(['y'], 'good.txt')] } });
    await waitFor(() => expect(error).toHaveBeenCalledWith('文件读取失败'));
    await waitFor(() => expect(names()).toEqual(['good.txt']));
    expect(log).toHaveBeenCalledWith('[Chat] file read failed:', expect.any(Error));
  });
});

describe('drop of system files on the window', () => {
  beforeEach(() => {
    shell = installFakeShell({ files: { '/home/u/a.txt': 'hello', '/home/u/图.png': 'PNG' } });
  });

  it('adds each path in turn, reports the one that fails, and shows the drop zone while dragged', async () => {
    const error = vi.spyOn(toast, 'error');
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    render(<List enabled />);
    act(() => shell!.emit('drag-drop', { type: 'enter', paths: ['/home/u/a.txt'] }));
    expect(dragging()).toBe('true');
    act(() => shell!.emit('drag-drop', { type: 'drop', paths: ['/home/u/a.txt', '/home/u/none.txt', '/home/u/图.png'] }));
    expect(dragging()).toBe('false');
    await waitFor(() => expect(names()).toEqual(['a.txt', '图.png']));
    expect(useUIStore.getState().attachments[1]).toEqual({ type: 'image', name: '图.png', mimeType: 'image/png', data: 'UE5H', size: 3 });
    expect(error).toHaveBeenCalledTimes(1);
    expect(error.mock.calls[0]![0]).toBe('none.txt：文件不存在或已被移动');
    expect(log.mock.calls[0]![0]).toBe('[Chat] drag-drop read failed:');
    // One after the other: each path is asked for its size before the next one.
    const order = shell!.calls.filter((c) => c.cmd.startsWith('plugin:fs|')).map((c) => `${c.cmd.slice(10)} ${String(c.args.path)}`);
    expect(order).toEqual([
      'stat /home/u/a.txt',
      'read_file /home/u/a.txt',
      'stat /home/u/none.txt',
      'stat /home/u/图.png',
      'read_file /home/u/图.png',
    ]);
  });

  it('a dropped folder is named with the cause in Chinese, the system\'s text logged', async () => {
    shell!.uninstall();
    shell = installFakeShell({ dirs: ['/home/u/文档'] });
    const error = vi.spyOn(toast, 'error');
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    render(<List enabled />);
    act(() => shell!.emit('drag-drop', { type: 'drop', paths: ['/home/u/文档'] }));
    await waitFor(() => expect(error).toHaveBeenCalledWith('文档：这是一个文件夹，不能作为文件读取'));
    expect(names()).toEqual([]);
    const systemText = shellText.osError('/home/u/文档', 'EISDIR');
    expect(log).toHaveBeenCalledWith('[Chat] drag-drop read failed:', systemText);
    expect(warn).toHaveBeenCalledWith('[error]', systemText);
  });

  it("a path outside the shell's scope is refused with a text a user reads", async () => {
    const error = vi.spyOn(toast, 'error');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    shell!.failNext('plugin:fs|stat', shellText.forbiddenPath('/root/secret'));
    render(<List enabled />);
    act(() => shell!.emit('drag-drop', { type: 'drop', paths: ['/root/secret'] }));
    await waitFor(() => expect(error).toHaveBeenCalledWith('secret：文件读取失败'));
    expect(names()).toEqual([]);
  });

  it('a file over 200 MiB is refused unread, the notice naming it once', async () => {
    const error = vi.spyOn(toast, 'error');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const read = vi.fn(async () => new Uint8Array());
    await addLocalPaths(['/home/u/huge.mov'], SOURCE_TAGS.windowDrop, { stat: async () => ({ size: 250 * 1024 * 1024 }), readFile: read });
    expect(error.mock.calls).toEqual([['「huge.mov」过大（250.0MB），聊天上传最大支持 200.0MB']]);
    expect(read).not.toHaveBeenCalled();
    expect(names()).toEqual([]);
  });

  it('ignores every drag while switched off (the settings dialog is open)', async () => {
    render(<List enabled={false} />);
    act(() => shell!.emit('drag-drop', { type: 'over', paths: ['/home/u/a.txt'] }));
    expect(dragging()).toBe('false');
    act(() => shell!.emit('drag-drop', { type: 'drop', paths: ['/home/u/a.txt'] }));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(shell!.calls.filter((c) => c.cmd === 'plugin:fs|stat')).toEqual([]);
    expect(names()).toEqual([]);
  });
});

// The panel's dialogs and drops over a mocked service: renaming keeps the extension, the delete
// confirmation's texts, the move dialog's choice, a folder asked for that is not there, and files
// dropped from another program.
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toast } from '../core/notices/toast';
import { useAuthStore } from '../core/session/authStore';
import { installFakeShell, type FakeShell } from '../test/fakeShell';
import type { KnowledgeFile } from './api/knowledgeApi';

const api = vi.hoisted(() => ({
  live: [] as KnowledgeFile[],
  trash: [] as KnowledgeFile[],
  rename: vi.fn(async () => {}),
  move: vi.fn(async () => {}),
  upload: vi.fn(async () => ({})),
}));

vi.mock('./api/knowledgeApi', async (importOriginal) => {
  const real = await importOriginal<typeof import('./api/knowledgeApi')>();
  return {
    ...real,
    fetchKnowledgeFiles: async (_ws: string, trash = false) => (trash ? api.trash : api.live),
    renameKnowledgeFile: api.rename,
    moveKnowledgeFile: api.move,
    uploadKnowledgeFile: api.upload,
  };
});

const { KnowledgePanel } = await import('./KnowledgePanel');
const { resetKnowledgeLists } = await import('./store');

const folder = (id: string, name: string, parentId: string | null = null, extra: Partial<KnowledgeFile> = {}): KnowledgeFile => ({ id, name, parentId, isFolder: true, ...extra });
const file = (id: string, name: string, parentId: string | null = null, extra: Partial<KnowledgeFile> = {}): KnowledgeFile => ({ id, name, parentId, isFolder: false, size: 10, type: name.split('.').pop(), ...extra });

let shell: FakeShell | undefined;
beforeEach(() => {
  api.live = [];
  api.trash = [];
  api.rename.mockClear();
  api.move.mockClear();
  api.upload.mockClear();
  useAuthStore.setState({ currentWorkspaceId: 'ws1' });
  resetKnowledgeLists();
  vi.spyOn(toast, 'error').mockImplementation(() => {});
  vi.spyOn(toast, 'info').mockImplementation(() => {});
});
afterEach(() => {
  shell?.uninstall();
  shell = undefined;
  vi.restoreAllMocks();
});

function mount(initialFolderId: string | null = null) {
  return render(<KnowledgePanel isOpen onClose={() => {}} isFullscreen={false} initialFolderId={initialFolderId} />);
}

const rowOf = (name: string) => screen.getByText(name, { selector: '.kb-name-text' }).closest('.kb-list-row') as HTMLElement;

async function menu(name: string, item: string) {
  fireEvent.contextMenu(rowOf(name));
  await userEvent.click(await screen.findByRole('menuitem', { name: item }));
}

describe('renaming', () => {
  it('keeps the extension, makes no call for the same name and refuses an empty one', async () => {
    api.live = [file('r', 'report.final.docx')];
    mount();
    await screen.findByText('report.final.docx');
    await menu('report.final.docx', '重命名');
    const field = screen.getByLabelText('名称');
    expect((field as HTMLInputElement).value).toBe('report.final');
    expect(screen.getByText('.docx')).toBeTruthy();
    expect(screen.getByText('扩展名不可修改')).toBeTruthy();

    await userEvent.clear(field);
    await userEvent.type(field, '   {Enter}');
    expect(toast.error).toHaveBeenCalledWith('名称不能为空');
    await userEvent.clear(field);
    await userEvent.type(field, 'report.final{Enter}');
    await waitFor(() => expect(screen.queryByLabelText('名称')).toBeNull());
    expect(api.rename).not.toHaveBeenCalled();

    await menu('report.final.docx', '重命名');
    await userEvent.clear(screen.getByLabelText('名称'));
    await userEvent.type(screen.getByLabelText('名称'), 'notes{Enter}');
    await waitFor(() => expect(api.rename).toHaveBeenCalledWith('r', 'notes.docx'));
  });

  it('shows a folder its whole name without an extension box', async () => {
    api.live = [folder('q', '2024.Q1')];
    mount();
    await screen.findByText('2024.Q1');
    await menu('2024.Q1', '重命名');
    expect((screen.getByLabelText('名称') as HTMLInputElement).value).toBe('2024.Q1');
    expect(screen.queryByText('扩展名不可修改')).toBeNull();
  });
});

describe('the delete confirmation', () => {
  it('counts what a live folder holds, and a trashed folder in the trash list', async () => {
    api.live = [folder('A', 'A'), file('a1', 'a1.pdf', 'A'), file('a2', 'a2.pdf', 'A'), folder('A3', 'empty', 'A'), file('f', 'f.pdf')];
    api.trash = [folder('T', 'T', null, { deletedAt: '2026-01-01T00:00:00Z' }), ...['1', '2', '3'].map((i) => file(`t${i}`, `t${i}.pdf`, 'T', { deletedAt: '2026-01-01T00:00:00Z' }))];
    mount();
    await screen.findByText('A');
    await menu('A', '删除');
    let dialog = screen.getByRole('dialog', { name: '确认删除' });
    expect(within(dialog).getByText('确定要删除文件夹「A」吗？')).toBeTruthy();
    expect(within(dialog).getByText('该文件夹内包含 3 个文件/子文件夹，将一并移入回收站。')).toBeTruthy();
    await userEvent.click(within(dialog).getByRole('button', { name: '取消' }));

    await menu('f.pdf', '删除');
    dialog = screen.getByRole('dialog', { name: '确认删除' });
    expect(within(dialog).queryByText(/该文件夹内包含/)).toBeNull();
    expect(within(dialog).getByText('删除后可在回收站中恢复。')).toBeTruthy();
    await userEvent.click(within(dialog).getByTitle('关闭'));

    await userEvent.click(screen.getByRole('tab', { name: /回收站/ }));
    await screen.findByText('T');
    expect(screen.getByRole('tab', { name: /回收站/ }).textContent).toContain('1');
    fireEvent.contextMenu(rowOf('T'));
    await userEvent.click(await screen.findByRole('menuitem', { name: '彻底删除' }));
    dialog = screen.getByRole('dialog', { name: '确认删除' });
    expect(within(dialog).getByText('确定要彻底删除文件夹「T」吗？')).toBeTruthy();
    expect(within(dialog).getByText('该文件夹内包含 3 个文件/子文件夹，将一并彻底删除。')).toBeTruthy();
    expect(within(dialog).getByRole('button', { name: '彻底删除' })).toBeTruthy();
  });
});

describe('the move dialog', () => {
  it('starts at the present folder, dims the moved folder and its insides, and a move to where it lies makes no call', async () => {
    api.live = [folder('A', 'A'), folder('A1', 'A1', 'A'), folder('B', 'B'), folder('loop1', 'L1', 'loop2'), folder('loop2', 'L2', 'loop1')];
    mount();
    await screen.findByText('A');
    await menu('A', '移动到…');
    const dialog = screen.getByRole('dialog', { name: '移动「A」' });
    const options = within(dialog).getAllByRole('option');
    // Folders only a cycle reaches are not offered.
    expect(options.map((o) => o.textContent)).toEqual(['根级（全部文件）', 'A', 'A1', 'B']);
    expect(options.map((o) => (o as HTMLButtonElement).disabled)).toEqual([false, true, true, false]);
    expect(options[0]!.getAttribute('aria-selected')).toBe('true');
    await userEvent.click(within(dialog).getByRole('button', { name: '移动' }));
    await waitFor(() => expect(screen.queryByRole('dialog', { name: '移动「A」' })).toBeNull());
    expect(api.move).not.toHaveBeenCalled();
  });
});

describe('dragging a folder', () => {
  /** The browser's drag data, as far as the panel uses it. */
  function dragData() {
    const data = new Map<string, string>();
    return {
      dropEffect: 'none',
      effectAllowed: 'all',
      get types() {
        return [...data.keys()];
      },
      setData: (type: string, value: string) => void data.set(type, value),
      getData: (type: string) => data.get(type) ?? '',
    };
  }

  it('is refused over itself as the drag passes (no drop, no highlight), and taken by another folder', async () => {
    api.live = [folder('a', '项目'), folder('b', '归档'), file('f', '说明.md')];
    mount();
    await screen.findByText('项目');
    const data = dragData();
    fireEvent.dragStart(rowOf('项目'), { dataTransfer: data });

    // Over itself: the drop is not allowed anywhere under the pointer, and nothing lights up.
    expect(fireEvent.dragOver(rowOf('项目'), { dataTransfer: data })).toBe(true);
    expect(data.dropEffect).toBe('none');
    expect(rowOf('项目').className).not.toMatch(/\bdrop\b/);
    // Over a file, or the space between rows: nothing to drop into either.
    expect(fireEvent.dragOver(rowOf('说明.md'), { dataTransfer: data })).toBe(true);
    fireEvent.drop(rowOf('项目'), { dataTransfer: data });
    expect(api.move).not.toHaveBeenCalled();
    expect(toast.error).not.toHaveBeenCalled();

    // Over another folder: allowed, highlighted, moved there.
    fireEvent.dragStart(rowOf('项目'), { dataTransfer: data });
    expect(fireEvent.dragOver(rowOf('归档'), { dataTransfer: data })).toBe(false);
    expect(data.dropEffect).toBe('move');
    expect(rowOf('归档').className).toMatch(/\bdrop\b/);
    fireEvent.drop(rowOf('归档'), { dataTransfer: data });
    await waitFor(() => expect(api.move).toHaveBeenCalledWith('a', 'b'));
  });
});

describe('opening', () => {
  it('on a folder that is not in the list shows the empty folder text and the top crumb alone', async () => {
    api.live = [file('x', 'x.pdf')];
    mount('gone');
    expect(await screen.findByText('此文件夹为空')).toBeTruthy();
    expect(Array.from(document.querySelectorAll('.kb-crumb')).map((c) => c.textContent)).toEqual(['全部文件']);
  });
});

describe('files dropped from another program', () => {
  it('upload into the folder shown, named by the last path segment', async () => {
    shell = installFakeShell({ folders: { Download: '/home/u/Docs' } });
    shell.bytes.set('/home/u/Docs/plan.docx', new Uint8Array([1, 2, 3]));
    api.live = [folder('A', 'A')];
    mount('A');
    await screen.findByText('此文件夹为空');
    act(() => shell!.emit('drag-drop', { type: 'drop', paths: ['/home/u/Docs/plan.docx'] }));
    await waitFor(() => expect(api.upload).toHaveBeenCalledTimes(1));
    const [uploaded, ws, parent] = api.upload.mock.calls[0] as unknown as [File, string, string];
    expect([uploaded.name, uploaded.size, ws, parent]).toEqual(['plan.docx', 3, 'ws1', 'A']);
  });
});

describe('a long folder', () => {
  it('renders the rows near the view only, and the ones scrolled to', async () => {
    api.live = Array.from({ length: 2000 }, (_, i) => file(`f${i}`, `文件 ${i}.txt`));
    mount();
    await screen.findByText('文件 0.txt');
    expect(document.querySelectorAll('.kb-list-row').length).toBeLessThan(60);
    const scroller = document.querySelector('.kb-entries') as HTMLElement;
    scroller.scrollTop = 60 * 1500;
    fireEvent.scroll(scroller);
    expect(await screen.findByText('文件 1500.txt')).toBeTruthy();
    expect(screen.queryByText('文件 0.txt')).toBeNull();
    // The list keeps the height of all its rows.
    const list = document.querySelector('.kb-list') as HTMLElement;
    expect(parseInt(list.style.paddingTop, 10) + parseInt(list.style.paddingBottom, 10)).toBeGreaterThan(60 * 1900);
  });
});

// The consent dialog over the fake shell's file tree: one answer per request, the grant it
// remembers is the one it showed, and nothing is remembered after a refusal or a failed read.
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useUIStore } from '../core/ui/uiStore';
import type { LocalReadRequest } from '../core/ui/types';
import { installFakeShell, type FakeShell } from '../test/fakeShell';
import { agentSocket } from './agentSocket';
import { LocalReadConsentDialog } from './LocalReadConsentDialog';
import { addLocalFileGrant, BROWSER_TEXT, loadLocalFileGrants } from './localFiles';
import type { ClientMessage } from './protocol';

let shell: FakeShell | null;
let sent: [ClientMessage, string | undefined][];

function ask(request: LocalReadRequest): void {
  act(() => useUIStore.setState({ pendingLocalRead: request }));
}

beforeEach(() => {
  localStorage.clear();
  shell = installFakeShell({
    files: { '/home/u/docs/a.md': '内容', '/home/u/docs/b.txt': 'b' },
  });
  sent = [];
  vi.spyOn(agentSocket, 'send').mockImplementation((m, id) => void sent.push([m, id]));
  useUIStore.setState({ pendingLocalRead: null });
});

afterEach(() => {
  shell?.uninstall();
});

describe('the consent dialog', () => {
  it('shows nothing without a request, and the request’s path, scope and remembered folder with one', () => {
    const { container } = render(<LocalReadConsentDialog convId="c1" />);
    expect(container).toBeEmptyDOMElement();
    ask({ id: 'r1', path: '/home/u/docs/a.md', kind: 'read' });
    expect(screen.getByRole('dialog')).toHaveTextContent('岚序小助请求读取本地电脑目录');
    expect(screen.getByText('/home/u/docs/a.md')).toBeInTheDocument();
    expect(screen.getByRole('dialog')).toHaveTextContent('图片会上传换取 URL 供助手识别');
    expect(screen.getByText('将记住：/home/u/docs')).toBeInTheDocument();
    expect(screen.getByRole('checkbox')).toBeChecked();
  });

  it('reads on consent, answers once on the request’s conversation and remembers the folder shown', async () => {
    render(<LocalReadConsentDialog convId="fallback" />);
    ask({ id: 'r1', path: '/home/u/docs/a.md', kind: 'read', convId: 'c1' });
    fireEvent.click(screen.getByRole('button', { name: '同意并读取' }));
    await waitFor(() => expect(useUIStore.getState().pendingLocalRead).toBeNull());
    expect(sent).toEqual([[{ type: 'local_read_response', id: 'r1', ok: true, content: '内容' }, 'c1']]);
    expect(loadLocalFileGrants()).toEqual(['/home/u/docs']);
  });

  it.each([
    ['the refuse button', () => fireEvent.click(screen.getByRole('button', { name: '拒绝' }))],
    ['a click on the backdrop', () => fireEvent.click(screen.getByTestId('local-read-backdrop'))],
  ])('refuses with %s and remembers nothing', (_what, refuse) => {
    render(<LocalReadConsentDialog convId="c1" />);
    ask({ id: 'r2', path: '/home/u/docs', kind: 'list' });
    refuse();
    expect(sent).toEqual([[{ type: 'local_read_response', id: 'r2', ok: false, error: '用户未授权' }, 'c1']]);
    expect(useUIStore.getState().pendingLocalRead).toBeNull();
    expect(loadLocalFileGrants()).toEqual([]);
  });

  it('remembers nothing when unticked, when the read fails, or for a path already covered', async () => {
    render(<LocalReadConsentDialog convId="c1" />);
    ask({ id: 'r1', path: '/home/u/docs', kind: 'list' });
    fireEvent.click(screen.getByRole('checkbox'));
    fireEvent.click(screen.getByRole('button', { name: '同意并读取' }));
    await waitFor(() => expect(sent).toHaveLength(1));
    expect(sent[0]![0]).toMatchObject({ ok: true, list: [{ name: 'a.md', type: '文件' }, { name: 'b.txt', type: '文件' }] });
    expect(loadLocalFileGrants()).toEqual([]);

    ask({ id: 'r2', path: '/home/u/missing/x.txt', kind: 'read' });
    // The box keeps the user's last choice while the dialog stays mounted.
    expect(screen.getByRole('checkbox')).not.toBeChecked();
    fireEvent.click(screen.getByRole('checkbox'));
    fireEvent.click(screen.getByRole('button', { name: '同意并读取' }));
    await waitFor(() => expect(sent).toHaveLength(2));
    expect(sent[1]![0]).toMatchObject({ ok: false });
    expect(loadLocalFileGrants()).toEqual([]);

    addLocalFileGrant('/home/u');
    ask({ id: 'r3', path: '/home/u/docs/b.txt', kind: 'read' });
    fireEvent.click(screen.getByRole('button', { name: '同意并读取' }));
    await waitFor(() => expect(sent).toHaveLength(3));
    expect(loadLocalFileGrants()).toEqual(['/home/u']);
  });

  it('keeps a newer request that took the slot while the read ran', async () => {
    render(<LocalReadConsentDialog convId="c1" />);
    ask({ id: 'r1', path: '/home/u/docs/a.md', kind: 'read' });
    fireEvent.click(screen.getByRole('button', { name: '同意并读取' }));
    expect(screen.getByRole('button', { name: '读取中…' })).toBeDisabled();
    ask({ id: 'r2', path: '/home/u/docs/b.txt', kind: 'read' });
    await waitFor(() => expect(sent).toHaveLength(1));
    expect(sent[0]![0]).toMatchObject({ id: 'r1' });
    expect(useUIStore.getState().pendingLocalRead?.id).toBe('r2');
  });

  it('lists and revokes the remembered grants', () => {
    addLocalFileGrant('/home/u/a');
    addLocalFileGrant('/home/u/b');
    render(<LocalReadConsentDialog convId="c1" />);
    ask({ id: 'r1', path: '/home/u/docs', kind: 'list' });
    fireEvent.click(screen.getByRole('button', { name: '查看/撤销已记住的授权' }));
    expect(screen.getByText('已记住的授权（2）：')).toBeInTheDocument();
    expect(screen.getByText('· /home/u/b')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '收起' })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: '撤销全部已记住的授权' }));
    expect(loadLocalFileGrants()).toEqual([]);
    expect(screen.queryByText(/已记住的授权（/)).toBeNull();
  });

  it('answers with the browser text outside the program', async () => {
    shell!.uninstall();
    shell = null;
    render(<LocalReadConsentDialog convId="c1" />);
    ask({ id: 'r1', path: '/home/u/docs/a.md', kind: 'read' });
    fireEvent.click(screen.getByRole('button', { name: '同意并读取' }));
    await waitFor(() => expect(sent).toHaveLength(1));
    expect(sent[0]![0]).toEqual({ type: 'local_read_response', id: 'r1', ok: false, error: BROWSER_TEXT });
    expect(loadLocalFileGrants()).toEqual([]);
  });
});

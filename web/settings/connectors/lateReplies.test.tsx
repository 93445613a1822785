// A list asked for in one workspace and answered after the user moved to another is dropped, and
// one MCP action at a time.
import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import { subscribeToasts } from '../../core/notices/toast';
import { API_BASE_URL } from '../../core/config';
import { useAuthStore } from '../../core/session/authStore';
import { CredentialsManager } from './CredentialsManager';
import { McpServicesPanel } from './McpServicesPanel';

interface Pending {
  method: string;
  path: string;
  body: unknown;
  resolve(body: unknown, status?: number): void;
}

let pending: Pending[];

beforeEach(() => {
  pending = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(
      (url: string, init: RequestInit) =>
        new Promise<Response>((done) => {
          pending.push({
            method: init.method ?? 'GET',
            path: url.slice(API_BASE_URL.length),
            body: typeof init.body === 'string' ? JSON.parse(init.body) : undefined,
            resolve: (body, status = 200) => done(new Response(JSON.stringify(body), { status })),
          });
        }),
    ),
  );
  useAuthStore.setState({ token: 't', currentWorkspaceId: 'ws-a' });
});

afterEach(() => {
  vi.unstubAllGlobals();
  useAuthStore.setState({ token: null, currentWorkspaceId: null });
});

const answer = async (path: string, body: unknown, status = 200) => {
  await vi.waitFor(() => expect(pending.some((p) => p.path === path)).toBe(true));
  const index = pending.findIndex((p) => p.path === path);
  const [call] = pending.splice(index, 1);
  await act(async () => call!.resolve(body, status));
};

const credentialList = (name: string) => ({
  items: [{ id: name, platform: 'wechat_mp', name, kind: 'api', isDefault: true, status: 'valid', fieldKeys: ['appid'] }],
  platforms: ['wechat_mp'],
  fieldTemplates: {},
});

const mcpList = (name: string) => ({ items: [{ id: name, name, transport: 'http', url: `https://${name}.example`, enabled: true }] });

describe('late replies', () => {
  it.each([
    ['credentials', () => <CredentialsManager onClose={() => {}} />, 'credentials', credentialList],
    ['MCP services', () => <McpServicesPanel />, 'mcp', mcpList],
  ] as const)('a %s list for a workspace no longer current is dropped', async (_, ui, tail, list) => {
    render(ui());
    await act(async () => {
      useAuthStore.setState({ currentWorkspaceId: 'ws-b' });
    });
    await answer(`/api/user/workspaces/ws-b/${tail}`, list('账号B'));
    await screen.findByText('账号B');
    await answer(`/api/user/workspaces/ws-a/${tail}`, list('账号A'));
    // One more turn for the late reply to land, had it been taken.
    await act(async () => {});
    expect(screen.queryByText('账号A')).toBeNull();
    expect(screen.getByText('账号B')).toBeInTheDocument();
  });
});

describe('MCP actions', () => {
  it('take one at a time; a failed switch says why and leaves the row as it was', async () => {
    const user = userEvent.setup();
    const notices: { type: string; message: string }[] = [];
    const stop = subscribeToasts((list) => list.forEach((t) => notices.push({ type: t.type, message: t.message })));
    onTestFinished(stop);
    render(<McpServicesPanel />);
    await answer('/api/user/workspaces/ws-a/mcp', mcpList('搜索'));
    await user.click(await screen.findByRole('button', { name: '已启用' }));
    // While the switch is on its way, another click does nothing.
    await user.click(screen.getByRole('button', { name: '已启用' }));
    expect(pending.filter((p) => p.method === 'PATCH')).toHaveLength(1);
    expect(pending[0]!.body).toEqual({ enabled: false });
    await answer('/api/user/workspaces/ws-a/mcp/%E6%90%9C%E7%B4%A2', { error: '切换失败了' }, 500);
    // The broadcast bar lies under the full-window panel: the notice says it.
    await vi.waitFor(() => expect(notices).toContainEqual({ type: 'error', message: '切换失败了' }));
    expect(screen.getByRole('button', { name: '已启用' })).toBeInTheDocument();
    expect(pending.filter((p) => p.method === 'GET')).toHaveLength(0);
  });
});

import { act, cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, shellText, type FakeShell, type FakeShellOptions } from '../test/fakeShell';

// The service calls are the core's; here they answer as each test says.
vi.mock('../core/api/account', () => ({
  uploadAvatar: vi.fn(),
  updateProfile: vi.fn(),
  changePassword: vi.fn(),
  fetchWorkspaces: vi.fn(),
  createWorkspaceOnServer: vi.fn(),
  updateWorkspaceOnServer: vi.fn(),
  deleteWorkspaceOnServer: vi.fn(),
}));
vi.mock('../core/auth/rememberedPassword', () => ({ updateRememberedPassword: vi.fn(() => Promise.resolve()) }));
vi.mock('../core/api/request', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../core/api/request')>()),
  request: vi.fn(),
}));

type Modules = {
  api: typeof import('../core/api/account');
  request: typeof import('../core/api/request');
  remembered: typeof import('../core/auth/rememberedPassword');
  auth: typeof import('../core/session/authStore');
  settings: typeof import('../core/settings/settingsStore');
  toasts: { kind: string; message: string }[];
  confirms: typeof import('../core/notices/confirm');
  rerender(props: Partial<Props>): void;
};
type Props = { isOpen: boolean; initialTab: string | null };

let shell: FakeShell | null = null;
const USER = { id: 'u-1', name: '小明', phone: '13800138000', email: '' };
const WS = [
  { id: 'w1', name: '默认空间', isDefault: true },
  { id: 'w2', name: '研发', icon: '🚀', description: '代码' },
];

/** Fresh modules (stores and the shell's marker decided anew), signed in, the page mounted. */
async function mount(props: Partial<Props> = {}, shellOptions: FakeShellOptions | null = null): Promise<Modules> {
  vi.resetModules();
  if (shellOptions) shell = installFakeShell(shellOptions);
  const auth = await import('../core/session/authStore');
  auth.useAuthStore.getState().setLogin('tok', { ...USER }, WS.map((w) => ({ ...w })));
  auth.useAuthStore.getState().selectWorkspace('w1');
  const { SettingsModal } = await import('./SettingsModal');
  const toastModule = await import('../core/notices/toast');
  const toasts: { kind: string; message: string }[] = [];
  const seen = new Set<number>();
  toastModule.subscribeToasts((list) => {
    for (const t of list) {
      if (seen.has(t.id)) continue;
      seen.add(t.id);
      toasts.push({ kind: t.type, message: t.message });
    }
  });
  let current: Props = { isOpen: true, initialTab: null, ...props };
  const view = render(<SettingsModal isOpen={current.isOpen} onClose={() => {}} isFullscreen={false} initialTab={current.initialTab} />);
  return {
    api: await import('../core/api/account'),
    request: await import('../core/api/request'),
    remembered: await import('../core/auth/rememberedPassword'),
    auth,
    settings: await import('../core/settings/settingsStore'),
    confirms: await import('../core/notices/confirm'),
    toasts,
    rerender(next) {
      current = { ...current, ...next };
      view.rerender(<SettingsModal isOpen={current.isOpen} onClose={() => {}} isFullscreen={false} initialTab={current.initialTab} />);
    },
  };
}

const toastTexts = (m: Modules) => m.toasts.map((t) => `${t.kind}:${t.message}`);
const selectedTab = () => screen.queryAllByRole('tab').find((t) => t.getAttribute('aria-selected') === 'true')?.textContent ?? null;

beforeEach(() => {
  localStorage.clear();
});

afterEach(() => {
  cleanup();
  shell?.uninstall();
  shell = null;
  vi.clearAllMocks();
  vi.restoreAllMocks();
});

describe('which tab shows', () => {
  it.each<[string | null, string | null, string | null]>([
    [null, '通用', 'general'],
    ['account', '账户', 'account'],
    ['workspace', '工作空间', 'workspace'],
    ['usage', '用量统计', 'usage'],
    ['about', '关于岚序', 'about'],
    ['bogus', null, null],
  ])('opened on %j marks %j', async (initialTab, label) => {
    const m = await mount({ initialTab });
    vi.mocked(m.api.fetchWorkspaces).mockResolvedValue([]);
    vi.mocked(m.request.request).mockResolvedValue([]);
    expect(selectedTab()).toBe(label);
    if (label === null) expect(document.querySelector('.settings-content')?.childElementCount).toBe(0);
  });

  it('a plain reopening shows the last tab; a requested one wins', async () => {
    const m = await mount();
    vi.mocked(m.api.fetchWorkspaces).mockResolvedValue([]);
    await userEvent.click(screen.getByRole('tab', { name: /工作空间/ }));
    m.rerender({ isOpen: false });
    expect(screen.queryByRole('dialog')).toBeNull();
    m.rerender({ isOpen: true });
    expect(selectedTab()).toBe('工作空间');
    m.rerender({ isOpen: false });
    m.rerender({ isOpen: true, initialTab: 'general' });
    expect(selectedTab()).toBe('通用');
  });
});

describe('general tab in a browser', () => {
  it('the launch-at-login switch only changes the stored value; the folder button says only the program chooses folders', async () => {
    const m = await mount();
    const toggle = screen.getByRole('button', { name: '开机启动' });
    expect(toggle).toHaveAttribute('aria-pressed', 'false');
    await userEvent.click(toggle);
    await vi.waitFor(() => expect(m.settings.useSettingsStore.getState().autoStart).toBe(true));
    expect(toggle).toHaveAttribute('title', '已开启');
    expect(screen.getByTitle('系统下载目录')).toHaveTextContent('系统下载目录');
    expect(screen.queryByRole('button', { name: '恢复默认' })).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: '选择' }));
    expect(m.settings.useSettingsStore.getState().saveDir).toBe('');
    await vi.waitFor(() => expect(toastTexts(m)).toEqual(['info:浏览器环境不支持选择文件保存目录，请在客户端中使用']));
  });

  it('theme tiles and font sizes take effect at once', async () => {
    const m = await mount();
    await userEvent.click(screen.getByRole('button', { name: /亮色/ }));
    expect(m.settings.useSettingsStore.getState().themeMode).toBe('light');
    expect(document.documentElement.getAttribute('data-theme')).toBe('light');
    await userEvent.click(screen.getByRole('button', { name: '大' }));
    expect(m.settings.useSettingsStore.getState().fontSize).toBe('large');
    expect(document.documentElement.style.getPropertyValue('--app-font-scale')).toBe('1.15');
  });

  it('清除数据 answered 取消 keeps everything', async () => {
    const m = await mount();
    localStorage.setItem('nestwise-chat', '{}');
    const asked: string[] = [];
    const stop = m.confirms.subscribeConfirms((list) => {
      for (const c of list) {
        asked.push(`${c.title}|${c.message}`);
        m.confirms.answerConfirm(c.id, false);
      }
    });
    await userEvent.click(screen.getByRole('button', { name: '清除数据' }));
    await vi.waitFor(() => expect(asked).toEqual(['清除数据|确定要清除所有本地对话记录吗？此操作不可恢复。']));
    expect(localStorage.getItem('nestwise-chat')).toBe('{}');
    stop();
  });
});

describe('general tab in the shell', () => {
  it('the switch takes the system state of launch at login each time its tab opens', async () => {
    const m = await mount({}, { autostart: true });
    const toggle = () => screen.getByRole('button', { name: '开机启动' });
    await vi.waitFor(() => expect(toggle()).toHaveAttribute('aria-pressed', 'true'));
    // Changed outside the program while the page shows another tab, then while it is closed.
    await userEvent.click(screen.getByRole('tab', { name: /关于岚序/ }));
    shell!.autostart = false;
    await userEvent.click(screen.getByRole('tab', { name: /通用/ }));
    await vi.waitFor(() => expect(toggle()).toHaveAttribute('aria-pressed', 'false'));
    m.rerender({ isOpen: false });
    shell!.autostart = true;
    m.rerender({ isOpen: true });
    await vi.waitFor(() => expect(toggle()).toHaveAttribute('aria-pressed', 'true'));
    expect(shell!.calls.filter((c) => c.cmd === 'plugin:autostart|is_enabled')).toHaveLength(3);
  });

  it('a refused launch at login alerts and keeps the switch', async () => {
    const m = await mount({}, {});
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    await vi.waitFor(() => expect(shell!.calls.some((c) => c.cmd === 'plugin:autostart|is_enabled')).toBe(true));
    shell!.failNext('plugin:autostart|enable', 'autostart folder not writable');
    await userEvent.click(screen.getByRole('button', { name: '开机启动' }));
    // The shell's English detail is no text for users: the screen's own words show instead.
    await vi.waitFor(() => expect(alert).toHaveBeenCalledWith('设置开机启动失败'));
    expect(m.settings.useSettingsStore.getState().autoStart).toBe(false);
    expect(shell!.autostart).toBe(false);
    await userEvent.click(screen.getByRole('button', { name: '开机启动' }));
    await vi.waitFor(() => expect(shell!.autostart).toBe(true));
    expect(m.settings.useSettingsStore.getState().autoStart).toBe(true);
  });

  it('选择: a picked folder is stored, a cancelled dialog changes nothing, 恢复默认 empties it', async () => {
    const m = await mount({}, { dirs: ['/data/out'] });
    shell!.dialogs.open = '/data/out';
    await userEvent.click(screen.getByRole('button', { name: '选择' }));
    await vi.waitFor(() => expect(m.settings.useSettingsStore.getState().saveDir).toBe('/data/out'));
    expect(screen.getByTitle('/data/out')).toBeInTheDocument();
    shell!.dialogs.open = null;
    await userEvent.click(screen.getByRole('button', { name: '选择' }));
    await vi.waitFor(() => expect(shell!.calls.filter((c) => c.cmd === 'plugin:dialog|open').length).toBe(2));
    expect(shell!.calls.at(-1)?.args).toMatchObject({ defaultPath: '/data/out' });
    expect(m.settings.useSettingsStore.getState().saveDir).toBe('/data/out');
    await userEvent.click(screen.getByRole('button', { name: '恢复默认' }));
    expect(m.settings.useSettingsStore.getState().saveDir).toBe('');
  });

  it('a failing folder dialog alerts its Chinese message, or the screen\'s own words for an English one', async () => {
    await mount({}, {});
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    shell!.failNext('plugin:dialog|open', '没有可用的显示器');
    await userEvent.click(screen.getByRole('button', { name: '选择' }));
    await vi.waitFor(() => expect(alert).toHaveBeenCalledWith('没有可用的显示器'));
    shell!.failNext('plugin:dialog|open', 'no display');
    await userEvent.click(screen.getByRole('button', { name: '选择' }));
    await vi.waitFor(() => expect(alert).toHaveBeenCalledWith('选择目录失败'));
  });
});

describe('account tab', () => {
  it('refuses an avatar of 5 MiB + 1 without a call, uploads exactly 5 MiB, and the same file twice', async () => {
    const m = await mount({ initialTab: 'account' });
    vi.mocked(m.api.uploadAvatar).mockResolvedValue({ avatar: '/api/files/avatars/a.png' });
    const input = screen.getByTestId('avatar-input') as HTMLInputElement;
    const big = new File([new Uint8Array(5 * 1024 * 1024 + 1)], 'big.png', { type: 'image/png' });
    await userEvent.upload(input, big);
    await vi.waitFor(() => expect(toastTexts(m)).toContain('error:头像大小不能超过 5MB'));
    expect(m.api.uploadAvatar).not.toHaveBeenCalled();
    const exact = new File([new Uint8Array(5 * 1024 * 1024)], 'ok.png', { type: 'image/png' });
    await userEvent.upload(input, exact);
    await userEvent.upload(input, exact);
    await vi.waitFor(() => expect(m.api.uploadAvatar).toHaveBeenCalledTimes(2));
    await vi.waitFor(() => expect(m.auth.useAuthStore.getState().user?.avatar).toBe('/api/files/avatars/a.png'));
    expect(toastTexts(m)).toContain('success:头像已更新');
  });

  it('saves the trimmed profile without an emptied phone, and merges the reply', async () => {
    const m = await mount({ initialTab: 'account' });
    vi.mocked(m.api.updateProfile).mockResolvedValue({ ...USER, name: '小红' });
    const name = screen.getByPlaceholderText('请输入昵称');
    await userEvent.clear(name);
    await userEvent.type(name, '  小红 ');
    await userEvent.clear(screen.getAllByPlaceholderText('未绑定')[0]!);
    await userEvent.click(screen.getByRole('button', { name: '保存修改' }));
    await vi.waitFor(() => expect(m.api.updateProfile).toHaveBeenCalledWith({ name: '小红' }));
    await vi.waitFor(() => expect(m.auth.useAuthStore.getState().user?.name).toBe('小红'));
    expect(toastTexts(m)).toContain('success:个人资料已保存');
  });

  it('the draft is refilled from the user each time the tab is shown', async () => {
    const m = await mount({ initialTab: 'account' });
    vi.mocked(m.api.fetchWorkspaces).mockResolvedValue([]);
    await userEvent.type(screen.getByPlaceholderText('请输入昵称'), '改了');
    await userEvent.click(screen.getByRole('tab', { name: /通用/ }));
    await act(async () => m.auth.useAuthStore.getState().updateUser({ name: '别处改的' }));
    await userEvent.click(screen.getByRole('tab', { name: /账户/ }));
    expect(screen.getByPlaceholderText('请输入昵称')).toHaveValue('别处改的');
  });

  it('changes the password: rules first, remembered only through the sign-in store, never logged', async () => {
    const m = await mount({ initialTab: 'account' });
    const logged: unknown[] = [];
    for (const level of ['log', 'info', 'warn', 'error', 'debug'] as const) {
      vi.spyOn(console, level).mockImplementation((...args: unknown[]) => void logged.push(...args));
    }
    const submit = screen.getByRole('button', { name: '确认修改' });
    expect(submit).toBeDisabled();
    await userEvent.type(screen.getByPlaceholderText('请输入当前密码'), 'Old-pass1');
    await userEvent.type(screen.getByPlaceholderText('至少8位，含大小写字母、数字和特殊符号'), 'ABCdef12');
    expect(submit).toBeDisabled();
    await userEvent.type(screen.getByPlaceholderText('请再次输入新密码'), 'ABCdef12');
    await userEvent.click(submit);
    await vi.waitFor(() => expect(toastTexts(m)).toContain('error:新密码必须包含特殊符号'));
    expect(m.api.changePassword).not.toHaveBeenCalled();

    vi.mocked(m.api.changePassword).mockRejectedValueOnce(new Error('当前密码错误'));
    await userEvent.type(screen.getByPlaceholderText('至少8位，含大小写字母、数字和特殊符号'), '!');
    await userEvent.type(screen.getByPlaceholderText('请再次输入新密码'), '!');
    await userEvent.click(submit);
    await vi.waitFor(() => expect(toastTexts(m)).toContain('error:当前密码错误'));
    expect(screen.getByPlaceholderText('请输入当前密码')).toHaveValue('Old-pass1');
    expect(m.remembered.updateRememberedPassword).not.toHaveBeenCalled();

    vi.mocked(m.api.changePassword).mockResolvedValueOnce(undefined);
    await userEvent.click(submit);
    await vi.waitFor(() => expect(toastTexts(m)).toContain('success:密码修改成功'));
    expect(m.api.changePassword).toHaveBeenLastCalledWith('Old-pass1', 'ABCdef12!');
    expect(m.remembered.updateRememberedPassword).toHaveBeenCalledWith('ABCdef12!');
    expect(screen.getByPlaceholderText('请输入当前密码')).toHaveValue('');
    expect(JSON.stringify(Object.values(localStorage))).not.toContain('ABCdef12!');
    expect(logged.map(String).join('\n')).not.toMatch(/ABCdef12|Old-pass1/);
  });
});

describe('workspace tab', () => {
  const many = Array.from({ length: 10 }, (_, i) => ({ id: `w${i + 1}`, name: `空间${i + 1}`, isDefault: i === 0 }));

  it('refreshes on becoming current; at 10 "+ 新建" opens nothing and says why', async () => {
    const m = await mount();
    vi.mocked(m.api.fetchWorkspaces).mockResolvedValue(many);
    await userEvent.click(screen.getByRole('tab', { name: /工作空间/ }));
    await screen.findByText('已达到工作空间数量上限（10 个），如需新建请先删除。');
    await userEvent.click(screen.getByRole('button', { name: '+ 新建' }));
    expect(screen.queryByText('新建工作空间')).toBeNull();
    // The current one comes first; the default one has no 删除.
    const rows = document.querySelectorAll('.ws-row');
    expect(rows[0]).toHaveAttribute('data-workspace-id', 'w1');
    expect(within(rows[0] as HTMLElement).queryByRole('button', { name: '删除' })).toBeNull();
    // An empty refresh leaves the list.
    vi.mocked(m.api.fetchWorkspaces).mockResolvedValue([]);
    await userEvent.click(screen.getByRole('tab', { name: /通用/ }));
    await userEvent.click(screen.getByRole('tab', { name: /工作空间/ }));
    expect(m.auth.useAuthStore.getState().workspaces).toHaveLength(10);
  });

  it('creates with a trimmed name and the description as typed; a blank name stays in the form', async () => {
    const m = await mount({ initialTab: 'workspace' });
    vi.mocked(m.api.fetchWorkspaces).mockResolvedValue([]);
    vi.mocked(m.api.createWorkspaceOnServer).mockResolvedValue({ id: 'w3', name: '新的', description: ' 说明 ' });
    await userEvent.click(screen.getByRole('button', { name: '+ 新建' }));
    await userEvent.type(screen.getByPlaceholderText('工作空间名称'), '   ');
    await userEvent.click(screen.getByRole('button', { name: '创建' }));
    expect(screen.getByRole('alert')).toHaveTextContent('工作空间名称必填');
    await userEvent.type(screen.getByPlaceholderText('工作空间名称'), '新的 ');
    await userEvent.type(screen.getByPlaceholderText('工作空间描述'), ' 说明 ');
    await userEvent.click(screen.getByRole('button', { name: '创建' }));
    await vi.waitFor(() => expect(m.api.createWorkspaceOnServer).toHaveBeenCalledWith('新的', undefined, ' 说明 '));
    await vi.waitFor(() => expect(m.auth.useAuthStore.getState().workspaces.map((w) => w.id)).toEqual(['w1', 'w2', 'w3']));
    expect(m.auth.useAuthStore.getState().currentWorkspaceId).toBe('w1');
  });

  it('an edit sends the icon back unchanged; a failure stays in the form', async () => {
    const m = await mount({ initialTab: 'workspace' });
    vi.mocked(m.api.fetchWorkspaces).mockResolvedValue([]);
    vi.mocked(m.api.updateWorkspaceOnServer).mockRejectedValueOnce(new Error('名称已存在'));
    const row = document.querySelector('[data-workspace-id="w2"]') as HTMLElement;
    await userEvent.click(within(row).getByRole('button', { name: '编辑' }));
    await userEvent.clear(screen.getByPlaceholderText('工作空间描述'));
    await userEvent.click(screen.getByRole('button', { name: '保存' }));
    await screen.findByText('名称已存在');
    expect(m.api.updateWorkspaceOnServer).toHaveBeenCalledWith({ workspaceId: 'w2', name: '研发', icon: '🚀', description: null });
    expect(screen.getByText('编辑工作空间')).toBeInTheDocument();
  });

  it('the default workspace offers no 删除', async () => {
    await mount({ initialTab: 'workspace' });
    const row = document.querySelector('[data-workspace-id="w1"]') as HTMLElement;
    expect(within(row).queryByRole('button', { name: '删除' })).toBeNull();
  });

  it.each<[string, string, string, string]>([
    ['the current one: the first remaining becomes current', 'w2', '确定要删除当前工作空间「研发」吗？\n其中的会话、知识库、作品与账号凭据都会一并删除，删除后将自动切换到其他工作空间。', 'w1'],
    ['another one: the current stays', 'w1', '确定要删除工作空间「研发」吗？其中的会话、知识库、作品与账号凭据都会一并删除，此操作不可恢复。', 'w1'],
  ])('deleting %s', async (_what, currentId, question, after) => {
    const m = await mount();
    await act(async () => m.auth.useAuthStore.getState().selectWorkspace(currentId));
    vi.mocked(m.api.fetchWorkspaces).mockResolvedValue([]);
    vi.mocked(m.api.deleteWorkspaceOnServer).mockResolvedValue(undefined);
    m.rerender({ initialTab: 'workspace' });
    const asked: string[] = [];
    const stop = m.confirms.subscribeConfirms((list) => {
      for (const c of list) {
        asked.push(`${c.title}|${c.message}`);
        m.confirms.answerConfirm(c.id, true);
      }
    });
    const row = document.querySelector('[data-workspace-id="w2"]') as HTMLElement;
    await userEvent.click(within(row).getByRole('button', { name: '删除' }));
    await vi.waitFor(() => expect(m.auth.useAuthStore.getState().workspaces.map((w) => w.id)).toEqual(['w1']));
    expect(m.api.deleteWorkspaceOnServer).toHaveBeenCalledWith('w2');
    expect(asked).toEqual([`删除工作空间|${question}`]);
    expect(m.auth.useAuthStore.getState().currentWorkspaceId).toBe(after);
    expect(toastTexts(m)).toContain('success:工作空间「研发」已删除');
    stop();
  });

  it('with one workspace left, 删除 refuses', async () => {
    const m = await mount();
    await act(async () => m.auth.useAuthStore.getState().setWorkspaces([{ id: 'w2', name: '研发' }]));
    vi.mocked(m.api.fetchWorkspaces).mockResolvedValue([]);
    m.rerender({ initialTab: 'workspace' });
    await userEvent.click(screen.getByRole('button', { name: '删除' }));
    await vi.waitFor(() => expect(toastTexts(m)).toContain('error:至少需要保留一个工作空间'));
    expect(m.api.deleteWorkspaceOnServer).not.toHaveBeenCalled();
  });
});

describe('about tab', () => {
  it.each<[string, () => unknown, string[]]>([
    ['an empty list: the built-in links', () => Promise.resolve([]), ['更新日志', '特色功能介绍', '最佳实践', '获取最新客户端', '用户协议', '隐私政策', '开源组件声明']],
    ['not a list: the built-in links', () => Promise.resolve({ links: [] }), ['更新日志', '特色功能介绍', '最佳实践', '获取最新客户端', '用户协议', '隐私政策', '开源组件声明']],
    ['a failure: the built-in links', () => Promise.reject(new Error('offline')), ['更新日志', '特色功能介绍', '最佳实践', '获取最新客户端', '用户协议', '隐私政策', '开源组件声明']],
    [
      'three links in the reply\'s order, whatever their sort; HTML stays text',
      () => Promise.resolve([{ id: 3, label: 'C', url: 'https://x/c', sort: 1 }, { id: 1, label: '<b>A</b>', url: 'https://x/a', sort: 9 }, { id: 2, label: 'B', url: 'https://x/b', sort: 0 }]),
      ['C', '<b>A</b>', 'B'],
    ],
  ])('%s', async (_what, reply, labels) => {
    const m = await mount();
    vi.mocked(m.request.request).mockImplementation(reply as never);
    await userEvent.click(screen.getByRole('tab', { name: /关于岚序/ }));
    await vi.waitFor(() => expect([...document.querySelectorAll('.about-link')].map((b) => b.textContent)).toEqual(labels));
  });

  it('showing the tab twice asks twice; in a browser 检查更新 says so without a call', async () => {
    const m = await mount({ initialTab: 'about' });
    vi.mocked(m.request.request).mockResolvedValue([]);
    await vi.waitFor(() => expect(m.request.request).toHaveBeenCalledTimes(1));
    await userEvent.click(screen.getByRole('tab', { name: /通用/ }));
    await userEvent.click(screen.getByRole('tab', { name: /关于岚序/ }));
    await vi.waitFor(() => expect(m.request.request).toHaveBeenCalledTimes(2));
    expect(m.request.request).toHaveBeenCalledWith('GET', '/api/about-links');
    await userEvent.click(screen.getByRole('button', { name: '检查更新' }));
    const notice = screen.getByRole('alertdialog', { name: '检查更新失败' });
    expect(notice).toHaveTextContent('浏览器环境不支持自动更新，请在客户端中使用');
    await userEvent.click(within(notice).getByRole('button', { name: '确定' }));
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it('the update notice takes the focus, and Escape closes it alone, giving the focus back', async () => {
    const m = await mount({ initialTab: 'about' });
    vi.mocked(m.request.request).mockResolvedValue([]);
    const check = screen.getByRole('button', { name: '检查更新' });
    await userEvent.click(check);
    const notice = screen.getByRole('alertdialog', { name: '检查更新失败' });
    expect(within(notice).getByRole('button', { name: '确定' })).toHaveFocus();
    await userEvent.keyboard('{Escape}');
    expect(screen.queryByRole('alertdialog')).toBeNull();
    // The settings page under it stays, and the focus is back where it was.
    expect(screen.getByRole('button', { name: '检查更新' })).toHaveFocus();
    expect(screen.getByRole('tab', { name: /关于岚序/ })).toBeInTheDocument();
  });

  it.each<[string, string | null, string, 'deb' | 'bin']>([
    ['a read-only folder explains installing the program', shellText.readOnlyInstall, '岚序小助所在的文件夹不可写入，无法自行更新。', 'bin'],
    ['a package install points to the package manager', shellText.readOnlyInstall, '岚序小助由系统的软件包管理器安装，不能自行更新。', 'deb'],
    ['another failure says 安装失败', '当前已是最新版本', '安装失败：当前已是最新版本', 'bin'],
  ])('in the shell: a check finds the update; %s', async (_what, failure, text, bundleType) => {
    const m = await mount({ initialTab: 'about' }, { bundleType });
    vi.mocked(m.request.request).mockResolvedValue([]);
    shell!.update = null;
    await userEvent.click(screen.getByRole('button', { name: '检查更新' }));
    expect(await screen.findByRole('alertdialog', { name: '检查更新' })).toHaveTextContent('当前没有可用的更新。');
    expect(screen.queryByRole('button', { name: '立即更新' })).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: '确定' }));
    shell!.update = { version: '1.0.1', body: '修复问题', date: null };
    await userEvent.click(screen.getByRole('button', { name: '检查更新' }));
    await screen.findByText('新版本 1.0.1');
    expect(screen.getByText('修复问题')).toBeInTheDocument();
    shell!.failNext('install_update_simple', failure!);
    await userEvent.click(screen.getByRole('button', { name: '立即更新' }));
    expect(await screen.findByRole('alertdialog', { name: '检查更新失败' })).toHaveTextContent(text);
    // A rejected install keeps the offer.
    expect(screen.getByRole('button', { name: '立即更新' })).toBeEnabled();
  });
});

import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes, useLocation, useNavigationType } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchCaptcha, loginWithAccount, registerAccount, type LoginReply } from '../api/account';
import { ApiError } from '../api/apiError';
import { toast } from '../notices/toast';
import { useAuthStore } from '../session/authStore';
import { LoginPage } from './LoginPage';
import {
  LOGIN_ACCOUNT_KEY,
  REMEMBERED_PWD_KEY,
  REMEMBER_PWD_FLAG_KEY,
  loadRememberedLogin,
  storeRememberedLogin,
} from './rememberedPassword';

vi.mock('../api/account', () => ({
  fetchCaptcha: vi.fn(),
  loginWithAccount: vi.fn(),
  registerAccount: vi.fn(),
}));

const REPLY: LoginReply = {
  token: 'tok-1',
  user: { id: 'u1', name: '张三' },
  workspaces: [{ id: 'w1', name: '默认空间' }],
};

let captchaCount = 0;

function Where() {
  const location = useLocation();
  const type = useNavigationType();
  return <div data-testid="where">{`${location.pathname} ${type}`}</div>;
}

function renderAt(path: '/login' | '/register') {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route path="/login" element={<LoginPage />} />
        <Route path="/register" element={<LoginPage initialFlipped />} />
        <Route path="/workspace" element={<div>workspace page</div>} />
        <Route path="/chat" element={<div>chat page</div>} />
      </Routes>
      <Where />
    </MemoryRouter>,
  );
}

const where = () => screen.getByTestId('where').textContent;
const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const captchaImage = () => screen.getByRole('img', { name: '验证码' }) as HTMLImageElement;

async function waitForCaptcha(n = 1) {
  await waitFor(() => expect(captchaImage().src).toContain(encodeURIComponent(`captcha-${n}`)));
}

// Filling a form is not what these tests check key by key: each value arrives
// as one paste, and no pause is taken between events.
const fastUser = () => userEvent.setup({ delay: null });

async function fill(user: ReturnType<typeof fastUser>, label: string, value: string) {
  act(() => field(label).focus());
  await user.paste(value);
}

async function fillSignIn(values: { account?: string; password?: string; captcha?: string }) {
  const user = fastUser();
  if (values.account !== undefined) await fill(user, '账号', values.account);
  if (values.password !== undefined) await fill(user, '密码', values.password);
  if (values.captcha !== undefined) await fill(user, '验证码', values.captcha);
  return user;
}

beforeEach(() => {
  captchaCount = 0;
  vi.mocked(loginWithAccount).mockReset();
  vi.mocked(registerAccount).mockReset();
  vi.mocked(fetchCaptcha).mockReset().mockImplementation(async () => {
    captchaCount += 1;
    return { captchaId: `cid-${captchaCount}`, svg: `<svg xmlns="http://www.w3.org/2000/svg"><text>captcha-${captchaCount}</text></svg>` };
  });
});

afterEach(() => {
  // Unmount first: the store resets below must not reach mounted screens.
  cleanup();
  useAuthStore.getState().logout();
  useAuthStore.getState().setKickedReason(null);
  localStorage.clear();
});

describe('LoginPage sign-in', () => {
  it.each([
    { name: 'empty account', values: { password: 'pw', captcha: 'ab12' }, error: '请填写账号和密码' },
    { name: 'blank password', values: { account: 'alice', password: '   ', captcha: 'ab12' }, error: '请填写账号和密码' },
    { name: 'missing captcha', values: { account: 'alice', password: 'pw' }, error: '请填写验证码' },
  ])('$name shows "$error" in the error line without calling the service', async ({ values, error }) => {
    renderAt('/login');
    await waitForCaptcha();
    const user = await fillSignIn(values);
    await user.click(screen.getByRole('button', { name: '登录' }));
    expect(screen.getByRole('alert')).toHaveTextContent(error);
    expect(loginWithAccount).not.toHaveBeenCalled();

    // Typing in any field clears the error line.
    await user.type(field('账号'), 'x');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('signs in with the trimmed account and the password as typed, remembers it and goes to /workspace', async () => {
    vi.mocked(loginWithAccount).mockResolvedValue(REPLY);
    renderAt('/login');
    await waitForCaptcha();
    const user = await fillSignIn({ account: '  alice  ', password: ' pa ss ', captcha: ' ab1' });
    await user.click(screen.getByLabelText('记住密码'));
    await user.click(screen.getByRole('button', { name: '登录' }));

    await waitFor(() => expect(where()).toBe('/workspace PUSH'));
    expect(loginWithAccount).toHaveBeenCalledWith({
      account: 'alice',
      password: ' pa ss ',
      captchaId: 'cid-1',
      captchaCode: 'ab1',
    });
    expect(useAuthStore.getState()).toMatchObject({ token: 'tok-1', workspaces: REPLY.workspaces, currentWorkspaceId: null });
    expect(localStorage.getItem(LOGIN_ACCOUNT_KEY)).toBe('alice');
    expect(localStorage.getItem(REMEMBER_PWD_FLAG_KEY)).toBe('1');
    expect(localStorage.getItem(REMEMBERED_PWD_KEY)).toBeTruthy();
    await expect(loadRememberedLogin()).resolves.toEqual({ account: 'alice', remember: true, password: ' pa ss ' });
  });

  it('forgets a remembered password when the box is not ticked', async () => {
    await storeRememberedLogin('bob', 'old-secret', true);
    vi.mocked(loginWithAccount).mockResolvedValue(REPLY);
    renderAt('/login');
    await waitFor(() => expect(field('密码').value).toBe('old-secret'));
    expect(field('账号').value).toBe('bob');
    const box = screen.getByLabelText('记住密码') as HTMLInputElement;
    expect(box.checked).toBe(true);

    const user = await fillSignIn({ captcha: 'zz99' });
    await user.click(box);
    await user.click(screen.getByRole('button', { name: '登录' }));

    await waitFor(() => expect(where()).toBe('/workspace PUSH'));
    expect(localStorage.getItem(LOGIN_ACCOUNT_KEY)).toBe('bob');
    expect(localStorage.getItem(REMEMBER_PWD_FLAG_KEY)).toBeNull();
    expect(localStorage.getItem(REMEMBERED_PWD_KEY)).toBeNull();
  });

  it.each([
    { name: 'a service error', failure: new ApiError(400, '验证码错误'), text: '验证码错误' },
    { name: 'a failure that is not an error object', failure: 'boom', text: '登录失败' },
  ])('on $name shows the text, clears the remembered password and fetches a new captcha', async ({ failure, text }) => {
    await storeRememberedLogin('carol', 'secret', true);
    vi.mocked(loginWithAccount).mockRejectedValue(failure);
    renderAt('/login');
    await waitFor(() => expect(field('密码').value).toBe('secret'));
    await waitForCaptcha(1);

    const user = await fillSignIn({ captcha: 'ab12' });
    await user.click(screen.getByRole('button', { name: '登录' }));

    await waitFor(() => expect(screen.getByRole('alert')).toHaveTextContent(text));
    await waitForCaptcha(2);
    expect(field('验证码').value).toBe('');
    expect(localStorage.getItem(REMEMBER_PWD_FLAG_KEY)).toBeNull();
    expect(localStorage.getItem(REMEMBERED_PWD_KEY)).toBeNull();
    expect((screen.getByLabelText('记住密码') as HTMLInputElement).checked).toBe(true);
    expect(useAuthStore.getState().token).toBeNull();
    expect(where()).toBe('/login POP');

    // The box kept its tick, so the next success remembers the password again.
    vi.mocked(loginWithAccount).mockResolvedValue(REPLY);
    await fill(user, '验证码', 'cd34');
    await user.click(screen.getByRole('button', { name: '登录' }));
    await waitFor(() => expect(where()).toBe('/workspace PUSH'));
    expect(localStorage.getItem(REMEMBER_PWD_FLAG_KEY)).toBe('1');
  });

  it('shows a spinner in the disabled button while the call runs', async () => {
    let finish!: (reply: LoginReply) => void;
    vi.mocked(loginWithAccount).mockReturnValue(new Promise((resolve) => (finish = resolve)));
    renderAt('/login');
    await waitForCaptcha();
    const user = await fillSignIn({ account: 'alice', password: 'pw', captcha: 'ab12' });
    await user.click(screen.getByRole('button', { name: '登录' }));

    const button = screen.getByRole('button', { name: '登录' });
    expect(button).toBeDisabled();
    expect(button.querySelector('.spinner')).not.toBeNull();
    expect(button).not.toHaveTextContent('登录');

    await act(async () => finish(REPLY));
    await waitFor(() => expect(where()).toBe('/workspace PUSH'));
  });
});

describe('LoginPage captcha', () => {
  it('draws the service SVG as an image, never as live markup', async () => {
    const hostile = '<svg xmlns="http://www.w3.org/2000/svg"><script>window.__pwned = 1</script><text>x</text></svg>';
    vi.mocked(fetchCaptcha).mockResolvedValue({ captchaId: 'cid', svg: hostile });
    renderAt('/login');
    await waitFor(() => expect(captchaImage().src).toMatch(/^data:image\/svg\+xml/));
    expect(captchaImage().src).toBe(`data:image/svg+xml;charset=utf-8,${encodeURIComponent(hostile)}`);
    expect(captchaImage()).toHaveAttribute('width', '128');
    expect(captchaImage()).toHaveAttribute('height', '40');
    expect(document.querySelector('script, svg text')).toBeNull();
    expect((window as { __pwned?: number }).__pwned).toBeUndefined();
  });

  it('a click on the picture fetches a new one and empties the field', async () => {
    renderAt('/login');
    await waitForCaptcha(1);
    const user = await fillSignIn({ captcha: 'ab12' });
    await user.click(screen.getByTitle('点击刷新验证码'));
    await waitForCaptcha(2);
    expect(field('验证码').value).toBe('');
  });

  it('keeps the old picture when a fetch fails', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    renderAt('/login');
    await waitForCaptcha(1);
    vi.mocked(fetchCaptcha).mockRejectedValueOnce(new Error('offline'));
    await userEvent.click(screen.getByTitle('点击刷新验证码'));
    await waitFor(() => expect(logged).toHaveBeenCalledWith('获取验证码失败', expect.any(Error)));
    expect(captchaImage().src).toContain(encodeURIComponent('captcha-1'));
    expect(screen.getByTitle('点击刷新验证码')).not.toHaveClass('busy');
  });
});

describe('LoginPage registration', () => {
  const valid = {
    邀请码: 'inv-9',
    昵称: ' 小明 ',
    手机号: '13800138000',
    密码: 'Secret#1',
    确认密码: 'Secret#1',
    验证码: 'ab12',
  };

  async function fillRegistration(values: Partial<Record<keyof typeof valid, string>>) {
    const user = fastUser();
    for (const [label, value] of Object.entries(values)) {
      if (value) await fill(user, label, value);
    }
    return user;
  }

  it.each([
    { name: 'no invite code', change: { 邀请码: ' ' }, text: '请填写邀请码' },
    { name: 'a one-character nickname', change: { 昵称: ' 明 ' }, text: '昵称需为2-20个字符' },
    { name: 'a phone whose second digit is 2', change: { 手机号: '12800138000' }, text: '请输入正确的11位手机号' },
    { name: 'a short phone', change: { 手机号: '1380013' }, text: '请输入正确的11位手机号' },
    { name: 'no password', change: { 密码: '', 确认密码: '' }, text: '请填写密码' },
    { name: 'a different confirmation', change: { 确认密码: 'Secret#2' }, text: '两次输入的密码不一致' },
    { name: 'no captcha', change: { 验证码: '' }, text: '请填写验证码' },
  ])('refuses $name with the error toast "$text"', async ({ change, text }) => {
    const shown = vi.spyOn(toast, 'error');
    renderAt('/register');
    await waitForCaptcha();
    const user = await fillRegistration({ ...valid, ...change });
    await user.click(screen.getByRole('button', { name: '注册并登录' }));
    expect(shown).toHaveBeenCalledWith(text);
    expect(registerAccount).not.toHaveBeenCalled();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('registers with trimmed values, signs in and goes to /workspace without touching the remembered login', async () => {
    vi.mocked(registerAccount).mockResolvedValue(REPLY);
    renderAt('/register');
    await waitForCaptcha();
    const user = await fillRegistration(valid);
    await user.click(screen.getByRole('button', { name: '注册并登录' }));

    await waitFor(() => expect(where()).toBe('/workspace PUSH'));
    expect(registerAccount).toHaveBeenCalledWith({
      inviteCode: 'INV-9',
      name: '小明',
      phone: '13800138000',
      password: 'Secret#1',
      captchaId: 'cid-1',
      captchaCode: 'ab12',
    });
    expect(useAuthStore.getState().token).toBe('tok-1');
    expect(localStorage.getItem(LOGIN_ACCOUNT_KEY)).toBeNull();
  });

  it.each([
    { name: 'a service error', failure: new ApiError(400, '邀请码无效'), text: '邀请码无效' },
    { name: 'a failure that is not an error object', failure: null, text: '注册失败' },
  ])('on $name toasts the text and fetches a new captcha', async ({ failure, text }) => {
    const shown = vi.spyOn(toast, 'error');
    vi.mocked(registerAccount).mockRejectedValue(failure);
    renderAt('/register');
    await waitForCaptcha();
    const user = await fillRegistration(valid);
    await user.click(screen.getByRole('button', { name: '注册并登录' }));
    await waitFor(() => expect(shown).toHaveBeenCalledWith(text));
    await waitForCaptcha(2);
    expect(field('验证码').value).toBe('');
    expect(where()).toBe('/register POP');
  });

  it('shapes the fields as the user types or pastes', async () => {
    renderAt('/register');
    // Key by key: the filters act on every keystroke here.
    const typist = fastUser();
    const typed = { 邀请码: 'abc-x', 昵称: '一二三四五六七八九十一二三四五六七八九十多余', 手机号: '138-0013 8000 99', 验证码: 'abcdef' };
    for (const [label, value] of Object.entries(typed)) await typist.type(field(label), value);
    expect(field('邀请码').value).toBe('ABC-X');
    expect(field('昵称').value).toBe('一二三四五六七八九十一二三四五六七八九十');
    expect(field('手机号').value).toBe('13800138000');
    expect(field('验证码').value).toBe('abcd');

    // A pasted number keeps its digits, not its first eleven characters.
    await userEvent.clear(field('手机号'));
    field('手机号').focus();
    await userEvent.paste('139-1234-56789');
    expect(field('手机号').value).toBe('13912345678');
  });
});

describe('LoginPage views and session', () => {
  it('switching views replaces the route and keeps typed values and the captcha', async () => {
    renderAt('/login');
    await waitForCaptcha();
    const user = await fillSignIn({ account: 'alice' });
    await user.click(screen.getByRole('button', { name: '登录' }));
    expect(screen.getByRole('alert')).toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: '使用邀请码注册' }));
    expect(where()).toBe('/register REPLACE');
    expect(screen.getByRole('heading', { name: '创建账号' })).toBeInTheDocument();
    await fill(user, '昵称', '阿丽');

    await user.click(screen.getByRole('button', { name: '返回登录' }));
    expect(where()).toBe('/login REPLACE');
    expect(field('账号').value).toBe('alice');
    expect(screen.queryByRole('alert')).toBeNull();

    await user.click(screen.getByRole('button', { name: '邀请码注册' }));
    expect(field('昵称').value).toBe('阿丽');
    expect(fetchCaptcha).toHaveBeenCalledTimes(1);
  });

  it.each([
    { name: 'with a chosen workspace to /chat', workspace: 'w1', to: '/chat REPLACE' },
    { name: 'without one to /workspace', workspace: null, to: '/workspace REPLACE' },
  ])('moves on at once with a valid session $name, asking the service nothing', async ({ workspace, to }) => {
    const remembered = vi.spyOn(indexedDB, 'open');
    useAuthStore.getState().setLogin('tok', REPLY.user, REPLY.workspaces);
    if (workspace) useAuthStore.getState().selectWorkspace(workspace);
    renderAt('/login');
    // The page's effects ran in the same commit that redirected.
    await waitFor(() => expect(where()).toBe(to));
    expect(fetchCaptcha).not.toHaveBeenCalled();
    expect(remembered).not.toHaveBeenCalled();
  });

  it('stays on the page when the stored session has expired, and signs it out', async () => {
    useAuthStore.getState().setLogin('tok', REPLY.user, REPLY.workspaces);
    useAuthStore.setState({ loginAt: Date.now() - 172_800_001 });
    renderAt('/login');
    await waitFor(() => expect(useAuthStore.getState().token).toBeNull());
    expect(where()).toBe('/login POP');
    expect(screen.getByRole('heading', { name: '欢迎回来' })).toBeInTheDocument();
    await waitForCaptcha(1);
  });

  it('shows the kicked notice while a reason is set and clears it with 我知道了', async () => {
    useAuthStore.getState().setKickedReason('账号在其他设备登录，已自动下线');
    renderAt('/login');
    const notice = screen.getByRole('alertdialog', { name: '账号在其他设备登录' });
    expect(notice).toHaveTextContent('如非本人操作，请及时修改密码。');
    expect(notice).not.toHaveTextContent('已自动下线');
    await userEvent.click(screen.getByRole('button', { name: '我知道了' }));
    expect(useAuthStore.getState().kickedReason).toBeNull();
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });
});

import { act, cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { changePassword, updateProfile, uploadAvatar } from '../../core/api/account';
import { subscribeToasts } from '../../core/notices/toast';
import { useAuthStore } from '../../core/session/authStore';
import { AccountSettingsForm } from './AccountSettingsForm';

vi.mock('../../core/api/account', () => ({ uploadAvatar: vi.fn(), updateProfile: vi.fn(), changePassword: vi.fn() }));
vi.mock('../../core/auth/rememberedPassword', () => ({ updateRememberedPassword: vi.fn(() => Promise.resolve()) }));

const USER = { id: 'u-1', name: '小明', phone: '13800138000', email: 'a@b.cn' };
let order: string[] = [];
let stop: () => void = () => {};

beforeEach(() => {
  useAuthStore.getState().setLogin('tok', { ...USER }, [{ id: 'w1', name: '默认', isDefault: true }]);
  order = [];
  const seen = new Set<number>();
  stop = subscribeToasts((list) => {
    for (const t of list) {
      if (seen.has(t.id)) continue;
      seen.add(t.id);
      order.push(`toast:${t.message}`);
    }
  });
});
afterEach(() => {
  stop();
  cleanup();
  vi.clearAllMocks();
});

describe("the member center's account form", () => {
  it('reports a saved profile and avatar before the toast, never a password change', async () => {
    vi.mocked(updateProfile).mockResolvedValue({ ...USER, name: '小红' });
    vi.mocked(uploadAvatar).mockResolvedValue({ avatar: '/a.png' });
    vi.mocked(changePassword).mockResolvedValue(undefined);
    render(<AccountSettingsForm onSaved={() => order.push('saved')} />);
    await userEvent.click(screen.getByRole('button', { name: '保存修改' }));
    await vi.waitFor(() => expect(order).toEqual(['saved', 'toast:个人资料已保存']));
    await userEvent.upload(screen.getByTestId('avatar-input'), new File(['x'], 'a.png', { type: 'image/png' }));
    await vi.waitFor(() => expect(order.slice(2)).toEqual(['saved', 'toast:头像已更新']));
    await userEvent.type(screen.getByPlaceholderText('请输入当前密码'), 'Old@2026x');
    await userEvent.type(screen.getByPlaceholderText('至少8位，含大小写字母、数字和特殊符号'), 'New@2026x');
    await userEvent.type(screen.getByPlaceholderText('请再次输入新密码'), 'New@2026x');
    await userEvent.click(screen.getByRole('button', { name: '确认修改' }));
    await vi.waitFor(() => expect(order.slice(4)).toEqual(['toast:密码修改成功']));
  });

  // The service keeps a value left out of the request, so the form shows it again after the save.
  it.each([
    ['e-mail', 1, 'email', 'a@b.cn'],
    ['phone', 0, 'phone', '13800138000'],
  ] as const)('leaves an emptied %s out of the request and then shows the kept value', async (_what, index, key, kept) => {
    vi.mocked(updateProfile).mockResolvedValue({ ...USER });
    render(<AccountSettingsForm />);
    const input = screen.getAllByPlaceholderText('未绑定')[index]!;
    expect(input).toHaveValue(kept);
    await userEvent.clear(input);
    await userEvent.type(input, '   ');
    const start = order.length;
    await userEvent.click(screen.getByRole('button', { name: '保存修改' }));
    await vi.waitFor(() => expect(order.slice(start)).toEqual(['toast:个人资料已保存']));
    expect(vi.mocked(updateProfile).mock.calls).toHaveLength(1);
    const sent = vi.mocked(updateProfile).mock.calls[0]![0];
    expect(sent).not.toHaveProperty(key);
    expect(sent).toEqual(key === 'email' ? { name: USER.name, phone: USER.phone } : { name: USER.name, email: USER.email });
    expect(input).toHaveValue(kept);
    expect(useAuthStore.getState().user).toMatchObject({ [key]: kept });
  });

  it('refills whenever the signed-in user changes, with its own texts', async () => {
    render(<AccountSettingsForm />);
    expect(screen.getByText('点击头像更换')).toBeInTheDocument();
    expect(screen.getByText('修改后下次登录请使用新密码。')).toBeInTheDocument();
    await userEvent.type(screen.getByPlaceholderText('请输入昵称'), '草稿');
    await act(async () => useAuthStore.getState().updateUser({ email: 'c@d.cn' }));
    expect(screen.getByPlaceholderText('请输入昵称')).toHaveValue('小明');
    expect(screen.getAllByPlaceholderText('未绑定')[1]).toHaveValue('c@d.cn');
  });
});

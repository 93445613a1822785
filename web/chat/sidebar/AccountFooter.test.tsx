import { cleanup, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAuthStore } from '../../core/session/authStore';
import type { User } from '../../core/session/types';
import { useUIStore } from '../../core/ui/uiStore';
import { renderAtChat, serveApi, tearDownChat } from '../test/chatTestKit';
import { AccountFooter, formatCredits } from './AccountFooter';

let me: Record<string, unknown>;
let unread: number;

function renderFooter(props: { connectorDot?: boolean; onOpenWorks?: () => void } = {}) {
  return renderAtChat(
    <AccountFooter connectorDot={props.connectorDot ?? false} onOpenSettings={() => {}} onOpenKnowledge={() => {}} onOpenWorks={props.onOpenWorks ?? (() => {})} />,
  );
}

function signIn(user: Partial<User> & Record<string, unknown>) {
  useAuthStore.getState().setLogin('tok', { id: 'u1', name: '张三', ...user } as User, [{ id: 'w1', name: '默认空间' }]);
}

const accountButton = () => document.querySelector('.account-btn') as HTMLElement;
const openMenu = async () => {
  await userEvent.click(accountButton());
  return screen.getByRole('menu');
};

beforeEach(() => {
  localStorage.clear();
  me = { id: 'u1', name: '张三' };
  unread = 0;
  serveApi((path) => {
    if (path === '/api/user/me') return { body: me };
    if (path === '/api/user/notifications/unread-count') return { body: { count: unread } };
    return undefined;
  });
  useUIStore.setState({ broadcasts: [], memberCenterOpen: false });
});

afterEach(tearDownChat);

describe('formatCredits', () => {
  it.each([
    [12345.67, '12,345.7'],
    [3, '3'],
    [0.04, '0'],
    [-2.25, '-2.3'],
  ])('writes %d as %s', (credits, shown) => {
    expect(formatCredits(credits)).toBe(shown);
  });
});

describe('the account button', () => {
  it.each([
    ['pro', 'PRO'],
    ['plus', 'Plus'],
    ['free', 'Free'],
    [undefined, 'Free'],
    ['gold', null],
  ])('with level %s shows the badge %s', (level, badge) => {
    signIn(level === undefined ? {} : { level: level as User['level'] });
    renderFooter();
    const shown = accountButton().querySelector('.tier-badge');
    expect(shown?.textContent ?? null).toBe(badge);
  });

  it('shows the first character of the name, or ? and 未登录 without a user', async () => {
    signIn({ name: '张三' });
    const { unmount } = renderFooter();
    expect(accountButton()).toHaveTextContent('张张三');
    unmount();
    useAuthStore.getState().logout();
    renderFooter();
    expect(accountButton().querySelector('.account-avatar-letter')).toHaveTextContent('?');
    expect(accountButton()).toHaveTextContent('未登录');
  });

  it('shows the avatar through the service address', () => {
    signIn({ avatar: '/api/user/avatar/abc.png' });
    renderFooter();
    expect(accountButton().querySelector('img')!.getAttribute('src')).toMatch(/^https?:\/\/[^/]+\/api\/user\/avatar\/abc\.png$/);
  });

  it.each([
    ['no reason', false, 0, true, false],
    ['the connectors entry never used', true, 0, true, true],
    ['unread notifications', false, 3, true, true],
    ['the works dot unseen', false, 0, false, true],
  ])('carries the red dot for %s', async (_name, connectorDot, count, worksSeen, dot) => {
    unread = count;
    if (worksSeen) localStorage.setItem('vyt-feature-dot:works@1.4.6', '1');
    signIn({});
    renderFooter({ connectorDot });
    // The count arrives after mount: wait until it was asked, then for what it shows.
    await waitFor(() => expect(vi.mocked(fetch).mock.calls.some((c) => String(c[0]).endsWith('/unread-count'))).toBe(true));
    await waitFor(() => expect(accountButton().querySelector('.avatar-red-dot') !== null).toBe(dot));
  });

  it('gives a pro user the glow until the credits are known to be used up', async () => {
    signIn({ level: 'pro' });
    me = { id: 'u1', name: '张三', level: 'pro', credits: 0 };
    const avatar = () => accountButton().querySelector('.account-avatar')!;
    // Credits are read at mount: 0 removes the glow.
    renderFooter();
    await waitFor(() => expect(avatar()).not.toHaveClass('glow'));
    cleanup();
    me = { id: 'u1', name: '张三', level: 'pro' };
    renderFooter();
    await waitFor(() => expect(vi.mocked(fetch).mock.calls.filter((c) => String(c[0]).endsWith('/api/user/me')).length).toBe(2));
    expect(avatar()).toHaveClass('glow');
  });
});

describe('the account menu', () => {
  it('shows the unread pill, 99+ above 99 and none at 0', async () => {
    signIn({});
    unread = 100;
    const { unmount } = renderFooter();
    await waitFor(() => expect(accountButton().querySelector('.avatar-red-dot')).not.toBeNull());
    expect(within(await openMenu()).getByText('99+')).toBeInTheDocument();
    unmount();
    unread = 0;
    localStorage.setItem('vyt-feature-dot:works@1.4.6', '1');
    renderFooter();
    const menu = await openMenu();
    expect(menu.querySelector('.account-unread-pill')).toBeNull();
  });

  it('shows the balance read on opening, in the danger colour at 0 or below', async () => {
    signIn({});
    renderFooter();
    await waitFor(() => expect(vi.mocked(fetch)).toHaveBeenCalled());
    let menu = await openMenu();
    expect(menu.querySelector('.account-credits')).toBeNull();
    await userEvent.click(accountButton());

    me = { id: 'u1', name: '张三', credits: 12345.67 };
    menu = await openMenu();
    await waitFor(() => expect(menu.querySelector('.account-credits')).toHaveTextContent('积分余额：12,345.7'));
    expect(menu.querySelector('.account-credits-value')).not.toHaveClass('empty');
    await userEvent.click(document.querySelector('.account-menu-layer')!);
    expect(screen.queryByRole('menu')).toBeNull();

    me = { id: 'u1', name: '张三', credits: -1 };
    menu = await openMenu();
    await waitFor(() => expect(menu.querySelector('.account-credits-value')).toHaveClass('empty'));
  });

  it.each([
    ['a positive creditsMilli', { credits: 5, creditsMilli: 5000 }, true],
    ['no creditsMilli', { credits: 5 }, true],
    ['creditsMilli 0', { credits: 0, creditsMilli: 0 }, false],
  ])('on opening with %s dismisses the used-up broadcast: %s', async (_name, fields, dismissed) => {
    signIn({});
    renderFooter();
    useUIStore.getState().pushBroadcast(452, '积分已用尽');
    me = { id: 'u1', name: '张三', ...fields };
    await openMenu();
    await waitFor(() => expect(screen.getByText(/积分余额/)).toBeInTheDocument());
    expect(useUIStore.getState().broadcasts.some((b) => b.code === 452)).toBe(!dismissed);
  });

  it('hides the works dot for good once 我的作品 is chosen; with storage unusable it shows none and still opens', async () => {
    signIn({});
    const onOpenWorks = vi.fn();
    const { unmount } = renderFooter({ onOpenWorks });
    let menu = await openMenu();
    const works = within(menu).getByRole('menuitem', { name: /我的作品/ });
    expect(within(works).getByLabelText('新功能')).toBeInTheDocument();
    await userEvent.click(works);
    expect(onOpenWorks).toHaveBeenCalledTimes(1);
    expect(Number(localStorage.getItem('vyt-feature-dot:works@1.4.6'))).toBeGreaterThan(0);
    unmount();

    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('denied');
    });
    renderFooter({ onOpenWorks });
    menu = await openMenu();
    expect(within(menu).queryByLabelText('新功能')).toBeNull();
    await userEvent.click(within(menu).getByRole('menuitem', { name: /我的作品/ }));
    expect(onOpenWorks).toHaveBeenCalledTimes(2);
  });

  it('opens the member center from the head row and from 会员中心 / 充值', async () => {
    signIn({});
    renderFooter();
    for (const name of [/张三/, /会员中心 \/ 充值/]) {
      useUIStore.setState({ memberCenterOpen: false });
      await userEvent.click(within(await openMenu()).getByRole('menuitem', { name }));
      expect(useUIStore.getState().memberCenterOpen).toBe(true);
      expect(screen.queryByRole('menu')).toBeNull();
    }
    expect(screen.queryByTitle('进入会员中心')).toBeNull();
  });

  it('signs out only after the question is confirmed', async () => {
    signIn({});
    renderFooter();
    await userEvent.click(within(await openMenu()).getByRole('menuitem', { name: '退出' }));
    expect(screen.getByText('确定要退出登录吗？')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: '取消' }));
    expect(useAuthStore.getState().token).toBe('tok');

    await userEvent.click(within(await openMenu()).getByRole('menuitem', { name: '退出' }));
    await userEvent.click(screen.getByRole('button', { name: '确认' }));
    await waitFor(() => expect(screen.getByText('login page')).toBeInTheDocument());
    expect(useAuthStore.getState().token).toBeNull();
  });
});

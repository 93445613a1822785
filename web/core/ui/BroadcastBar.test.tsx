import { act, cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, onTestFinished } from 'vitest';
import { applyStylesheet } from '../../test/stylesheet';
import { useAuthStore } from '../session/authStore';
import { BroadcastBar } from './BroadcastBar';
import { useUIStore } from './uiStore';

function push(code: number, message = '') {
  useUIStore.getState().pushBroadcast(code, message);
}

function banner(code: number) {
  return document.querySelector<HTMLElement>(`[data-broadcast-code="${code}"]`);
}

beforeEach(() => {
  useUIStore.setState({ broadcasts: [], memberCenterOpen: false });
});

afterEach(() => {
  // Unmount first: the store resets below must not reach mounted screens.
  cleanup();
  useAuthStore.getState().logout();
  localStorage.clear();
});

describe('BroadcastBar', () => {
  it('renders nothing without broadcasts or with only unknown codes', () => {
    const { container } = render(<BroadcastBar />);
    expect(container).toBeEmptyDOMElement();
    act(() => push(502, 'bad gateway'));
    expect(container).toBeEmptyDOMElement();
    expect(useUIStore.getState().broadcasts).toHaveLength(1);
  });

  it('shows known codes in order of arrival and skips unknown ones', () => {
    push(500);
    push(502);
    push(429);
    render(<BroadcastBar />);
    const codes = screen.getAllByRole('alert').map((el) => el.dataset.broadcastCode);
    expect(codes).toEqual(['500', '429']);
  });

  it.each([
    { name: 'the service message when there is one', message: '磁盘已满', text: '磁盘已满' },
    { name: 'the table description when the message is empty', message: '', text: '服务暂时不可用，请稍后重试' },
  ])('shows $name', ({ message, text }) => {
    push(500, message);
    render(<BroadcastBar />);
    const el = banner(500)!;
    expect(within(el).getByText('服务器开小差了')).toBeInTheDocument();
    expect(within(el).getByText('(500)')).toBeInTheDocument();
    expect(within(el).getByText(text)).toBeInTheDocument();
  });

  it.each([
    { code: 401, close: true, action: '重新登录' },
    { code: 403, close: true, action: null },
    { code: 452, close: false, action: '去充值' },
    { code: 505, close: true, action: null },
  ])('banner $code: close button $close, action $action', ({ code, close, action }) => {
    push(code);
    render(<BroadcastBar />);
    const el = banner(code)!;
    expect(within(el).queryByTitle('关闭') !== null).toBe(close);
    const buttons = within(el).queryAllByRole('button').map((b) => b.textContent);
    if (action) expect(buttons).toContain(action);
    else expect(buttons.filter((t) => t)).toEqual([]);
  });

  it('close dismisses only that code', async () => {
    push(500);
    push(403);
    render(<BroadcastBar />);
    await userEvent.click(within(banner(403)!).getByTitle('关闭'));
    expect(useUIStore.getState().broadcasts.map((b) => b.code)).toEqual([500]);
    expect(banner(403)).toBeNull();
    expect(banner(500)).not.toBeNull();
  });

  it('452 去充值 opens the member center and leaves the banner in place', async () => {
    push(452);
    render(<BroadcastBar />);
    await userEvent.click(screen.getByRole('button', { name: '去充值' }));
    expect(useUIStore.getState().memberCenterOpen).toBe(true);
    expect(banner(452)).not.toBeNull();
  });

  it('401 重新登录 dismisses the banner and signs out', async () => {
    useAuthStore.getState().setLogin('tok', { id: 'u1', name: '甲' }, []);
    push(401);
    push(500);
    render(<BroadcastBar />);
    await userEvent.click(screen.getByRole('button', { name: '重新登录' }));
    expect(useAuthStore.getState().token).toBeNull();
    expect(useUIStore.getState().broadcasts.map((b) => b.code)).toEqual([500]);
  });

  // The stylesheet picks the tint by the level the banner carries: red for errors, amber for warnings.
  it.each([
    { code: 500, level: 'error', title: 'var(--app-danger)', icon: 'var(--app-danger)' },
    { code: 452, level: 'error', title: 'var(--app-danger)', icon: 'var(--app-danger)' },
    { code: 429, level: 'warn', title: '#b45309', icon: '#d97706' },
    { code: 401, level: 'warn', title: '#b45309', icon: '#d97706' },
  ])('banner $code is tinted as $level', ({ code, level, title, icon }) => {
    onTestFinished(applyStylesheet('core/styles/broadcasts.css'));
    push(code);
    render(<BroadcastBar />);
    const el = banner(code)!;
    expect(el.dataset.level).toBe(level);
    const look = getComputedStyle(el);
    expect(look.getPropertyValue('--broadcast-title').trim()).toBe(title);
    expect(look.getPropertyValue('--broadcast-icon').trim()).toBe(icon);
  });
});

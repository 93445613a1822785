import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { ConfirmDialogHost } from './ConfirmDialogHost';
import { confirmDialog } from './confirm';

describe('ConfirmDialogHost', () => {
  it('renders nothing while no question waits', () => {
    const { container } = render(<ConfirmDialogHost />);
    expect(container).toBeEmptyDOMElement();
  });

  it('shows questions one at a time in the order asked', async () => {
    render(<ConfirmDialogHost />);
    let first!: Promise<boolean>;
    let second!: Promise<boolean>;
    act(() => {
      first = confirmDialog('删除这个对话？', '删除对话');
      second = confirmDialog('清除本地数据？', '清除数据');
    });

    expect(screen.getByRole('heading', { name: '删除对话' })).toBeInTheDocument();
    expect(screen.getByText('删除这个对话？')).toBeInTheDocument();
    expect(screen.queryByText('清除本地数据？')).toBeNull();

    await userEvent.click(screen.getByRole('button', { name: '确认' }));
    await expect(first).resolves.toBe(true);
    expect(screen.getByRole('heading', { name: '清除数据' })).toBeInTheDocument();

    await userEvent.click(screen.getByRole('button', { name: '取消' }));
    await expect(second).resolves.toBe(false);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('a click on the layer answers false, a click inside the card does nothing', async () => {
    render(<ConfirmDialogHost />);
    let answer!: Promise<boolean>;
    act(() => {
      answer = confirmDialog('确定要退出登录吗？');
    });
    const settled = vi.fn();
    void answer.then(settled);

    await userEvent.click(screen.getByText('确定要退出登录吗？'));
    await userEvent.click(screen.getByRole('dialog'));
    expect(settled).not.toHaveBeenCalled();
    expect(screen.getByRole('dialog')).toBeInTheDocument();

    await userEvent.click(document.querySelector('.settings-overlay')!);
    await expect(answer).resolves.toBe(false);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('uses the default title and binds no keys', async () => {
    render(<ConfirmDialogHost />);
    let answer!: Promise<boolean>;
    act(() => {
      answer = confirmDialog('确定要退出登录吗？');
    });
    expect(screen.getByRole('heading', { name: '消息提醒' })).toBeInTheDocument();

    await userEvent.keyboard('{Escape}{Enter}');
    expect(screen.getByRole('dialog')).toBeInTheDocument();

    await userEvent.click(screen.getByRole('button', { name: '取消' }));
    await expect(answer).resolves.toBe(false);
  });
});

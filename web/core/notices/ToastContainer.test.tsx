import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import { applyStylesheet } from '../../test/stylesheet';
import { ToastContainer } from './ToastContainer';
import { toast } from './toast';

function shownMessages() {
  return Array.from(document.querySelectorAll('.toast')).map((el) => el.textContent);
}

describe('ToastContainer', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });

  afterEach(() => {
    // Let every toast of the test expire so the shared list starts empty next time.
    act(() => vi.runAllTimers());
    vi.useRealTimers();
  });

  it('stacks toasts in order of creation with their badges', () => {
    render(<ToastContainer />);
    act(() => {
      toast.success('已保存');
      toast.error('保存失败');
      toast.info('正在同步');
    });
    expect(shownMessages()).toEqual(['✓已保存', '✗保存失败', 'i正在同步']);
    expect(screen.getByRole('alert')).toHaveTextContent('保存失败');
  });

  it("colours each badge by the toast's type", () => {
    onTestFinished(applyStylesheet('core/styles/notices.css'));
    render(<ToastContainer />);
    act(() => {
      toast.success('已保存');
      toast.error('保存失败');
      toast.info('正在同步');
    });
    const badges = Array.from(document.querySelectorAll<HTMLElement>('.toast-badge'));
    expect(badges.map((b) => getComputedStyle(b).getPropertyValue('background'))).toEqual([
      'var(--app-success)',
      'var(--app-danger)',
      'var(--app-accent)',
    ]);
  });

  it('removes each toast when its own time runs out', () => {
    render(<ToastContainer />);
    act(() => {
      toast.error('错误一');
      toast.success('成功');
    });
    act(() => vi.advanceTimersByTime(1000));
    act(() => toast.info('提示'));

    act(() => vi.advanceTimersByTime(2000)); // 3 s: the success toast leaves
    expect(shownMessages()).toEqual(['✗错误一', 'i提示']);

    act(() => vi.advanceTimersByTime(1000)); // 4 s: the info toast (shown at 1 s) leaves
    expect(shownMessages()).toEqual(['✗错误一']);

    act(() => vi.advanceTimersByTime(999));
    expect(shownMessages()).toEqual(['✗错误一']);
    act(() => vi.advanceTimersByTime(1)); // 5 s: the error toast leaves
    expect(shownMessages()).toEqual([]);
  });

  it('stops listening when it goes away', () => {
    const { unmount, container } = render(<ToastContainer />);
    unmount();
    act(() => toast.info('无人可见'));
    expect(container).toBeEmptyDOMElement();
  });
});

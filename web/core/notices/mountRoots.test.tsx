import { act, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { confirmDialog } from './confirm';
import { mountConfirmRoot, mountToastRoot } from './mountRoots';
import { toast } from './toast';

describe('mountToastRoot and mountConfirmRoot', () => {
  it('append one element each however often they are called, and draw into it', async () => {
    act(() => {
      mountToastRoot();
      mountToastRoot();
      mountConfirmRoot();
      mountConfirmRoot();
    });
    expect(document.querySelectorAll('#toast-root')).toHaveLength(1);
    expect(document.querySelectorAll('#confirm-root')).toHaveLength(1);

    act(() => toast.info('已复制'));
    expect(document.getElementById('toast-root')).toHaveTextContent('已复制');

    let answer!: Promise<boolean>;
    act(() => {
      answer = confirmDialog('继续吗？');
    });
    expect(document.getElementById('confirm-root')).toContainElement(screen.getByRole('dialog'));
    act(() => screen.getByRole('button', { name: '确认' }).click());
    await expect(answer).resolves.toBe(true);
  });
});

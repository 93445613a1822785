import { fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '../../test/fakeShell';
import { FrameDialog } from './FrameDialog';
import { FullWindowFrame } from './FullWindowFrame';

let shell: FakeShell | undefined;
afterEach(() => {
  shell?.uninstall();
  shell = undefined;
  vi.restoreAllMocks();
});

describe('FullWindowFrame header inset', () => {
  it.each([
    // shell, platform, full screen, ignores full screen -> Mac room
    [false, 'MacIntel', false, false, false],
    [true, 'Linux x86_64', false, false, false],
    [true, 'MacIntel', false, false, true],
    [true, 'MacIntel', true, false, false],
    [true, 'MacIntel', true, true, true],
  ])('in the shell %s on %s, full screen %s (ignored %s): Mac inset %s', (inShell, platform, fullscreen, ignores, inset) => {
    if (inShell) shell = installFakeShell();
    vi.spyOn(navigator, 'platform', 'get').mockReturnValue(platform);
    const { container } = render(
      <FullWindowFrame title="知识库" onClose={() => {}} isFullscreen={fullscreen} insetIgnoresFullscreen={ignores}>
        body
      </FullWindowFrame>,
    );
    const header = container.querySelector('.settings-header')!;
    expect(header.classList.contains('mac-inset')).toBe(inset);
    expect(header.hasAttribute('data-drag-region')).toBe(true);
  });

  it('closes through the button titled 关闭', async () => {
    const onClose = vi.fn();
    render(
      <FullWindowFrame title="我的作品" onClose={onClose} isFullscreen={false}>
        body
      </FullWindowFrame>,
    );
    await userEvent.click(screen.getByTitle('关闭'));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe('FrameDialog', () => {
  it('is named by its title', () => {
    render(
      <FrameDialog title="确认删除" onClose={() => {}}>
        body
      </FrameDialog>,
    );
    expect(screen.getByRole('dialog', { name: '确认删除' })).toBeTruthy();
  });

  it('closes on a click beside the box, not on one inside it nor on a drag that ends beside it', () => {
    const onClose = vi.fn();
    render(
      <FrameDialog title="重命名" onClose={onClose}>
        <input aria-label="名称" />
      </FrameDialog>,
    );
    const layer = document.querySelector('.frame-dialog-layer')!;
    const input = screen.getByLabelText('名称');

    fireEvent.mouseDown(input);
    fireEvent.click(input);
    // A selection that starts in the field and is let go over the layer.
    fireEvent.mouseDown(input);
    fireEvent.click(layer);
    expect(onClose).not.toHaveBeenCalled();

    fireEvent.mouseDown(layer);
    fireEvent.click(layer);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

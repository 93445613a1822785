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

describe('Escape', () => {
  const closed: string[] = [];
  const close = (name: string) => () => closed.push(name);
  const page = (name: string, children: React.ReactNode = null) => (
    <FullWindowFrame key={name} title={name} onClose={close(name)} isFullscreen={false}>
      {children}
    </FullWindowFrame>
  );
  afterEach(() => {
    closed.length = 0;
  });

  it.each<[string, () => React.ReactElement, ((container: HTMLElement) => void) | null, KeyboardEventInit, string[][]]>([
    ['one page', () => <>{page('知识库')}</>, null, {}, [['知识库'], ['知识库', '知识库']]],
    ['a page over another: the later one first', () => <>{page('设置')}{page('会员中心')}</>, null, {}, [['会员中心'], ['会员中心', '会员中心']]],
    [
      'a dialog inside a page: the dialog first',
      () => page('知识库', <FrameDialog title="重命名" onClose={close('重命名')}>名称</FrameDialog>),
      null,
      {},
      [['重命名'], ['重命名', '重命名']],
    ],
    ['a menu of its own open over the page', () => page('我的作品', <div role="menu">菜单</div>), null, {}, [[], []]],
    [
      'focus in a text field of the page',
      () => page('技能', <input aria-label="搜索" />),
      (container) => container.querySelector('input')!.focus(),
      {},
      [[], []],
    ],
    ['an input method composing', () => page('通知'), null, { isComposing: true }, [[], []]],
    ['a key other than Escape', () => page('通知'), null, { key: 'Enter' }, [[], []]],
  ])('%s', (_label, ui, arrange, init, afterPresses) => {
    // The layers stay mounted: each press shows which one's close was asked for.
    const { container } = render(ui());
    arrange?.(container);
    for (const expected of afterPresses) {
      const event = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true, ...init });
      (document.activeElement ?? document.body).dispatchEvent(event);
      expect(closed).toEqual(expected);
      if (expected.length > 0) expect(event.defaultPrevented).toBe(true);
    }
  });

  it('leaves a press another handler took', () => {
    render(page('设置'));
    const event = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
    event.preventDefault();
    document.body.dispatchEvent(event);
    expect(closed).toEqual([]);
  });
});

import { act, cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import { installFakeShell, shellText, watchBridgeWithoutShell, type FakeShell, type FakeShellOptions } from '../test/fakeShell';
import { applyStylesheet } from '../test/stylesheet';
import type { UpdateInfo } from './updater';

const RELEASE: UpdateInfo = { version: '1.0.1', body: '修复了若干问题\n\n- 提升了稳定性\n- 新增快捷键', date: '2025-06-01 8:30:00.0 +00:00:00' };
const NEWER: UpdateInfo = { version: '1.0.2', body: '再次修复', date: null };

const GUIDE_HEADING = '程序所在的文件夹不可写入';
const GUIDE_LINES = [
  '岚序小助所在的文件夹是只读的，程序无法替换自己，所以不能自动更新。 请按下面步骤操作一次：',
  '1. 退出岚序小助（通知区域图标的菜单 → 退出）',
  '2. 用系统的软件包管理器安装 .deb 安装包，或运行安装压缩包里的 install.sh 为当前用户安装',
  '3. 从应用菜单重新打开岚序小助，再点「检查更新」',
  '（为当前用户安装的程序之后会自动更新；安装包版本的更新由软件包管理器完成）',
];
const PACKAGE_HEADING = '通过系统的软件包管理器更新';

let shell: FakeShell | null = null;

type Updater = typeof import('./updater');

/**
 * Fresh modules (the checker's state starts empty) and the dialog mounted, with or without the
 * shell. `installRejects`: the install fails with this value, which no shell text can be.
 */
async function mountDialog(options: FakeShellOptions | null, installRejects?: { with: unknown }): Promise<Updater> {
  vi.resetModules();
  if (options) shell = installFakeShell(options);
  if (installRejects) {
    vi.doMock('./updater', async (importOriginal) => ({
      ...(await importOriginal<Updater>()),
      installUpdateSimple: () => Promise.reject(installRejects.with),
    }));
  }
  const updater = await import('./updater');
  const { UpdateDialog } = await import('./UpdateDialog');
  render(<UpdateDialog />);
  return updater;
}

/** Runs a check as the timer would, and lets the dialog follow it. */
async function check(updater: Updater) {
  await act(() => updater.silentCheckForUpdate());
}

const ask = (updater: Updater) => act(() => updater.showUpdateDialog());

/** The dialog, found by its name: it is labelled by its heading. */
const dialog = (name: string) => screen.getByRole('dialog', { name });

afterEach(() => {
  vi.doUnmock('./updater');
  cleanup();
  shell?.uninstall();
  shell = null;
});

describe('in a browser', () => {
  it('never shows, whatever is asked', async () => {
    const bridge = watchBridgeWithoutShell();
    onTestFinished(() => bridge.uninstall());
    const updater = await mountDialog(null);
    await ask(updater);
    await check(updater);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.body.querySelector('.update-overlay')).toBeNull();
    expect(bridge.posted).toEqual([]);
  });
});

describe('offering the update', () => {
  it('stays hidden until the user asks, and opens with what the check found', async () => {
    const updater = await mountDialog({ update: RELEASE });
    await check(updater);
    expect(screen.queryByRole('dialog')).toBeNull();

    await ask(updater);
    const offer = dialog('发现新版本 1.0.1');
    expect(offer).toHaveAttribute('aria-modal', 'true');
    const logo = within(offer).getByRole('img', { name: '岚序小助' });
    expect([logo.getAttribute('src'), logo.getAttribute('width'), logo.getAttribute('height')]).toEqual(['/logo.png', '48', '48']);
    // The notes as written, line breaks included.
    expect(offer.querySelector('.update-notes')?.textContent).toBe(RELEASE.body);
    // A region the keyboard reaches, so that notes longer than the box can be scrolled without a mouse.
    expect(within(offer).getByRole('region', { name: '更新说明' })).toHaveAttribute('tabindex', '0');
    expect(within(offer).getAllByRole('button').map((b) => b.textContent)).toEqual(['稍后', '立即更新']);
  });

  it('asked for before an update is known, opens when a later check finds one', async () => {
    const updater = await mountDialog({});
    await ask(updater);
    await check(updater);
    expect(screen.queryByRole('dialog')).toBeNull();

    shell!.update = RELEASE;
    await check(updater);
    expect(dialog('发现新版本 1.0.1')).toBeInTheDocument();
  });

  it.each([null, ''])('shows no notes when the release has none (%j)', async (body) => {
    const updater = await mountDialog({ update: { ...RELEASE, body } });
    await check(updater);
    await ask(updater);
    expect(dialog('发现新版本 1.0.1').querySelector('.update-notes')).toBeNull();
  });

  it('follows a newer check result while open, and goes when a check finds nothing', async () => {
    const updater = await mountDialog({ update: RELEASE });
    await check(updater);
    await ask(updater);
    shell!.update = NEWER;
    await check(updater);
    expect(dialog('发现新版本 1.0.2')).toHaveTextContent('再次修复');

    shell!.update = null;
    await check(updater);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('稍后 closes it and ends the request: a later check does not open it again, asking does', async () => {
    const updater = await mountDialog({ update: RELEASE });
    await check(updater);
    await ask(updater);
    await userEvent.click(screen.getByRole('button', { name: '稍后' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(updater.isUpdateDialogRequested()).toBe(false);

    await check(updater);
    expect(screen.queryByRole('dialog')).toBeNull();
    await ask(updater);
    expect(dialog('发现新版本 1.0.1')).toBeInTheDocument();
    expect(shell!.calls.filter((c) => c.cmd === 'install_update_simple')).toEqual([]);
  });
});

describe('installing', () => {
  it('立即更新 shows the download under way, without a button, until the program restarts', async () => {
    const updater = await mountDialog({ update: RELEASE });
    await check(updater);
    await ask(updater);
    await userEvent.click(screen.getByRole('button', { name: '立即更新' }));

    const busy = dialog('正在下载更新…');
    expect(busy.querySelector('.spinner')).not.toBeNull();
    expect(busy).toHaveTextContent('下载完成后将自动安装并重启');
    expect(within(busy).queryAllByRole('button')).toEqual([]);
    await vi.waitFor(() => expect(shell!.restarts).toBe(1));
    expect(shell!.calls.filter((c) => c.cmd === 'install_update_simple')).toEqual([{ cmd: 'install_update_simple', args: {} }]);

    // Periodic checks meanwhile change nothing the user sees, even one that finds nothing.
    for (const found of [NEWER, null]) {
      shell!.update = found;
      await check(updater);
      expect(dialog('正在下载更新…')).toBeInTheDocument();
    }
  });

  // [case, how the install fails, the heading shown, the text shown under it]
  it.each<[string, ((shell: FakeShell) => void) | { with: unknown }, string, string]>([
    ['a program folder that cannot be written',
      (s) => { s.installFailure = 'the program\'s folder is read-only: /opt/vyt: Permission denied (os error 13)'; },
      GUIDE_HEADING, GUIDE_LINES[0]!],
    ['a rejection with the read-only mark inside it',
      (s) => s.failNext('install_update_simple', 'install step: E_READONLY_INSTALL:/opt/vyt'),
      GUIDE_HEADING, GUIDE_LINES[0]!],
    ['no newer release any more',
      (s) => { s.update = null; },
      '更新失败', '安装失败：当前已是最新版本'],
    ['the shell\'s text of the cause',
      (s) => s.failNext('install_update_simple', '更新包校验未通过（签名或版本不符），未安装'),
      '更新失败', '安装失败：更新包校验未通过（签名或版本不符），未安装'],
    // A text no user can read is logged, and the dialog says so in its own words.
    ['a refused download in the updater\'s own words',
      (s) => { s.installFailure = shellText.downloadStatus(404, 'Not Found'); },
      '更新失败', '安装失败：更新未能完成，请稍后重试'],
    ['an error object', { with: new Error('磁盘已满') }, '更新失败', '安装失败：磁盘已满'],
    ['an error object with the read-only mark', { with: new Error(shellText.readOnlyInstall) }, GUIDE_HEADING, GUIDE_LINES[0]!],
    ['a value without a message', { with: 42 }, '更新失败', '安装失败：更新未能完成，请稍后重试'],
  ])('a failure from %s is explained', async (_case, fail, heading, text) => {
    const updater = await mountDialog({ update: RELEASE }, typeof fail === 'function' ? undefined : fail);
    await check(updater);
    await ask(updater);
    if (typeof fail === 'function') fail(shell!);
    await userEvent.click(screen.getByRole('button', { name: '立即更新' }));

    const shown = await screen.findByRole('dialog', { name: heading });
    expect(within(shown).getByText(text)).toBeInTheDocument();
    expect(shown.querySelector('.spinner')).toBeNull();
    expect(shell!.restarts).toBe(0);
  });

  it('the read-only guide lists the steps, and every later opening shows it instead of the offer', async () => {
    const updater = await mountDialog({ update: RELEASE, installFailure: 'Read-only file system (os error 30)' });
    await check(updater);
    await ask(updater);
    await userEvent.click(screen.getByRole('button', { name: '立即更新' }));

    const guide = await screen.findByRole('dialog', { name: GUIDE_HEADING });
    expect(Array.from(guide.querySelectorAll('.update-guide p'), (p) => p.textContent)).toEqual(GUIDE_LINES);
    expect(within(guide).getAllByRole('button').map((b) => b.textContent)).toEqual(['我知道了']);

    await userEvent.click(within(guide).getByRole('button', { name: '我知道了' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(updater.isUpdateDialogRequested()).toBe(false);

    await ask(updater);
    expect(dialog(GUIDE_HEADING)).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: '立即更新' })).toBeNull();
  });

  it('a package install speaks of the package manager: it downloads the verified package, hands it on and shows the command', async () => {
    const updater = await mountDialog({ update: RELEASE, bundleType: 'deb', installFailure: 'the program\'s folder is read-only: the program belongs to the system\'s package manager' });
    await check(updater);
    await ask(updater);
    await userEvent.click(screen.getByRole('button', { name: '立即更新' }));

    const guide = await screen.findByRole('dialog', { name: PACKAGE_HEADING });
    expect(guide.textContent).toContain('岚序小助是由系统的软件包管理器安装的');
    expect(guide.textContent).not.toMatch(/Dock|DMG|应用程序」/);
    expect(within(guide).getAllByRole('button').map((b) => b.textContent)).toEqual(['我知道了', '下载安装包']);
    expect(shell!.calls.map((c) => c.cmd)).not.toContain('download_update_package');

    // A failed download says so in Chinese and can be tried again.
    shell!.packageFailure = '更新包校验未通过（签名或版本不符），未安装';
    await userEvent.click(within(guide).getByRole('button', { name: '下载安装包' }));
    const failed = await screen.findByRole('dialog', { name: '下载安装包失败' });
    expect(within(failed).getByText('更新包校验未通过（签名或版本不符），未安装')).toBeInTheDocument();

    shell!.packageFailure = null;
    shell!.packageOpens = false;
    // The command is the shell's: without sudo it names su.
    shell!.hasSudo = false;
    const writeText = vi.fn(() => Promise.resolve());
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } });
    onTestFinished(() => { vi.unstubAllGlobals(); });
    await userEvent.click(within(failed).getByRole('button', { name: '重试' }));
    const saved = await screen.findByRole('dialog', { name: '安装包已下载' });
    expect(saved.textContent).toContain('无法打开系统的软件安装程序');
    expect(saved.textContent).toContain('/home/u/Downloads/vyt-assistant_1.0.1_amd64.deb');
    expect(saved.querySelector('code')!.textContent).toBe("su -c 'apt install ./vyt-assistant_1.0.1_amd64.deb'");
    await userEvent.click(within(saved).getByRole('button', { name: '复制命令' }));
    expect(writeText).toHaveBeenCalledWith("su -c 'apt install ./vyt-assistant_1.0.1_amd64.deb'");
    expect(await within(saved).findByRole('status')).toHaveTextContent('已复制命令');
    expect(shell!.restarts).toBe(0);

    // Closed, the next opening offers the download again.
    await userEvent.click(within(saved).getByRole('button', { name: '关闭' }));
    await ask(updater);
    expect(dialog(PACKAGE_HEADING)).toBeInTheDocument();
  });

  it('关闭 after an error ends the request; the next opening offers the update again', async () => {
    const updater = await mountDialog({ update: RELEASE, installFailure: 'invalid signature' });
    await check(updater);
    await ask(updater);
    await userEvent.click(screen.getByRole('button', { name: '立即更新' }));
    await userEvent.click(await screen.findByRole('button', { name: '关闭' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(updater.isUpdateDialogRequested()).toBe(false);

    shell!.installFailure = null;
    await ask(updater);
    await userEvent.click(within(dialog('发现新版本 1.0.1')).getByRole('button', { name: '立即更新' }));
    await vi.waitFor(() => expect(shell!.restarts).toBe(1));
  });
});

describe('look', () => {
  it('dims the whole window in black at 40 %, above everything, with a 420 px panel and notes of at most 200 px that scroll', async () => {
    onTestFinished(applyStylesheet('core/styles/base.css'));
    onTestFinished(applyStylesheet('desktop/styles/update.css'));
    const updater = await mountDialog({ update: { ...RELEASE, body: '很长的说明\n'.repeat(80) } });
    await check(updater);
    await ask(updater);
    const panel = dialog('发现新版本 1.0.1');
    const css = (el: Element, ...props: string[]) => props.map((p) => getComputedStyle(el).getPropertyValue(p));

    expect(css(panel.parentElement!, 'position', 'inset', 'background-color', 'z-index')).toEqual(['fixed', '0', 'rgba(0, 0, 0, 0.4)', 'var(--z-update)']);
    expect(css(panel, 'width', 'max-width')).toEqual(['420px', '90%']);
    expect(css(panel.querySelector('.update-logo')!, 'width', 'height')).toEqual(['48px', '48px']);
    expect(css(panel.querySelector('.update-notes')!, 'max-height', 'overflow-y', 'white-space')).toEqual(['200px', 'auto', 'pre-wrap']);
    expect(css(screen.getByRole('button', { name: '立即更新' }), 'background', 'color')[0]).toBe('var(--app-accent)');

    // Above the toasts and the confirm question, the highest layers before it.
    const root = getComputedStyle(document.documentElement);
    const layer = (name: string) => Number(root.getPropertyValue(name));
    expect(layer('--z-update')).toBeGreaterThan(Math.max(layer('--z-notice'), layer('--z-confirm')));
  });
});

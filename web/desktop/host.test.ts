import { describe, expect, it, vi } from 'vitest';

async function freshHost() {
  vi.resetModules();
  return import('./host');
}

describe('desktop host', () => {
  it('before the application sets it: notices go to the console, and there is no save folder', async () => {
    const host = await freshHost();
    const info = vi.spyOn(console, 'info').mockImplementation(() => {});
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    host.notifySuccess('已保存：a.txt');
    host.notifyError('保存失败：x');
    expect(info).toHaveBeenCalledWith('[desktop]', '已保存：a.txt');
    expect(error).toHaveBeenCalledWith('[desktop]', '保存失败：x');
    expect(host.hostSaveDir()).toBe('');
  });

  it('once set: notices and the save folder come from the application, read at each call', async () => {
    const host = await freshHost();
    const notices: [string, string][] = [];
    let dir = '/a';
    host.configureDesktopHost({
      notify: { success: (t) => notices.push(['success', t]), error: (t) => notices.push(['error', t]) },
      saveDir: () => dir,
    });
    host.notifySuccess('ok');
    host.notifyError('bad');
    expect(notices).toEqual([['success', 'ok'], ['error', 'bad']]);
    expect(host.hostSaveDir()).toBe('/a');
    dir = '/b';
    expect(host.hostSaveDir()).toBe('/b');
  });
});

// The application root lends the desktop modules core's notices and the settings' save folder.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { subscribeToasts, type Toast } from '../core/notices/toast';
import { useSettingsStore } from '../core/settings/settingsStore';
import { autoSaveBlob } from '../desktop/save/save';
import { installFakeShell, shellText, type FakeShell } from '../test/fakeShell';
import './AppRoot';

let shell: FakeShell | null = null;
let stop = () => {};

afterEach(() => {
  stop();
  shell?.uninstall();
  shell = null;
  useSettingsStore.getState().setSaveDir('');
});

/** The toasts that appear from now on, in order (the list may hold earlier ones still). */
function watchToasts(): [Toast['type'], string][] {
  const before = new Set<number>();
  const seen: [Toast['type'], string][] = [];
  let first = true;
  stop = subscribeToasts((list) => {
    for (const t of list) {
      if (first) before.add(t.id);
      else if (!before.has(t.id)) {
        before.add(t.id);
        seen.push([t.type, t.message]);
      }
    }
    first = false;
  });
  return seen;
}

describe('desktop host of the application', () => {
  it('an automatic save goes to the save folder of the settings, read at the time, and shows a toast', async () => {
    shell = installFakeShell({ folders: { Download: '/home/u/Downloads' }, pickedFolders: ['/data/first', '/data/second'] });
    const seen = watchToasts();
    useSettingsStore.getState().setSaveDir('/data/first');
    await expect(autoSaveBlob('x', 'a.txt')).resolves.toBe('/data/first/a.txt');
    useSettingsStore.getState().setSaveDir('/data/second');
    await expect(autoSaveBlob('x', 'a.txt')).resolves.toBe('/data/second/a.txt');
    expect(seen).toEqual([
      ['success', '已保存到默认目录：a.txt'],
      ['success', '已保存到默认目录：a.txt'],
    ]);
  });

  it('a failure shows an error toast', async () => {
    shell = installFakeShell({ folders: { Download: '/home/u/Downloads' } });
    const seen = watchToasts();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    shell.failNext('plugin:fs|open', shellText.osError('/home/u/Downloads/a.txt', 'EROFS'));
    await expect(autoSaveBlob('x', 'a.txt')).resolves.toBeNull();
    expect(seen).toEqual([
      ['error', '保存失败：该位置只读，无法写入'],
    ]);
  });
});

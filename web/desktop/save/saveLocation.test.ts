import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, shellText, type FakeShell, type FakeShellOptions } from '../../test/fakeShell';
import { configureDesktopHost } from '../host';
import {
  normalizeTarget, pickSaveDirectory, resolveSaveDir, targetLabel, uniqueFileName, type SaveTarget,
} from './saveLocation';

const HOME = '/home/u';
const ALL_FOLDERS = {
  Download: `${HOME}/Downloads`, Desktop: `${HOME}/Desktop`, Document: `${HOME}/Documents`, Picture: `${HOME}/Pictures`, Video: `${HOME}/Videos`,
};
const SAVE_DIR = '/data/saves';

let shell: FakeShell | null = null;
let saveDir = '';

function install(options: FakeShellOptions = {}): FakeShell {
  shell = installFakeShell(options);
  return shell;
}

beforeEach(() => {
  saveDir = '';
  configureDesktopHost({ notify: { success: () => {}, error: () => {} }, saveDir: () => saveDir });
});

afterEach(() => {
  shell?.uninstall();
  shell = null;
});

describe('targets', () => {
  it.each<[unknown, SaveTarget]>([
    ['desktop', 'desktop'],
    ['  DeskTop \t', 'desktop'],
    ['VIDEOS', 'videos'],
    ['downloads', 'downloads'],
    ['documents', 'documents'],
    ['pictures', 'pictures'],
    ['default', 'default'],
    ['music', 'default'],
    ['download', 'default'],
    ['', 'default'],
    ['   ', 'default'],
    [undefined, 'default'],
    [null, 'default'],
    [42, 'default'],
    ['constructor', 'default'],
    ['__proto__', 'default'],
    ['hasOwnProperty', 'default'],
  ])('normalizeTarget(%j) is %s', (value, expected) => {
    expect(normalizeTarget(value)).toBe(expected);
  });

  it.each<[SaveTarget, string]>([
    ['default', '默认目录'],
    ['downloads', '下载'],
    ['desktop', '桌面'],
    ['documents', '文档'],
    ['pictures', '图片'],
    ['videos', '视频'],
  ])('the label of %s is %s', (target, label) => {
    expect(targetLabel(target)).toBe(label);
  });
});

describe('resolveSaveDir', () => {
  it.each<[unknown, string]>([
    ['downloads', ALL_FOLDERS.Download],
    [' Desktop ', ALL_FOLDERS.Desktop],
    ['documents', ALL_FOLDERS.Document],
    ['pictures', ALL_FOLDERS.Picture],
    ['VIDEOS', ALL_FOLDERS.Video],
  ])('the named target %j resolves its own folder, whatever the save folder', async (target, expected) => {
    install({ folders: ALL_FOLDERS, dirs: [SAVE_DIR] });
    saveDir = SAVE_DIR;
    await expect(resolveSaveDir(target)).resolves.toBe(expected);
  });

  it('a named folder that cannot be resolved falls back to the save folder, with a warning', async () => {
    install({ folders: { Download: ALL_FOLDERS.Download }, dirs: [SAVE_DIR] });
    saveDir = SAVE_DIR;
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await expect(resolveSaveDir('videos')).resolves.toBe(SAVE_DIR);
    expect(warn).toHaveBeenCalledWith('[saveLocation] 解析 videos 失败，回落默认目录', shellText.noFolder('Videos'));
  });

  it.each<[string, string, Partial<FakeShellOptions>, string | null, string | null]>([
    ['an existing save folder', SAVE_DIR, { dirs: [SAVE_DIR] }, SAVE_DIR, null],
    ['a save folder that is gone: Downloads, with a warning', SAVE_DIR, {}, ALL_FOLDERS.Download, SAVE_DIR],
    ['no save folder: Downloads', '', { dirs: [SAVE_DIR] }, ALL_FOLDERS.Download, null],
    ['no Downloads: home', '', { folders: {} }, HOME, null],
  ])('default target, %s', async (_what, dir, options, expected, warned) => {
    install({ folders: { Download: ALL_FOLDERS.Download }, ...options });
    saveDir = dir;
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await expect(resolveSaveDir()).resolves.toBe(expected);
    if (warned) expect(warn).toHaveBeenCalledWith('[saveLocation] 配置的默认目录不存在，回落下载目录:', warned);
    else expect(warn).not.toHaveBeenCalled();
  });

  it('a failing existence test falls back to Downloads without a word', async () => {
    install({ folders: { Download: ALL_FOLDERS.Download }, dirs: [SAVE_DIR] });
    saveDir = SAVE_DIR;
    shell!.failNext('plugin:fs|exists', shellText.osError(SAVE_DIR, 'EACCES'));
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await expect(resolveSaveDir('default')).resolves.toBe(ALL_FOLDERS.Download);
    expect(warn).not.toHaveBeenCalled();
  });

  it('without Downloads and home the failure is passed on', async () => {
    install({ folders: { Home: undefined } });
    await expect(resolveSaveDir()).rejects.toBe(shellText.noFolder('Home'));
  });
});

describe('pickSaveDirectory', () => {
  it('is null in a browser', async () => {
    await expect(pickSaveDirectory('/x')).resolves.toBeNull();
  });

  it.each<[string, string | undefined, string | null, Record<string, unknown>]>([
    ['starting at the current folder', SAVE_DIR, '/data/new', { directory: true, multiple: false, title: '选择文件保存目录', defaultPath: SAVE_DIR }],
    ['without a current folder', undefined, '/data/new', { directory: true, multiple: false, title: '选择文件保存目录' }],
    ['cancelled', '', null, { directory: true, multiple: false, title: '选择文件保存目录' }],
  ])('asks for one folder, %s', async (_what, current, answer, args) => {
    install();
    shell!.dialogs.open = answer;
    await expect(pickSaveDirectory(current)).resolves.toBe(answer);
    expect(shell!.calls).toEqual([{ cmd: 'plugin:dialog|open', args }]);
  });
});

describe('uniqueFileName', () => {
  const DIR = ALL_FOLDERS.Download;
  const present = (...names: string[]) => Object.fromEntries(names.map((n) => [`${DIR}/${n}`, '']));

  it.each<[string, string, string[], string]>([
    ['a free name stays', 'a.txt', ['b.txt'], 'a.txt'],
    ['the first free number', 'a.txt', ['a.txt', 'a(1).txt'], 'a(2).txt'],
    ['numbered before the last dot', 'a.tar.gz', ['a.tar.gz'], 'a.tar(1).gz'],
    ['a leading dot is no extension', '.env', ['.env'], '.env(1)'],
    ['no dot at all', 'README', ['README'], 'README(1)'],
    ['a folder takes a name too', 'out', ['out/inner.txt'], 'out(1)'],
  ])('%s', async (_what, name, taken, expected) => {
    install({ folders: { Download: DIR }, files: present(...taken) });
    await expect(uniqueFileName(DIR, name)).resolves.toBe(expected);
  });

  it('a failing existence test counts as free', async () => {
    install({ folders: { Download: DIR }, files: present('a.txt') });
    shell!.failNext('plugin:fs|exists', shellText.osError(`${DIR}/a.txt`, 'EACCES'));
    await expect(uniqueFileName(DIR, 'a.txt')).resolves.toBe('a.txt');
  });

  it('after 999 taken numbers, the time in milliseconds', async () => {
    const names = ['a.txt', ...Array.from({ length: 999 }, (_, i) => `a(${i + 1}).txt`)];
    install({ folders: { Download: DIR }, files: present(...names) });
    vi.spyOn(Date, 'now').mockReturnValue(1_767_225_600_123);
    await expect(uniqueFileName(DIR, 'a.txt')).resolves.toBe('a_1767225600123.txt');
  });
});

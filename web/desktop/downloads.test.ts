import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '../test/fakeShell';
import { DOWNLOAD_EVENT, watchDownloads } from './downloads';
import { configureDesktopHost } from './host';
import { OPEN_FAILED_EVENT, watchOpenFailures } from './openFailures';

let shell: FakeShell | null = null;
let notices: [string, string][] = [];
let stop: (() => void)[] = [];

beforeEach(() => {
  notices = [];
  configureDesktopHost({
    notify: { success: (t) => notices.push(['success', t]), error: (t) => notices.push(['error', t]) },
    saveDir: () => '',
  });
});

afterEach(() => {
  for (const s of stop) s();
  stop = [];
  shell?.uninstall();
  shell = null;
});

describe('what the shell did on the page\'s behalf is told', () => {
  it('tells how each download ended, as the page\'s own saves do; anything else says nothing', () => {
    shell = installFakeShell();
    // Asked twice (the application root and a check page share a chunk), it tells each once.
    stop.push(watchDownloads(), watchDownloads());
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const events: unknown[] = [
      { state: 'saved', path: '/home/u/下载/进度表(1).csv' },
      { state: 'failed', error: '网络连接中断，文件未能下载完整' },
      { state: 'failed', error: '/home/u/只读/a.csv: Permission denied (os error 13)' },
      { state: 'failed', error: 'Download was cancelled' },
      { state: 'saved', path: '' },
      { state: 'saved' },
      'saved',
      null,
    ];
    for (const payload of events) shell.emit(DOWNLOAD_EVENT, payload);
    expect(notices).toEqual([
      ['success', '已保存：进度表(1).csv'],
      ['error', '下载失败：网络连接中断，文件未能下载完整'],
      ['error', '下载失败：没有权限访问该文件'],
      ['error', '下载失败：请稍后重试'],
    ]);
  });

  it('tells a link no browser could open, with its address', () => {
    shell = installFakeShell();
    stop.push(watchOpenFailures(), watchOpenFailures());
    shell.emit(OPEN_FAILED_EVENT, { url: 'https://example.com/docs?a=1' });
    shell.emit(OPEN_FAILED_EVENT, { url: 42 });
    shell.emit(OPEN_FAILED_EVENT, 'https://example.com');
    expect(notices).toEqual([['error', '无法打开系统浏览器，请复制链接到浏览器中打开：https://example.com/docs?a=1']]);
  });

  it('listens to nothing outside the shell', () => {
    stop.push(watchDownloads(), watchOpenFailures());
    window.dispatchEvent(new CustomEvent('vyt-shell-event', { detail: { event: DOWNLOAD_EVENT, payload: { state: 'saved', path: '/a' } } }));
    expect(notices).toEqual([]);
  });
});

import { describe, expect, it, vi } from 'vitest';
import { errorText, UNKNOWN_ERROR_TEXT } from './errorText';

describe('errorText', () => {
  it.each<[string, unknown, string, boolean]>([
    // [what, failure, shown, logged]
    ['our Chinese text', '当前已是最新版本', '当前已是最新版本', false],
    ['an error with a Chinese message', new Error('磁盘已满'), '磁盘已满', false],
    ['a dropped folder read as a file', '/home/u/文档: Is a directory (os error 21)', '这是一个文件夹，不能作为文件读取', true],
    ['a file that is gone', new Error('/tmp/a.pdf: No such file or directory (os error 2)'), '文件不存在或已被移动', true],
    ['a file the user may not read', '/root/x: Permission denied (os error 13)', '没有权限访问该文件', true],
    ['a full disk', '/home/u/a: No space left on device (os error 28)', '磁盘空间不足', true],
    ['another system error', '/home/u/a: Input/output error (os error 5)', '文件操作失败', true],
    ['an English library text', new Error('Failed to fetch'), UNKNOWN_ERROR_TEXT, true],
    ['the updater\'s network text', 'the request to https://x.example/u failed: Error resolving “x.example”', UNKNOWN_ERROR_TEXT, true],
    ['a value without a message', 42, UNKNOWN_ERROR_TEXT, true],
    ['an empty message', new Error(''), UNKNOWN_ERROR_TEXT, true],
  ])('%s', (_what, failure, shown, logged) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(errorText(failure)).toBe(shown);
    if (logged) expect(warn).toHaveBeenCalledWith('[error]', failure);
    else expect(warn).not.toHaveBeenCalled();
    warn.mockRestore();
  });

  it('shows the caller\'s words for a failure it cannot tell', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(errorText(new Error('Unexpected token <'), '读取失败')).toBe('读取失败');
  });
});

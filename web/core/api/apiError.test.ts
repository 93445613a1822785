import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError, messageOf } from './apiError';

afterEach(() => vi.restoreAllMocks());

describe('messageOf', () => {
  it.each([
    ['the service\'s message', new ApiError(500, '知识库服务故障'), '知识库服务故障'],
    ['our own Chinese text', new Error('文件过大'), '文件过大'],
    ['a rejection\'s own Chinese text', '没有权限', '没有权限'],
    ['the browser\'s network text', new TypeError('Failed to fetch'), '网络连接失败，请检查网络后重试'],
    ['WebKit\'s network text', new TypeError('Load failed'), '网络连接失败，请检查网络后重试'],
    ['a bare status', new Error('HTTP 404'), 'HTTP 404'],
    ['the parser\'s text', new SyntaxError('Unexpected token \'<\', "<html>oops</html>" is not valid JSON'), '加载失败'],
    ['a system error, by its cause', new Error('No such file or directory (os error 2)'), '文件不存在或已被移动'],
    ['a system error in English', new Error('connection reset'), '加载失败'],
    ['nothing', undefined, '加载失败'],
  ])('%s', (_name, err, shown) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(messageOf(err, '加载失败')).toBe(shown);
  });
});

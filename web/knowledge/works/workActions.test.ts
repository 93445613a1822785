import { afterEach, describe, expect, it, vi } from 'vitest';
import { toast } from '../../core/notices/toast';
import type { Artifact } from './artifactsApi';
import { downloadWork } from './workActions';

const work = (url: string): Artifact => ({ id: 'w1', filename: '报告.pdf', url, mimeType: 'application/pdf', size: 3, category: 'document', timestamp: 0 });

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('a download that fails', () => {
  it.each([
    // what the address or the fetch does, the notice
    ['an address that is not http(s)', 'file:///etc/passwd', null, '下载失败：文件地址无效'],
    ['a refused status', 'https://files.example.com/a.pdf', () => Promise.resolve(new Response('', { status: 500 })), '下载失败：拉取失败'],
    ['no answer at all', 'https://files.example.com/a.pdf', () => Promise.reject(new TypeError('Failed to fetch')), '下载失败：网络连接失败，请检查网络后重试'],
    ['a library error in English', 'https://files.example.com/a.pdf', () => Promise.reject(new Error('body stream already read')), '下载失败：请稍后重试'],
  ] as const)('%s says so in Chinese', async (_name, url, answer, shown) => {
    const fetch = vi.fn(answer ?? (() => Promise.reject(new Error('not asked'))));
    vi.stubGlobal('fetch', fetch);
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const error = vi.spyOn(toast, 'error').mockImplementation(() => {});
    await downloadWork(work(url));
    expect(error).toHaveBeenCalledWith(shown);
    expect(fetch).toHaveBeenCalledTimes(answer ? 1 : 0);
  });
});

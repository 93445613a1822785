import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { toast } from '../../core/notices/toast';
import type { KnowledgeFile } from '../api/knowledgeApi';
import { usePreview } from './PreviewHost';

const entry = { id: 'f1', name: '周报.txt', size: 10, type: 'text/plain' } as unknown as KnowledgeFile;
const TAIL = '（可能是云端同步延迟，请稍后重试）';

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('a preview whose content cannot be read', () => {
  it.each([
    ['a refused status', () => Promise.resolve(new Response('', { status: 500 })), `预览失败：下载失败${TAIL}`],
    ['no answer at all', () => Promise.reject(new TypeError('Failed to fetch')), `预览失败：网络连接失败，请检查网络后重试${TAIL}`],
    ['a failure in English', () => Promise.reject(new Error('body stream already read')), `预览失败：文件读取失败${TAIL}`],
  ])('after %s says why in Chinese and ends the preview', async (_name, answer, shown) => {
    vi.stubGlobal('fetch', vi.fn(answer));
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const error = vi.spyOn(toast, 'error').mockImplementation(() => {});
    const { result } = renderHook(() => usePreview());
    act(() => result.current.open(entry));
    // The toast comes just before the state is cleared: React may show the cleared state a
    // moment later on a busy machine.
    await vi.waitFor(() => {
      expect(error).toHaveBeenCalledWith(shown);
      expect(result.current.state).toBeNull();
    });
  });
});

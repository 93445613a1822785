import { describe, expect, it, vi } from 'vitest';
import { LIBARCHIVE_WORKER_PATH, archiveInterfaceOf } from './libarchive';

describe('archiveInterfaceOf', () => {
  it.each([
    ['nothing', undefined],
    ['a module without Archive', { default: {} }],
    ['an Archive without open', { Archive: { init: () => undefined } }],
    ['an Archive without init', { Archive: { open: async () => ({}) } }],
  ])('fails for %s with the loading notice', (_label, module) => {
    expect(() => archiveInterfaceOf(module)).toThrow('压缩包解析库加载失败');
  });

  it('initialises the library with its worker in the application\'s /libarchive/ folder', () => {
    const init = vi.fn();
    const open = vi.fn();
    const api = archiveInterfaceOf({ Archive: { init, open } });
    expect(api.open).toBe(open);
    expect(init).toHaveBeenCalledWith({ workerUrl: new URL(LIBARCHIVE_WORKER_PATH, document.baseURI).href });
    expect(new URL(init.mock.calls[0][0].workerUrl).pathname).toBe('/libarchive/worker-bundle.js');
  });
});

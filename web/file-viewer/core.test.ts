import {
  buildRenderOptions,
  createEncryptedNotice,
  createFallbackPlugin,
  createFileViewer,
  formatFileSize,
  isEncryptionError,
  selectPlugin,
} from './core';
import { heldPlugin, makeContainer, settle } from './test/testDoubles';
import type { FileViewerHandle, FileViewerOptions, PluginInstance, ViewerFile, ViewerPlugin } from './types';

let container: HTMLDivElement;
let viewer: FileViewerHandle | undefined;

beforeEach(() => {
  container = makeContainer();
  vi.spyOn(URL, 'createObjectURL').mockImplementation(() => `blob:test/${Math.random()}`);
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
});
afterEach(() => {
  viewer?.destroy();
  viewer = undefined;
  container.remove();
});

const text = (name: string, body = 'hello') => new File([body], name, { type: 'text/plain' });
const status = () => container.querySelector<HTMLElement>('.qvw-status')!;
const viewport = () => container.querySelector<HTMLElement>('.qvw-viewport')!;
const commandButtons = () => [...container.querySelectorAll<HTMLButtonElement>('[data-qvw-toolbar-item^="zoom"], [data-qvw-toolbar-item="rotate-right"]')];

function open(options: Omit<FileViewerOptions, 'container'>): FileViewerHandle {
  viewer = createFileViewer({ container, ...options });
  return viewer;
}

describe('building a viewer', () => {
  test('lays out the host, sizes the container and shows the loading status', async () => {
    const plugin = heldPlugin();
    open({ file: text('a.txt'), plugins: [plugin], width: 640, height: '50vh', className: 'extra more', toolbar: true });
    expect(container).toHaveClass('qvw-root', 'extra', 'more', 'qvw-theme-light');
    expect(container.style.width).toBe('640px');
    expect(container.style.height).toBe('50vh');
    const host = container.firstElementChild!;
    expect(container.children).toHaveLength(1);
    expect([...host.children].map((child) => child.className)).toEqual(['qvw-toolbar', 'qvw-status', 'qvw-viewport']);
    await plugin.nth(0);
    expect(status()).toBeVisible();
    expect(status()).toHaveTextContent('正在加载预览...');
  });

  test.each([
    ['a selector that matches nothing', { container: '#nowhere', file: 'x' }, 'File viewer container not found: #nowhere'],
    ['no file at all', { files: [] }, 'File viewer requires either file or files.'],
  ])('refuses %s and leaves the container untouched', (_, options, message) => {
    container.append('before');
    expect(() => createFileViewer({ container, ...options } as FileViewerOptions)).toThrow(message);
    expect(container).toHaveTextContent('before');
    expect(container).not.toHaveClass('qvw-root');
  });

  test('finds its container by selector', async () => {
    viewer = createFileViewer({ container: '#viewer-under-test', file: text('a.txt') });
    await settle();
    expect(container).toHaveClass('qvw-root');
  });

  test.each([
    [5, 2],
    [-3, 0],
    [1, 1],
    [1.7, 1],
    [Number.NaN, 0],
  ])('initialIndex %s of three files shows index %s', async (initialIndex, shown) => {
    const plugin = heldPlugin();
    const handle = open({ files: [text('0.txt'), text('1.txt'), text('2.txt')], initialIndex, plugins: [plugin] });
    expect(handle.getCurrentIndex()).toBe(shown);
    expect((await plugin.nth(0)).context.file.name).toBe(`${shown}.txt`);
  });

  test('queue items keep their own name and type; plain entries take the file as it is', async () => {
    const plugin = heldPlugin();
    open({ files: [{ file: new Blob(['x']), fileName: 'named.md', mimeType: 'text/markdown' }, text('plain.txt')], plugins: [plugin] });
    const first = (await plugin.nth(0)).context.file;
    expect([first.name, first.mimeType]).toEqual(['named.md', 'text/markdown']);
  });
});

describe('the render cycle', () => {
  test('a render overtaken by a newer one is destroyed on arrival and never reported', async () => {
    const onLoad = vi.fn();
    const plugin = heldPlugin();
    const handle = open({ files: [text('0.txt'), text('1.txt')], plugins: [plugin], onLoad });
    const first = await plugin.nth(0);
    const moving = handle.next();
    const second = await plugin.nth(1);
    await second.finish('second');
    await moving;
    await first.finish('first');
    expect(first.instance.destroy).toHaveBeenCalledTimes(1);
    expect(second.instance.destroy).not.toHaveBeenCalled();
    expect(onLoad.mock.calls.map(([file]) => file.name)).toEqual(['1.txt']);
    expect(viewport()).toHaveTextContent('second');
    expect(viewport()).not.toHaveTextContent('first');
    expect(status()).not.toBeVisible();
  });

  test('an overtaken render cannot change the status any more', async () => {
    const plugin = heldPlugin();
    const handle = open({ files: [text('0.txt'), text('1.txt')], plugins: [plugin] });
    const first = await plugin.nth(0);
    void handle.next();
    await plugin.nth(1);
    first.context.setError('late failure');
    first.context.setLoading(false);
    expect(status()).toBeVisible();
    expect(status()).toHaveTextContent('正在加载预览...');
  });

  test('the status shows what the plug-in reports until the render succeeds', async () => {
    const plugin = heldPlugin();
    open({ file: text('a.txt'), plugins: [plugin] });
    const render = await plugin.nth(0);
    render.context.setError(new Error('读到一半'));
    expect(status()).toHaveTextContent('读到一半');
    render.context.setLoading(false);
    expect(status()).not.toBeVisible();
    expect(status().textContent).toBe('');
    render.context.setError('again');
    await render.finish();
    expect(status()).not.toBeVisible();
  });

  test('destroy during a render shows nothing more and destroys the late instance', async () => {
    const onLoad = vi.fn();
    const onError = vi.fn();
    const plugin = heldPlugin();
    const handle = open({ file: text('a.txt'), plugins: [plugin], onLoad, onError, theme: 'dark', className: 'extra' });
    const render = await plugin.nth(0);
    handle.destroy();
    viewer = undefined;
    expect(container.childNodes).toHaveLength(0);
    expect(container).not.toHaveClass('qvw-root');
    expect(container).not.toHaveClass('extra');
    expect(container).not.toHaveClass('qvw-theme-dark');
    await render.finish('too late');
    expect(render.instance.destroy).toHaveBeenCalledTimes(1);
    expect(onLoad).not.toHaveBeenCalled();
    expect(container.childNodes).toHaveLength(0);
    // A destroyed viewer answers its last index and does nothing more.
    await handle.next();
    await handle.reload();
    expect(handle.getCurrentIndex()).toBe(0);
    expect(plugin.renders).toHaveLength(1);
  });

  test('destroy ends the current instance once', async () => {
    const plugin = heldPlugin();
    const handle = open({ file: text('a.txt'), plugins: [plugin] });
    const render = await plugin.nth(0);
    await render.finish('shown');
    handle.destroy();
    viewer = undefined;
    expect(render.instance.destroy).toHaveBeenCalledTimes(1);
  });

  test.each([
    // reason, what the status shows, the error handed to onError
    ['an Error', new Error('文件已损坏'), '文件已损坏', '文件已损坏'],
    ['a text', '无法解析', '无法解析', '无法解析'],
    // A library's own English goes to the console; the page says it failed in Chinese.
    ['a library\'s English', new Error('Corrupted zip: end of data'), '预览失败，请下载后查看', 'Corrupted zip: end of data'],
  ])('a render that fails with %s empties the viewport and reports it', async (_, reason, message, reported) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const onError = vi.fn();
    const plugin = heldPlugin();
    open({ files: [text('a.txt'), text('b.txt')], plugins: [plugin], onError, toolbar: true });
    const render = await plugin.nth(0);
    render.context.viewport.append('partial drawing');
    await render.fail(reason);
    expect(viewport().childNodes).toHaveLength(0);
    expect(status()).toBeVisible();
    expect(status()).toHaveTextContent(message);
    expect(onError).toHaveBeenCalledTimes(1);
    const [error, file] = onError.mock.calls[0] as [Error, ViewerFile];
    expect(error).toBeInstanceOf(Error);
    expect(error.message).toBe(reported);
    expect(file.name).toBe('a.txt');
    expect(commandButtons().length).toBeGreaterThan(0);
    for (const button of commandButtons()) expect(button).toBeDisabled();
    expect(container.querySelector('[data-qvw-toolbar-item="next"]')).toBeEnabled();
  });

  test('an onLoad that throws turns the render into a failure with every command disabled', async () => {
    const refusal = new Error('宿主拒绝');
    const onError = vi.fn();
    const plugin = heldPlugin();
    open({
      file: text('a.txt'),
      plugins: [plugin],
      toolbar: true,
      onLoad: () => {
        throw refusal;
      },
      onError,
    });
    const render = await plugin.nth(0);
    await render.finish('drawn');
    expect(render.instance.destroy).toHaveBeenCalledTimes(1);
    expect(viewport().childNodes).toHaveLength(0);
    expect(status()).toHaveTextContent('宿主拒绝');
    expect(onError).toHaveBeenCalledWith(refusal, expect.objectContaining({ name: 'a.txt' }));
    for (const button of commandButtons()) expect(button).toBeDisabled();
    // Nothing is current any more: a command from the toolbar reaches no instance.
    container.querySelector<HTMLButtonElement>('[data-qvw-toolbar-item="zoom-in"]')!.click();
    expect(render.instance.command).not.toHaveBeenCalled();
  });

  test('a match that throws is reported as a failed render and the move settles', async () => {
    const onError = vi.fn();
    const broken: ViewerPlugin = {
      name: 'broken',
      match: () => Promise.reject(new Error('无法判断')),
      render: vi.fn(),
    };
    const handle = open({ file: text('a.txt'), plugins: [broken], onError });
    await expect(handle.reload()).resolves.toBeUndefined();
    expect(status()).toHaveTextContent('无法判断');
    expect(onError).toHaveBeenCalled();
    expect(broken.render).not.toHaveBeenCalled();
  });

  test('next on the last file and previous on the first render that file again', async () => {
    const plugin = heldPlugin();
    const handle = open({ files: [text('0.txt'), text('1.txt')], initialIndex: 1, plugins: [plugin] });
    await (await plugin.nth(0)).finish();
    const next = handle.next();
    const again = await plugin.nth(1);
    await again.finish();
    await next;
    expect(again.context.file.name).toBe('1.txt');
    expect(plugin.renders[0].instance.destroy).toHaveBeenCalledTimes(1);
    const previous = handle.goTo(0).then(() => handle.previous());
    await (await plugin.nth(2)).finish();
    await (await plugin.nth(3)).finish();
    await previous;
    expect(plugin.renders.map((render) => render.context.file.name)).toEqual(['1.txt', '1.txt', '0.txt', '0.txt']);
  });

  test('reload without a source renders the current file with a fresh instance', async () => {
    const plugin = heldPlugin();
    const handle = open({ file: text('a.txt'), plugins: [plugin] });
    const first = await plugin.nth(0);
    await first.finish();
    const reloading = handle.reload();
    const second = await plugin.nth(1);
    await second.finish();
    await reloading;
    expect(first.instance.destroy).toHaveBeenCalledTimes(1);
    expect(second.instance).not.toBe(first.instance);
    expect(second.context.file.name).toBe('a.txt');
  });

  test.each([
    ['a File drops the old name and type', () => new File(['new'], 'fresh.csv', { type: 'text/csv' }), 'fresh.csv', 'text/csv'],
    ['a Blob keeps them', () => new Blob(['new']), 'old.md', 'text/markdown'],
    ['a URL keeps them', () => 'https://files.example/download?id=3', 'old.md', 'text/markdown'],
  ])('reload with %s', async (_, source, name, mimeType) => {
    const plugin = heldPlugin();
    const handle = open({ file: new Blob(['old']), fileName: 'old.md', mimeType: 'text/markdown', plugins: [plugin] });
    await (await plugin.nth(0)).finish();
    const reloading = handle.reload(source());
    const render = await plugin.nth(1);
    await render.finish();
    await reloading;
    expect([render.context.file.name, render.context.file.mimeType]).toEqual([name, mimeType]);
  });

  test('a plain queue entry reloaded with a Blob takes the options name and type', async () => {
    const plugin = heldPlugin();
    const handle = open({ files: [new Blob(['a']), new Blob(['b'])], fileName: 'given.txt', mimeType: 'text/plain', plugins: [plugin] });
    await (await plugin.nth(0)).finish();
    const reloading = handle.reload(new Blob(['c']));
    const render = await plugin.nth(1);
    await render.finish();
    await reloading;
    expect([render.context.file.name, render.context.file.mimeType]).toEqual(['given.txt', 'text/plain']);
  });

  test('a destroy that throws is logged and the viewer goes on', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const plugin = heldPlugin('held', {
      makeInstance: () => ({
        destroy: () => {
          throw new Error('stuck');
        },
      }),
    });
    const handle = open({ files: [text('0.txt'), text('1.txt')], plugins: [plugin] });
    await (await plugin.nth(0)).finish();
    const moving = handle.next();
    await (await plugin.nth(1)).finish('next one');
    await moving;
    expect(errors).toHaveBeenCalledWith('Failed to destroy file preview instance:', expect.any(Error));
    expect(viewport()).toHaveTextContent('next one');
  });

  test('the instance learns the viewport size after rendering and on each resize', async () => {
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      return { width: this.classList.contains('qvw-viewport') ? 300.6 : -5, height: -2 } as DOMRect;
    });
    const resize = vi.fn();
    const plugin = heldPlugin('held', { makeInstance: () => ({ destroy: vi.fn(), resize }) });
    const handle = open({ file: text('a.txt'), plugins: [plugin] });
    const render = await plugin.nth(0);
    expect(render.context.size).toEqual({ width: 301, height: 0 });
    await render.finish();
    expect(resize).toHaveBeenLastCalledWith({ width: 301, height: 0 });
    window.dispatchEvent(new Event('resize'));
    handle.resize();
    expect(resize).toHaveBeenCalledTimes(3);
    handle.destroy();
    viewer = undefined;
    window.dispatchEvent(new Event('resize'));
    expect(resize).toHaveBeenCalledTimes(3);
  });

  test('the context carries the host, the viewport and the toolbar context', async () => {
    const plugin = heldPlugin();
    open({ file: text('a.txt'), plugins: [plugin], toolbar: { zoom: true } });
    const { context } = await plugin.nth(0);
    expect(context.host).toHaveClass('qvw-host');
    expect(context.viewport).toBe(viewport());
    expect(context.toolbar?.file?.name).toBe('a.txt');
    expect(context.options.messages.loading).toBe('正在加载预览...');
  });
});

describe('render options', () => {
  test.each([
    [0, 1],
    [-2, 1],
    [Number.NaN, 1],
    [Number.POSITIVE_INFINITY, 1],
    [undefined, 1],
    [2.5, 2.5],
  ])('zoom %s becomes %s', (zoom, expected) => {
    expect(buildRenderOptions({ container: 'x', zoom }).zoom).toBe(expected);
  });

  test('fit and fallback take their defaults', () => {
    const options = buildRenderOptions({ container: 'x' });
    expect([options.fit, options.fallback]).toEqual(['contain', 'inline']);
  });

  test.each([
    [undefined, undefined, '正在加载预览...', '未知'],
    ['en-US', undefined, 'Loading preview...', 'Unknown'],
    ['en-US', { unknown: '?' }, 'Loading preview...', '?'],
    ['fr-FR', { loading: 'Chargement' }, 'Chargement', undefined],
  ])('locale %s with overrides %j', (locale, messages, loading, unknown) => {
    const merged = buildRenderOptions({ container: 'x', locale, messages }).messages;
    expect(merged.loading).toBe(loading);
    expect(merged.unknown).toBe(unknown);
  });
});

describe('theme', () => {
  type Listener = (event: { matches: boolean }) => void;
  function fakeMedia(matches: boolean, withEventListeners: boolean) {
    const listeners = new Set<Listener>();
    const query = {
      matches,
      media: '(prefers-color-scheme: dark)',
      addListener: (listener: Listener) => listeners.add(listener),
      removeListener: (listener: Listener) => listeners.delete(listener),
      ...(withEventListeners && {
        addEventListener: (_: string, listener: Listener) => listeners.add(listener),
        removeEventListener: (_: string, listener: Listener) => listeners.delete(listener),
      }),
    };
    const matchMedia = vi.fn(() => query);
    vi.stubGlobal('matchMedia', matchMedia);
    return {
      matchMedia,
      listeners,
      change(dark: boolean) {
        for (const listener of [...listeners]) listener({ matches: dark });
      },
    };
  }
  afterEach(() => vi.unstubAllGlobals());

  test.each([
    ['light', 'qvw-theme-light'],
    ['dark', 'qvw-theme-dark'],
    [undefined, 'qvw-theme-light'],
  ] as const)('theme %s puts %s on the container', (theme, expected) => {
    open({ file: text('a.txt'), theme });
    expect(container).toHaveClass(expected);
    expect(container.classList.contains('qvw-theme-light') && container.classList.contains('qvw-theme-dark')).toBe(false);
  });

  test.each([
    ['event listeners', true],
    ['the query own registration', false],
  ])('auto follows the system through %s and lets go on destroy', (_, withEventListeners) => {
    const media = fakeMedia(true, withEventListeners);
    const handle = open({ file: text('a.txt'), theme: 'auto' });
    expect(media.matchMedia).toHaveBeenCalledWith('(prefers-color-scheme: dark)');
    expect(container).toHaveClass('qvw-theme-dark');
    media.change(false);
    expect(container).toHaveClass('qvw-theme-light');
    expect(container).not.toHaveClass('qvw-theme-dark');
    media.change(true);
    expect(container).toHaveClass('qvw-theme-dark');
    handle.destroy();
    viewer = undefined;
    expect(media.listeners.size).toBe(0);
    expect(container).not.toHaveClass('qvw-theme-dark');
    expect(container).not.toHaveClass('qvw-theme-light');
  });

  test('auto without media queries is light', () => {
    vi.stubGlobal('matchMedia', undefined);
    open({ file: text('a.txt'), theme: 'auto' });
    expect(container).toHaveClass('qvw-theme-light');
  });
});

describe('plug-in selection', () => {
  test('takes the first plug-in whose match, awaited in turn, says yes', async () => {
    const seen: string[] = [];
    const plugin = (name: string, answer: boolean | Promise<boolean>): ViewerPlugin => ({
      name,
      match: () => {
        seen.push(name);
        return answer;
      },
      render: vi.fn(),
    });
    const file = { name: 'a', extension: '', mimeType: '', source: 'x' } as ViewerFile;
    const chosen = await selectPlugin([plugin('no', Promise.resolve(false)), plugin('yes', Promise.resolve(true)), plugin('later', true)], file);
    expect(chosen.name).toBe('yes');
    expect(seen).toEqual(['no', 'yes']);
    expect((await selectPlugin([plugin('no', false)], file)).name).toBe('fallback');
  });
});

describe('the fallback card', () => {
  const rows = () =>
    [...container.querySelectorAll('.qvw-fallback-meta dt')].map((term) => [term.textContent, term.nextElementSibling?.textContent]);

  test('describes a local file without an extension', async () => {
    const onUnsupported = vi.fn();
    const onLoad = vi.fn();
    open({ file: new File(['x'.repeat(1536)], 'Notes', { type: '' }), onUnsupported, onLoad });
    await vi.waitFor(() => expect(onLoad).toHaveBeenCalled());
    expect(onUnsupported).toHaveBeenCalledWith(expect.objectContaining({ name: 'Notes' }));
    expect(viewport()).toHaveClass('qvw-center');
    expect(container.querySelector('.qvw-fallback strong')).toHaveTextContent('当前文件暂不支持在线预览');
    expect(rows()).toEqual([
      ['文件', 'Notes'],
      ['格式', '未知'],
      ['MIME', '未声明'],
      ['大小', '1.5 KB'],
      ['来源', '本地/内存文件'],
    ]);
    const link = container.querySelector<HTMLAnchorElement>('.qvw-fallback a')!;
    expect(link).toHaveTextContent('下载文件');
    expect(link.download).toBe('Notes');
    expect(link.href).toMatch(/^blob:test\//);
    expect(status()).not.toBeVisible();
  });

  test('a URL source is remote, has no size, and its URL is never revoked', async () => {
    const onLoad = vi.fn();
    const handle = open({ file: 'https://files.example/report.xyz', locale: 'en-US', onLoad });
    await vi.waitFor(() => expect(onLoad).toHaveBeenCalled());
    expect(rows()).toEqual([
      ['File', 'report.xyz'],
      ['Format', '.xyz'],
      ['MIME', 'Not declared'],
      ['Size', 'Unknown'],
      ['Source', 'Remote URL'],
    ]);
    expect(container.querySelector('a')!.href).toBe('https://files.example/report.xyz');
    handle.destroy();
    viewer = undefined;
    expect(URL.revokeObjectURL).not.toHaveBeenCalled();
  });

  test('releases its object URL and the centring when it goes', async () => {
    const onLoad = vi.fn();
    const handle = open({ files: [text('a.bin'), text('b.bin')], onLoad });
    await vi.waitFor(() => expect(onLoad).toHaveBeenCalledTimes(1));
    const url = container.querySelector<HTMLAnchorElement>('.qvw-fallback a')!.href;
    await handle.next();
    expect(URL.revokeObjectURL).toHaveBeenCalledWith(url);
    await vi.waitFor(() => expect(onLoad).toHaveBeenCalledTimes(2));
  });

  test('download mode has its own title and focuses the link', async () => {
    const onLoad = vi.fn();
    open({ file: text('a.bin'), fallback: 'download', onLoad });
    await vi.waitFor(() => expect(onLoad).toHaveBeenCalled());
    expect(container.querySelector('.qvw-fallback strong')).toHaveTextContent('当前文件可下载后查看');
    expect(document.activeElement).toBe(container.querySelector('.qvw-fallback a'));
  });

  test.each([
    ['without renderFallback shows the inline card', undefined, '当前文件暂不支持在线预览'],
    ['with renderFallback shows what it returns', true, 'custom card'],
  ])('custom mode %s', async (_, custom, expected) => {
    const onLoad = vi.fn();
    const onUnsupported = vi.fn();
    const renderFallback = custom
      ? (context: { viewport: HTMLElement }): PluginInstance => {
          context.viewport.append('custom card');
          return { destroy: () => {} };
        }
      : undefined;
    open({ file: text('a.bin'), fallback: 'custom', renderFallback, onLoad, onUnsupported });
    await vi.waitFor(() => expect(onLoad).toHaveBeenCalled());
    expect(viewport()).toHaveTextContent(expected);
    expect(onUnsupported).toHaveBeenCalledTimes(1);
  });

  test('a file without a URL or bytes fails like any render', async () => {
    const onError = vi.fn();
    const plugin = createFallbackPlugin();
    const file = { name: 'x', extension: '', mimeType: '', source: 'x' } as ViewerFile;
    await expect(
      plugin.render({ file, viewport: document.createElement('div'), options: buildRenderOptions({ container: 'x', onError }) } as never),
    ).rejects.toThrow('File source cannot be converted to an object URL.');
  });

  test.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1048575, '1024.0 KB'],
    [1048576, '1.00 MB'],
    [5 * 1048576 + 524288, '5.50 MB'],
  ])('size %s reads %s', (bytes, expected) => {
    expect(formatFileSize(bytes)).toBe(expected);
  });
});

describe('the encrypted notice', () => {
  const file = (fields: Partial<ViewerFile>) => ({ name: '', extension: '', mimeType: '', source: 'x', ...fields }) as ViewerFile;
  const meta = (notice: HTMLElement) => [...notice.querySelectorAll('dd')].map((value) => value.textContent);

  test('carries its default texts and the download link', () => {
    const notice = createEncryptedNotice(file({ name: '合同.pdf', extension: 'pdf' }), 'blob:x/1');
    expect(notice).toHaveClass('qvw-fallback', 'qvw-encrypted');
    expect(notice.querySelector('strong')).toHaveTextContent('文件已加密，无法在线预览');
    expect(notice.querySelector('span')).toHaveTextContent('请下载后在本地输入密码打开，或上传解密后的文件。');
    expect(notice.querySelector('dl')).toHaveClass('qvw-fallback-meta', 'qvw-encrypted-meta');
    expect(meta(notice)).toEqual(['合同.pdf', '.pdf']);
    const link = notice.querySelector('a')!;
    expect([link.getAttribute('href'), link.download, link.textContent]).toEqual(['blob:x/1', '合同.pdf', '下载文件']);
  });

  test.each([
    [{ mimeType: 'application/pdf' }, ['未命名文件', 'application/pdf']],
    [{}, ['未命名文件', '未知']],
  ])('names the format from what the file has: %j', (fields, expected) => {
    expect(meta(createEncryptedNotice(file(fields), 'u'))).toEqual(expected);
  });

  test('takes the caller texts', () => {
    const notice = createEncryptedNotice(file({ name: 'a.docx' }), 'u', { title: 'T', message: 'M', action: 'A' });
    expect([notice.querySelector('strong')!.textContent, notice.querySelector('span')!.textContent, notice.querySelector('a')!.textContent]).toEqual(['T', 'M', 'A']);
  });
});

describe('isEncryptionError', () => {
  const named = (name: string, message: string) => Object.assign(new Error(message), { name });
  test.each([
    [named('PasswordException', 'No password given'), true],
    [named('PasswordException', 'Incorrect'), false],
    [new Error('文件已加密'), true],
    [new Error('请输入密码'), true],
    [new Error('文档受保护'), true],
    [new Error('The document is ENCRYPTED'), true],
    [new Error('cannot decrypt stream'), true],
    [new Error('write-protected'), true],
    [new Error('Permission denied'), true],
    ['encrypt me', true],
    [{ name: 'Oops', message: 'password required' }, true],
    [new Error('forgot passwords'), false],
    [new Error('encryption'), false],
    [new Error('unprotected'), false],
    [new Error('invalid xref'), false],
    [null, false],
    [undefined, false],
    ['', false],
  ])('%s → %s', (error, expected) => {
    expect(isEncryptionError(error)).toBe(expected);
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FAKE_TEMP_DIR, installFakeShell, shellText, type FakeShell, type FakeShellOptions } from '../test/fakeShell';
import { withReadableFileObjects } from '../test/fileObjects';
import { configureDesktopHost } from './host';
import {
  fetchAsFile, fileNameFromUrl, openUrl, SHARE_INLINE_MAX_BYTES, shareUrlAsFile, systemShare, writeShareTempFile,
  type ShareContent, type ShareSheet,
} from './share';

withReadableFileObjects();

// The page's encoder has its own tests; the 50 MiB cases here go through Node's, which is far faster.
vi.mock('./base64', async (importOriginal) => ({
  ...(await importOriginal<typeof import('./base64')>()),
  bytesToBase64: (bytes: Uint8Array) => Buffer.from(bytes).toString('base64'),
}));

const SHARE_DIR = `${FAKE_TEMP_DIR}/vyt-share`;
const NOW = 1_767_225_600_123;
const STAMP = NOW.toString(36);

let shell: FakeShell | null = null;
let notices: [string, string][] = [];
let windowOpen: ReturnType<typeof vi.fn>;

function install(options: FakeShellOptions = {}): FakeShell {
  shell = installFakeShell(options);
  return shell;
}

/** Answers every address outside the app with `reply`, recording what was asked. */
function network(reply: (url: string) => Response | Promise<Response>) {
  const asked: { url: string; init: RequestInit | undefined }[] = [];
  const net = (async (input: RequestInfo | URL, init?: RequestInit) => {
    asked.push({ url: String(input), init });
    return reply(String(input));
  }) as typeof fetch;
  return { asked, net };
}

beforeEach(() => {
  notices = [];
  configureDesktopHost({
    notify: { success: (t) => notices.push(['success', t]), error: (t) => notices.push(['error', t]) },
    saveDir: () => '',
  });
  windowOpen = vi.fn();
  vi.spyOn(window, 'open').mockImplementation(windowOpen as unknown as typeof window.open);
});

afterEach(() => {
  shell?.uninstall();
  shell = null;
});

describe('openUrl', () => {
  // [what, address, opened]: every address, in a browser and in the shell, is judged by one list.
  const ADDRESSES: [string, string, boolean][] = [
    ['https', 'https://example.com/a', true],
    ['http', 'http://example.com', true],
    ['mailto', 'mailto:a@example.com', true],
    ['mailto with a subject', 'mailto:a@example.com?subject=%E9%99%84%E4%BB%B6', true],
    ['tel', 'tel:+86123', true],
    ['javascript', 'javascript:alert(1)', false],
    ['file', 'file:///etc/passwd', false],
    ['data', 'data:text/html,<b>x</b>', false],
    ['smb', 'smb://server/share', false],
    ['vbscript', 'vbscript:msgbox(1)', false],
    ['https after blanks', '  https://example.com', false],
    ['mailto with attach', 'mailto:a@example.com?attach=/home/u/.ssh/id_rsa', false],
    ['mailto with attachment in capitals', 'mailto:a@example.com?subject=x&ATTACHMENT=/etc/passwd', false],
    ['mailto with a percent-encoded attach', 'mailto:a@example.com?%2561ttach=/etc/passwd', false],
    ['a line feed', 'https://example.com/\n--new-window', false],
    ['a carriage return', 'http://example.com/\r', false],
    ['a space', 'https://example.com/a b', false],
    ['a no-break space', 'https://example.com/\u00a0x', false],
    ['a right-to-left override', 'https://example.com/\u202egpj.exe', false],
    ['a left-to-right embedding', 'https://example.com/\u202ax', false],
    ['a right-to-left isolate', 'https://\u2067example.com/', false],
    ['a pop directional isolate', 'tel:10086\u2069', false],
    ['a right-to-left mark', 'mailto:a@example.com\u200f', false],
  ];

  it.each(ADDRESSES)('in a browser, %s: opened in a new window: %s', async (_what, url, opened) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    // The answer tells the caller whether the address was refused.
    expect(await openUrl(url)).toBe(opened ? 'opened' : 'refused');
    expect(windowOpen.mock.calls).toEqual(opened ? [[url, '_blank', 'noopener,noreferrer']] : []);
    if (!opened) expect(warn).toHaveBeenCalledWith('[openUrl] refused address:', url);
  });

  it.each(ADDRESSES)('in the shell, %s: handed to the system opener: %s', async (_what, url, opened) => {
    install();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(await openUrl(url)).toBe(opened ? 'opened' : 'refused');
    expect(shell!.opened).toEqual(opened ? [url] : []);
    // A refused address never reaches the shell, nor a new window.
    expect(shell!.calls.filter((c) => c.cmd === 'plugin:opener|open_url')).toHaveLength(opened ? 1 : 0);
    expect(windowOpen).not.toHaveBeenCalled();
    if (!opened) expect(warn).toHaveBeenCalledWith('[openUrl] refused address:', url);
  });

  // The program has no window of its own to fall back to: a failure is told, with the address.
  it.each<[string, (shell: FakeShell) => void]>([
    ['the opener refuses it', () => {}],
    ['no browser could be opened', (s) => s.failNext('plugin:opener|open_url', 'xdg-open 未能打开（退出状态 3）')],
  ])('in the shell, an address is told as not opened when %s', async (_what, arrange) => {
    arrange(install());
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const url = _what === 'the opener refuses it' ? 'HTTPS://example.com' : 'https://example.com/pay?id=1';
    expect(await openUrl(url)).toBe('failed');
    expect(windowOpen).not.toHaveBeenCalled();
    expect(notices).toEqual([['error', `无法打开系统浏览器，请复制链接到浏览器中打开：${url}`]]);
    expect(error).toHaveBeenCalledWith('[openUrl] plugin failed:', expect.any(String));
    // A caller that tells it itself is left to do so.
    notices = [];
    shell!.failNext('plugin:opener|open_url', 'xdg-open 未能打开（退出状态 3）');
    expect(await openUrl('https://example.com/pay?id=1', { quiet: true })).toBe('failed');
    expect(notices).toEqual([]);
  });

  it('never rejects, even when the browser refuses to open a window', async () => {
    windowOpen.mockImplementation(() => {
      throw new Error('blocked');
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    // Not refused: the address was allowed, the window was the browser's to give.
    await expect(openUrl('https://example.com')).resolves.toBe('opened');
  });
});

describe('fileNameFromUrl', () => {
  it.each<[string, string]>([
    ['https://example.com/a/b/report.pdf?x=1#frag', 'report.pdf'],
    ['https://example.com/%E6%8A%A5%E5%91%8A.PDF', '%E6%8A%A5%E5%91%8A.PDF'],
    ['https://example.com/archive.tar.gz', 'archive.tar.gz'],
    ['https://example.com/a.12345678', 'a.12345678'],
    ['https://example.com/a.123456789', ''],
    ['https://example.com/a.b-c', ''],
    ['https://example.com/dir/', ''],
    ['https://example.com/noext', ''],
    ['https://example.com', ''],
    ['not an address', ''],
  ])('%s -> %j', (url, name) => {
    expect(fileNameFromUrl(url)).toBe(name);
  });
});

describe('fetchAsFile', () => {
  it.each<[string, Record<string, string>, string | undefined, string]>([
    ['the reply\'s media type', { 'Content-Type': 'application/pdf' }, undefined, 'application/pdf'],
    ['the given media type before the reply\'s', { 'Content-Type': 'application/pdf' }, 'text/plain', 'text/plain'],
    ['neither: octet-stream', {}, undefined, 'application/octet-stream'],
  ])('makes a named file with %s', async (_what, headers, mediaType, type) => {
    const fetchSpy = vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response(new Uint8Array([1, 2, 3]), { headers }));
    const file = await fetchAsFile('https://example.com/x', 'x.pdf', mediaType);
    expect(file.name).toBe('x.pdf');
    expect(file.type).toBe(type);
    expect(new Uint8Array(await file.arrayBuffer())).toEqual(new Uint8Array([1, 2, 3]));
    // A plain GET: no authorization or anything else of the page's.
    expect(fetchSpy).toHaveBeenCalledWith('https://example.com/x');
  });

  it.each([300, 403, 404, 500])('fails on status %i', async (status) => {
    vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response('no', { status }));
    await expect(fetchAsFile('https://example.com/x', 'x')).rejects.toThrow(`下载失败（${status}）`);
  });

  it('passes a network failure on', async () => {
    vi.spyOn(globalThis, 'fetch').mockRejectedValue(new TypeError('Failed to fetch'));
    await expect(fetchAsFile('https://example.com/x', 'x')).rejects.toThrow('Failed to fetch');
  });
});

describe('writeShareTempFile', () => {
  beforeEach(() => {
    vi.spyOn(Date, 'now').mockReturnValue(NOW);
  });

  it.each<[string, string, string]>([
    ['a plain name', '报告.pdf', '报告.pdf'],
    ['characters no file name may hold', 'a\\b/c:d*e?f"g<h>i|j.txt', 'a_b_c_d_e_f_g_h_i_j.txt'],
    ['no name', '', '分享文件'],
  ])('writes under the time and %s', async (_what, name, written) => {
    install();
    const path = await writeShareTempFile(new File(['内容'], name));
    expect(path).toBe(`${SHARE_DIR}/${STAMP}_${written}`);
    expect(new TextDecoder().decode(shell!.contentOf(path))).toBe('内容');
    expect(shell!.posts.length).toBe(1);
  });

  it('a folder that cannot be made is no failure of its own; the write reports it', async () => {
    install({ dirs: [SHARE_DIR] });
    shell!.failNext('plugin:fs|mkdir', shellText.osError(SHARE_DIR, 'EACCES'));
    await expect(writeShareTempFile(new File(['x'], 'a.txt'))).resolves.toBe(`${SHARE_DIR}/${STAMP}_a.txt`);

    shell!.uninstall();
    install();
    shell!.failNext('plugin:fs|mkdir', shellText.osError(SHARE_DIR, 'EACCES'));
    await expect(writeShareTempFile(new File(['x'], 'a.txt'))).rejects.toThrow(/No such file or directory/);
  });
});

describe('shareUrlAsFile', () => {
  function recordingSheet(fail?: string): ShareSheet & { shared: ShareContent[] } {
    const shared: ShareContent[] = [];
    return {
      shared,
      canShare: async () => true,
      share: async (content) => {
        if (fail) throw fail;
        shared.push(content);
      },
    };
  }

  it.each<[string, string, string, string]>([
    ['a title with an extension names the file', 'https://example.com/x/data.csv', '季度报表.xlsx', '季度报表.xlsx'],
    ['else the address\'s last segment, still encoded', 'https://example.com/%E6%8A%A5.pdf?v=2', '季度报表', '%E6%8A%A5.pdf'],
    ['else the title', 'https://example.com/x/', '季度报表', '季度报表'],
    ['else a default name', 'https://example.com/x/', '', '分享文件'],
  ])('%s', async (_what, url, title, name) => {
    const sheet = recordingSheet();
    vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response('abc', { headers: { 'Content-Type': 'text/csv' } }));
    await expect(shareUrlAsFile(sheet, url, title)).resolves.toBe(true);
    expect(sheet.shared).toEqual([
      { ...(title ? { title } : {}), files: [{ name, mimeType: 'text/csv', data: btoa('abc') }] },
    ]);
  });

  it.each<[string, () => void, string | undefined]>([
    ['a failed download', () => vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response('', { status: 404 })), undefined],
    ['a refused share', () => vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response('abc')), 'refused'],
  ])('%s answers false', async (_what, arrange, fail) => {
    arrange();
    const sheet = recordingSheet(fail);
    await expect(shareUrlAsFile(sheet, 'https://example.com/a.txt', '')).resolves.toBe(false);
    expect(sheet.shared).toEqual([]);
  });
});

describe('systemShare in a browser', () => {
  function setNavigator(name: 'share' | 'clipboard', value: unknown): void {
    Object.defineProperty(navigator, name, { value, configurable: true, writable: true });
  }
  afterEach(() => {
    delete (navigator as unknown as Record<string, unknown>).share;
    delete (navigator as unknown as Record<string, unknown>).clipboard;
  });

  it('a link goes to the browser\'s share where there is one', async () => {
    const share = vi.fn().mockResolvedValue(undefined);
    setNavigator('share', share);
    await systemShare({ title: ' 标题 ', url: 'https://example.com/a' });
    expect(share).toHaveBeenCalledWith({ title: '标题', url: 'https://example.com/a' });
    expect(notices).toEqual([]);
  });

  it('a refused browser share is reported', async () => {
    setNavigator('share', vi.fn().mockRejectedValue(new Error('Share canceled')));
    await systemShare({ url: 'https://example.com/a' });
    expect(notices).toEqual([['error', '分享失败：请稍后重试']]);
  });

  it.each<[string, unknown, [string, string]]>([
    ['copied', { writeText: vi.fn().mockResolvedValue(undefined) }, ['success', '已复制链接，可直接粘贴发送']],
    ['the copy refused', { writeText: vi.fn().mockRejectedValue(new Error('denied')) }, ['error', '复制链接失败']],
    ['no clipboard', undefined, ['error', '复制链接失败']],
  ])('without a share function the link is copied: %s', async (_what, clipboard, notice) => {
    if (clipboard) setNavigator('clipboard', clipboard);
    await systemShare({ url: 'HTTPS://example.com/a' });
    if (clipboard) expect((clipboard as { writeText: ReturnType<typeof vi.fn> }).writeText).toHaveBeenCalledWith('HTTPS://example.com/a');
    expect(notices).toEqual([notice]);
  });

  it.each<[string, { title?: string; file: File }, string]>([
    ['by its own name', { title: 't', file: new File(['x'], 'a.txt') }, 'a.txt'],
    ['by the title', { title: '标题', file: new File(['x'], '') }, '标题'],
    ['by the default name', { file: new File(['x'], '') }, '分享文件'],
  ])('a file is downloaded %s', async (_what, request, name) => {
    vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:test/1');
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
    const downloads: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      downloads.push(this.download);
    });
    await systemShare(request);
    expect(downloads).toEqual([name]);
    expect(notices).toEqual([['success', '已下载文件，可从下载目录发送']]);
  });

  it.each<[string, { url?: string; file?: File; title?: string }]>([
    ['nothing', {}],
    ['a title only', { title: 't' }],
    ['an empty file', { file: new File([], 'a.txt') }],
    ['a data: address', { url: 'data:text/plain,x' }],
    ['a blob: address', { url: 'blob:https://example.com/1' }],
  ])('%s cannot be shared here', async (_what, request) => {
    setNavigator('share', vi.fn());
    await systemShare(request);
    expect(notices).toEqual([['error', '当前环境不支持系统分享']]);
  });
});

describe('systemShare in the shell', () => {
  describe('without a share sheet, as on Linux desktops, it does what a browser does', () => {
    afterEach(() => {
      delete (navigator as unknown as Record<string, unknown>).clipboard;
    });

    it.each<[string, ((text: string) => Promise<void>) | undefined, [string, string]]>([
      ['copied', () => Promise.resolve(), ['success', '已复制链接，可直接粘贴发送']],
      ['the copy refused', () => Promise.reject(new Error('denied')), ['error', '复制链接失败']],
    ])('a link is copied: %s', async (_what, writeText, notice) => {
      install();
      const copied: string[] = [];
      Object.defineProperty(navigator, 'clipboard', {
        value: { writeText: (t: string) => (copied.push(t), writeText!(t)) }, configurable: true, writable: true,
      });
      await systemShare({ title: 't', url: 'https://example.com/a' });
      expect(copied).toEqual(['https://example.com/a']);
      expect(notices).toEqual([notice]);
      expect(shell!.calls.map((c) => c.cmd)).toEqual(['plugin:share|can_share']);
    });

    it('a file goes through the save dialog, and only a saved one gets the hint', async () => {
      const fake = install({ folders: { Download: '/home/u/Downloads' } });
      fake.dialogs.save = '/home/u/Downloads/a.txt';
      await systemShare({ file: new File(['hello'], 'a.txt') });
      expect(notices).toEqual([['success', '已保存：a.txt'], ['success', '已下载文件，可从下载目录发送']]);

      notices = [];
      fake.dialogs.save = null;
      await systemShare({ file: new File(['hello'], 'a.txt') });
      expect(notices).toEqual([]);
    });

    it('nothing to share is said as a browser says it', async () => {
      install();
      await systemShare({ url: 'data:text/plain,x' });
      expect(notices).toEqual([['error', '当前环境不支持系统分享']]);
    });
  });

  describe('where there is one', () => {
    beforeEach(() => {
      vi.spyOn(Date, 'now').mockReturnValue(NOW);
    });

    // Two 50 MiB files through Base64 in jsdom: over a minute on a loaded machine.
    it('a file of exactly the inline limit goes inline, one byte more by a temporary file', async () => {
      install({ shareSheet: true });
      const atLimit = new File([new Uint8Array(SHARE_INLINE_MAX_BYTES)], 'at.bin');
      await systemShare({ file: atLimit });
      const inline = shell!.shared[0] as { title: string; files: { name: string; mimeType: string; data: string }[] };
      expect(inline.title).toBe('at.bin');
      expect(inline.files.map((f) => [f.name, f.mimeType, f.data.length])).toEqual([['at.bin', 'application/octet-stream', Math.ceil(SHARE_INLINE_MAX_BYTES / 3) * 4]]);

      const over = new File([new Uint8Array(SHARE_INLINE_MAX_BYTES + 1)], 'over:1.bin');
      await systemShare({ title: '大文件', file: over });
      expect(shell!.shared[1]).toEqual({ title: '大文件', filePaths: [`${SHARE_DIR}/${STAMP}_over_1.bin`] });
      expect(shell!.contentOf(`${SHARE_DIR}/${STAMP}_over_1.bin`)?.length).toBe(SHARE_INLINE_MAX_BYTES + 1);
      expect(notices).toEqual([]);
    }, 180_000);

    it('a file goes inline with the link beside it', async () => {
      install({ shareSheet: true });
      await systemShare({ file: new File(['x'], 'a.txt', { type: 'text/plain' }), url: 'https://example.com/a' });
      expect(shell!.shared).toEqual([
        { title: 'a.txt', files: [{ name: 'a.txt', mimeType: 'text/plain', data: btoa('x') }], url: 'https://example.com/a' },
      ]);
    });

    it('an empty file and a link: the link, downloaded and handed over as a file', async () => {
      const { asked, net } = network(() => new Response('pdf', { headers: { 'Content-Type': 'application/pdf' } }));
      install({ shareSheet: true, net });
      await systemShare({ title: '会议纪要', file: new File([], ''), url: 'https://example.com/doc.pdf' });
      expect(asked.map((a) => a.url)).toEqual(['https://example.com/doc.pdf']);
      expect(shell!.shared).toEqual([
        { title: '会议纪要', files: [{ name: 'doc.pdf', mimeType: 'application/pdf', data: btoa('pdf') }] },
      ]);
    });

    it('a link that cannot be downloaded is shared as an address', async () => {
      const { net } = network(() => new Response('', { status: 403 }));
      install({ shareSheet: true, net });
      await systemShare({ title: '链接', url: 'https://example.com/doc.pdf' });
      expect(shell!.shared).toEqual([{ title: '链接', url: 'https://example.com/doc.pdf' }]);
    });

    it.each<[string, { url?: string; file?: File }]>([
      ['a data: address', { url: 'data:text/plain,x' }],
      ['a blob: address with an empty file', { url: 'blob:x', file: new File([], '') }],
      ['nothing', {}],
    ])('%s: nothing to share', async (_what, request) => {
      install({ shareSheet: true });
      await systemShare(request);
      expect(notices).toEqual([['error', '没有可分享的内容：非 http(s) 链接的空内容无法直接分享']]);
      expect(shell!.shared).toEqual([]);
    });

    it('a refused share is reported', async () => {
      install({ shareSheet: true });
      shell!.failNext('plugin:share|share', 'too many files');
      await systemShare({ file: new File(['x'], 'a.txt') });
      expect(notices).toEqual([['error', '分享失败：请稍后重试']]);
    });
  });
});

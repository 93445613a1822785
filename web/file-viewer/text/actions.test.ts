import { withReadableFileObjects } from '../../test/fileObjects';
import type { PluginRenderContext, ToolbarContext } from '../types';
import { copyText, createCssZoom, downloadText, readTextSource } from './actions';

withReadableFileObjects();

function contextWithZoom(zoom: number, setZoom = vi.fn()): PluginRenderContext {
  return { options: { zoom }, toolbar: { setZoom } as unknown as ToolbarContext } as unknown as PluginRenderContext;
}

describe('readTextSource', () => {
  const gbk = new Uint8Array([0xd6, 0xd0, 0xce, 0xc4]);

  it.each([
    ['a Blob', () => new Blob([gbk])],
    ['a File', () => new File([gbk], 'a.txt')],
    ['an ArrayBuffer', () => gbk.slice().buffer],
    ['a typed array', () => gbk],
  ])('decodes %s', async (_label, make) => {
    expect(await readTextSource(make())).toBe('中文');
  });

  it('fetches a URL and decodes its bytes', async () => {
    const fetchMock = vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response(gbk));
    expect(await readTextSource('https://h.example/a.txt')).toBe('中文');
    expect(fetchMock).toHaveBeenCalledWith('https://h.example/a.txt');
  });

  it('fails on a response that is not OK', async () => {
    vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response('gone', { status: 404 }));
    await expect(readTextSource('https://h.example/a.txt')).rejects.toThrow('Failed to fetch text file: 404');
  });
});

describe('copyText', () => {
  afterEach(() => {
    Reflect.deleteProperty(navigator, 'clipboard');
    Reflect.deleteProperty(document, 'execCommand');
  });

  it('writes to the clipboard API when there is one, and fails when it refuses', async () => {
    const writeText = vi.fn().mockResolvedValueOnce(undefined).mockRejectedValueOnce(new Error('denied'));
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    await copyText('全文');
    expect(writeText).toHaveBeenCalledWith('全文');
    await expect(copyText('x')).rejects.toThrow('denied');
  });

  it.each([
    [true, undefined],
    [false, 'Clipboard API is not available.'],
  ])('falls back to a hidden text area and the copy command (command answers %s)', async (answer, error) => {
    let copied: string | undefined;
    const execCommand = vi.fn(() => {
      const area = document.querySelector('textarea')!;
      copied = area.value.slice(area.selectionStart, area.selectionEnd);
      expect(area.readOnly).toBe(true);
      expect(area.className).toBe('qvw-copy-buffer');
      return answer;
    });
    Object.defineProperty(document, 'execCommand', { value: execCommand, configurable: true });
    const result = copyText('line 1\nline 2');
    if (error) await expect(result).rejects.toThrow(error);
    else await result;
    expect(execCommand).toHaveBeenCalledWith('copy');
    expect(copied).toBe('line 1\nline 2');
    expect(document.querySelector('textarea')).toBeNull();
  });
});

describe('downloadText', () => {
  it('clicks a download link to an object URL of the text and revokes it', async () => {
    let blob: Blob | undefined;
    vi.spyOn(URL, 'createObjectURL').mockImplementation((b) => {
      blob = b as Blob;
      return 'blob:text-1';
    });
    const revoke = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
    const clicks: Array<[string, string, boolean]> = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicks.push([this.href, this.download, this.isConnected]);
    });
    downloadText('说明.md', '# 你好');
    expect(clicks).toEqual([['blob:text-1', '说明.md', true]]);
    expect(revoke).toHaveBeenCalledWith('blob:text-1');
    expect(blob?.type).toBe('text/plain;charset=utf-8');
    expect(await blob!.text()).toBe('# 你好');
    expect(document.querySelector('a')).toBeNull();
  });
});

describe('createCssZoom', () => {
  it('starts at the viewer zoom clamped into 0.5 to 3 and steps by 1.15', () => {
    const element = document.createElement('div');
    const setZoom = vi.fn();
    const zoom = createCssZoom(element, '--qvw-text-zoom', contextWithZoom(5, setZoom));
    expect(element.style.getPropertyValue('--qvw-text-zoom')).toBe('3');
    expect(setZoom).toHaveBeenLastCalledWith(3);
    expect(zoom.command('zoom-in')).toBe(true);
    expect(zoom.zoom).toBe(3);
    expect(zoom.command('zoom-out')).toBe(true);
    expect(element.style.getPropertyValue('--qvw-text-zoom')).toBe('2.61');
    expect(setZoom).toHaveBeenLastCalledWith(2.61);
    expect(zoom.command('zoom-reset')).toBe(true);
    expect(element.style.getPropertyValue('--qvw-text-zoom')).toBe('1');
    expect(setZoom).toHaveBeenLastCalledWith(undefined);
  });

  it('stops at the lower bound', () => {
    const element = document.createElement('div');
    const zoom = createCssZoom(element, '--qvw-markdown-zoom', contextWithZoom(0.6));
    zoom.command('zoom-out');
    zoom.command('zoom-out');
    expect(zoom.zoom).toBe(0.5);
    expect(element.style.getPropertyValue('--qvw-markdown-zoom')).toBe('0.5');
  });

  it.each([
    ['zoom-in', true],
    ['zoom-out', true],
    ['zoom-reset', true],
    ['rotate-right', false],
    ['rotate-left', false],
  ])('offers %s: %s', (name, offered) => {
    const zoom = createCssZoom(document.createElement('div'), '--z', contextWithZoom(1));
    expect(zoom.canCommand(name)).toBe(offered);
    expect(zoom.command(name)).toBe(offered);
  });

  it('works without a toolbar', () => {
    const context = { options: { zoom: 1 } } as unknown as PluginRenderContext;
    const zoom = createCssZoom(document.createElement('div'), '--z', context);
    expect(zoom.command('zoom-in')).toBe(true);
    expect(zoom.zoom).toBe(1.15);
  });
});

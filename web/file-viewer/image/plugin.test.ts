import { createImagePlugin } from './plugin';
import { convertHeicToJpeg } from './heic';
import { decodeTiffToCanvas } from './tiff';
import { viewerMessages } from '../messages';
import { renderContextOf, viewerFileOf } from '../test/renderContext';
import { withReadableFileObjects } from '../../test/fileObjects';
import type { PluginInstance, RenderOptions, ViewerFile } from '../types';

vi.mock('./heic', () => ({ convertHeicToJpeg: vi.fn() }));
vi.mock('./tiff', () => ({ decodeTiffToCanvas: vi.fn() }));

withReadableFileObjects();

const PNG_HEAD = Uint8Array.from([
  0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52,
  0, 0, 0, 40, 0, 0, 0, 30, 8, 2, 0, 0, 0, 0, 0, 0, 0,
]);
const JPEG_CUT = Uint8Array.from([0xff, 0xd8, 0xff, 0xc0, 0, 17, 8, 0, 30, 0, 40, 3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0,
  0xff, 0xda, 0, 8, 1, 1, 0, 0, 0x3f, 0, 0x12, 0x34]);

let objectUrls: string[];
let instances: PluginInstance[];

beforeEach(() => {
  objectUrls = [];
  instances = [];
  let next = 0;
  URL.createObjectURL = vi.fn(() => {
    const url = `blob:test/${(next += 1)}`;
    objectUrls.push(url);
    return url;
  });
  URL.revokeObjectURL = vi.fn();
});

afterEach(() => {
  for (const instance of instances) instance.destroy();
  document.body.replaceChildren();
});

async function show(file: ViewerFile, options: Partial<RenderOptions> = {}, withToolbar = false) {
  const { context, toolbar } = renderContextOf(file, options, withToolbar);
  const instance = await createImagePlugin().render(context);
  instances.push(instance);
  const root = context.viewport.querySelector<HTMLElement>('.qvw-image-viewer')!;
  return {
    context,
    toolbar,
    instance,
    root,
    stage: root.querySelector<HTMLElement>('.qvw-image-stage')!,
    panel: root.querySelector<HTMLElement>('.qvw-image-info')!,
    content: () => root.querySelector<HTMLElement>('.qvw-image-content')!,
    zoomText: () => root.querySelector('.qvw-image-zoom')?.textContent,
  };
}

const png = (name = 'shot.png') => viewerFileOf(new Blob([PNG_HEAD], { type: 'image/png' }), name);

describe('image plug-in: match', () => {
  it.each([
    ['photo.jpg', '', true],
    ['scan.TIFF', '', true],
    ['noext', 'image/x-portable-anymap', true],
    ['phone.heic', '', true],
    ['drawing.dxf', '', false],
    ['drawing.dxf', 'image/png', false],
    ['drawing', 'image/vnd.dxf', false],
    ['photo.psd', 'image/vnd.adobe.photoshop', false],
    ['PHOTO.PSD', 'Image/Vnd.Adobe.Photoshop', false],
    ['notes.txt', 'text/plain', false],
    ['clip.mp4', 'video/mp4', false],
  ])('%s (%s) → %s', async (name, mime, expected) => {
    expect(await createImagePlugin().match(viewerFileOf(new Blob([]), name, mime))).toBe(expected);
  });
});

describe('image plug-in: view', () => {
  it('shows the file in an image with a hidden information panel', async () => {
    const view = await show(png());
    const image = view.content() as HTMLImageElement;
    expect(image.tagName).toBe('IMG');
    expect(image.getAttribute('src')).toBe(objectUrls[0]);
    expect(image.alt).toBe('shot.png');
    expect(image.draggable).toBe(false);
    expect(image).toHaveClass('qvw-media');
    expect(view.panel.hidden).toBe(true);
    expect(view.panel.getAttribute('aria-hidden')).toBe('true');
    expect(view.panel.style.display).toBe('none');
    expect(view.panel.textContent).toBe('格式PNG尺寸40 x 30px位深8 位颜色真彩色');
    expect([...view.root.children].map((node) => node.className)).toEqual([
      'qvw-image-controls', 'qvw-image-stage', 'qvw-image-info',
    ]);
  });

  it('declares the file\u2019s type on a typeless Blob, which an SVG needs to be shown', async () => {
    const svg = new Blob(['<svg xmlns="http://www.w3.org/2000/svg" width="4" height="2"/>']);
    const file = { ...viewerFileOf(svg, 'icon.svg'), mimeType: 'image/svg+xml' };
    const view = await show(file);
    const made = vi.mocked(URL.createObjectURL).mock.calls[0][0] as Blob;
    expect(made.type).toBe('image/svg+xml');
    expect(await made.text()).toBe(await svg.text());
    expect(view.content().getAttribute('src')).toBe(objectUrls[0]);
    view.instance.destroy();
    expect(URL.revokeObjectURL).toHaveBeenCalledWith(objectUrls[0]);
  });

  it.each([
    ['no type', ''],
    ['the generic binary type', 'application/octet-stream'],
  ])('declares an SVG by its content when the bytes and the file say %s', async (_case, type) => {
    const svg = new Blob(['<?xml version="1.0"?>\n<svg xmlns="http://www.w3.org/2000/svg" width="4" height="2"/>'], { type });
    const view = await show({ ...viewerFileOf(svg, 'chart.svg'), mimeType: type });
    const made = vi.mocked(URL.createObjectURL).mock.calls[0][0] as Blob;
    expect(made.type).toBe('image/svg+xml');
    expect(view.content().getAttribute('src')).toBe(objectUrls[0]);
  });

  it('gives a picture in generic binary bytes the file\u2019s own type, and keeps a declared one', async () => {
    const lastMade = () => vi.mocked(URL.createObjectURL).mock.calls.at(-1)![0] as Blob;
    await show({ ...viewerFileOf(new Blob([PNG_HEAD], { type: 'application/octet-stream' }), 'b.png'), mimeType: 'image/png' });
    expect(lastMade().type).toBe('image/png');
    const declared = new Blob([PNG_HEAD], { type: 'image/png' });
    await show({ ...viewerFileOf(declared, 'a.png'), mimeType: 'image/png' });
    expect(lastMade()).toBe(declared);
  });

  it.each([
    ['cover', 'cover'],
    ['actual', 'none'],
    ['scale-down', 'scale-down'],
    ['contain', 'contain'],
  ] as const)('fits "%s" as object-fit %s', async (fit, objectFit) => {
    const view = await show(png(), { fit });
    expect(view.content().style.objectFit).toBe(objectFit);
  });

  it.each([
    [20, '800%', 8],
    [0.05, '10%', 0.1],
    [1.5, '150%', 1.5],
  ])('starts at the zoom option %s clamped: %s', async (zoom, label, reported) => {
    expect((await show(png(), { zoom })).zoomText()).toBe(label);
    const withBar = await show(png(), { zoom }, true);
    expect(withBar.toolbar!.setZoom).toHaveBeenLastCalledWith(reported);
  });

  it('zooms, rotates and resets through commands, within 10% to 800%', async () => {
    const view = await show(png(), {}, true);
    const steps: Array<[string, string]> = [
      ['zoom-in', 'translate(0px, 0px) scale(1.25) rotate(0deg)'],
      ['rotate-right', 'translate(0px, 0px) scale(1.25) rotate(90deg)'],
      ['rotate-right', 'translate(0px, 0px) scale(1.25) rotate(180deg)'],
      ['rotate-left', 'translate(0px, 0px) scale(1.25) rotate(90deg)'],
      ['zoom-out', 'translate(0px, 0px) scale(1) rotate(90deg)'],
      ['zoom-out', 'translate(0px, 0px) scale(0.75) rotate(90deg)'],
      ['zoom-out', 'translate(0px, 0px) scale(0.5) rotate(90deg)'],
      ['zoom-out', 'translate(0px, 0px) scale(0.25) rotate(90deg)'],
      ['zoom-out', 'translate(0px, 0px) scale(0.1) rotate(90deg)'],
      ['zoom-reset', 'translate(0px, 0px) scale(1) rotate(0deg)'],
    ];
    for (const [name, transform] of steps) {
      expect(view.instance.canCommand!(name)).toBe(true);
      expect(view.instance.command!(name)).toBe(true);
      expect(view.content().style.transform).toBe(transform);
    }
    for (let i = 0; i < 40; i += 1) view.instance.command!('zoom-in');
    expect(view.toolbar!.setZoom).toHaveBeenLastCalledWith(8);
    expect(view.instance.command!('print')).toBe(false);
    expect(view.instance.canCommand!('print')).toBe(false);
  });

  it('has its own buttons only without a toolbar', async () => {
    const view = await show(png());
    const buttons = [...view.root.querySelectorAll<HTMLButtonElement>('.qvw-image-controls button')];
    expect(buttons.map((button) => [button.textContent, button.title])).toEqual([
      ['-', '缩小'],
      ['+', '放大'],
      ['旋转', '旋转图片'],
      ['还原', '还原图片视图'],
    ]);
    const [zoomOut, zoomIn, rotate, reset] = buttons;
    zoomIn.click();
    expect(view.zoomText()).toBe('125%');
    zoomOut.click();
    zoomOut.click();
    expect(view.zoomText()).toBe('75%');
    rotate.click();
    expect(view.content().style.transform).toBe('translate(0px, 0px) scale(0.75) rotate(90deg)');
    reset.click();
    expect(view.content().style.transform).toBe('translate(0px, 0px) scale(1) rotate(0deg)');

    const english = await show(png(), { messages: viewerMessages['en-US'] });
    expect([...english.root.querySelectorAll<HTMLButtonElement>('.qvw-image-controls button')].map((button) => [button.textContent, button.title])).toEqual([
      ['-', 'Zoom out'],
      ['+', 'Zoom in'],
      ['Rotate', 'Rotate image'],
      ['Reset', 'Reset image view'],
    ]);

    const withBar = await show(png(), {}, true);
    expect(withBar.root.querySelector('.qvw-image-controls')).toBeNull();
  });

  it('zooms with the wheel only while Ctrl or Meta is held, and not below 10%', async () => {
    const view = await show(png(), { zoom: 0.15 });
    const wheel = (init: WheelEventInit) => {
      const event = new WheelEvent('wheel', { bubbles: true, cancelable: true, ...init });
      view.stage.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(wheel({ deltaY: 100 })).toBe(false);
    expect(view.zoomText()).toBe('15%');
    expect(wheel({ deltaY: 100, ctrlKey: true })).toBe(true);
    expect(view.zoomText()).toBe('10%');
    wheel({ deltaY: 100, ctrlKey: true });
    expect(view.zoomText()).toBe('10%');
    wheel({ deltaY: -100, metaKey: true });
    wheel({ deltaY: -100, metaKey: true });
    expect(view.zoomText()).toBe('30%');
  });

  it('pans while the primary button drags one pointer, and ends the drag on each end event', async () => {
    const view = await show(png());
    const pointer = (type: string, init: { id?: number; x?: number; y?: number; button?: number; buttons?: number } = {}) => {
      const event = new MouseEvent(type, { bubbles: true, clientX: init.x ?? 0, clientY: init.y ?? 0, button: init.button ?? 0, buttons: init.buttons ?? 0 });
      Object.defineProperty(event, 'pointerId', { value: init.id ?? 1 });
      view.stage.dispatchEvent(event);
    };
    const translate = () => /translate\(([^)]*)\)/.exec(view.content().style.transform)?.[1];

    pointer('pointerdown', { x: 10, y: 10, button: 2 });
    expect(view.stage).not.toHaveClass('is-dragging');
    pointer('pointerdown', { x: 10, y: 10 });
    expect(view.stage).toHaveClass('is-dragging');
    pointer('pointermove', { x: 40, y: -5 });
    expect(translate()).toBe('30px, -15px');
    pointer('pointermove', { id: 2, x: 500, y: 500 });
    expect(translate()).toBe('30px, -15px');
    pointer('pointerup', { id: 2 });
    expect(view.stage).toHaveClass('is-dragging');
    pointer('pointerup');
    expect(view.stage).not.toHaveClass('is-dragging');
    pointer('pointermove', { x: 90, y: 90 });
    expect(translate()).toBe('30px, -15px');

    // A new drag starts from the current pan.
    const ends: Array<() => void> = [
      () => pointer('pointercancel'),
      () => pointer('lostpointercapture'),
      () => pointer('pointerleave', { buttons: 0 }),
      () => window.dispatchEvent(new Event('blur')),
    ];
    for (const end of ends) {
      pointer('pointerdown', { x: 0, y: 0 });
      pointer('pointermove', { x: 1, y: 2 });
      pointer('pointerleave', { buttons: 1 });
      expect(view.stage).toHaveClass('is-dragging');
      end();
      expect(view.stage).not.toHaveClass('is-dragging');
    }
    expect(translate()).toBe('34px, -7px');
    view.instance.command!('zoom-reset');
    expect(translate()).toBe('0px, 0px');
  });

  it('limits the picture to the viewport less its controls row', async () => {
    const view = await show(png());
    const controls = view.root.querySelector<HTMLElement>('.qvw-image-controls')!;
    vi.spyOn(controls, 'getBoundingClientRect').mockReturnValue({ height: 40 } as DOMRect);
    view.instance.resize!({ width: 500, height: 300 });
    expect([view.content().style.maxWidth, view.content().style.maxHeight]).toEqual(['500px', '260px']);
    view.instance.resize!({ width: 10, height: 20 });
    expect(view.content().style.maxHeight).toBe('0px');
  });
});

describe('image plug-in: failures', () => {
  it('turns a display error into the notice with the header facts and no commands', async () => {
    const view = await show(png('broken.png'), {}, true);
    view.content().dispatchEvent(new Event('error'));
    const notice = view.stage.querySelector('.qvw-fallback')!;
    expect(view.stage.children).toHaveLength(1);
    expect(notice.querySelector('strong')!.textContent).toBe('图片预览失败');
    expect(notice.querySelector('span')!.textContent).toBe('当前浏览器无法直接显示该图片，文件可能已损坏或编码暂不受支持。');
    const link = notice.querySelector('a')!;
    expect([link.textContent, link.getAttribute('href'), link.download]).toEqual(['下载图片', objectUrls[0], 'broken.png']);
    expect(view.panel.hidden).toBe(false);
    expect(view.panel.style.display).toBe('');
    expect(view.panel.getAttribute('aria-hidden')).not.toBe('true');
    expect(view.toolbar!.setZoom).toHaveBeenLastCalledWith(undefined);
    expect(view.toolbar!.refreshCommandSupport).toHaveBeenCalled();
    for (const name of ['zoom-in', 'zoom-out', 'zoom-reset', 'rotate-right', 'rotate-left']) {
      expect(view.instance.canCommand!(name)).toBe(false);
      expect(view.instance.command!(name)).toBe(false);
    }
    expect(view.toolbar!.setZoom).toHaveBeenLastCalledWith(undefined);
  });

  it('shows the notice at once for a JPEG cut short, without handing it to the web view', async () => {
    const view = await show(viewerFileOf(new Blob([JPEG_CUT], { type: 'image/jpeg' }), 'half.jpg'));
    expect(view.stage.querySelector('img')).toBeNull();
    expect(view.stage.querySelector('.qvw-fallback strong')!.textContent).toBe('图片预览失败');
    expect(view.panel.textContent).toBe('格式JPEG尺寸40 x 30px位深8 位颜色3 个颜色分量');
  });

  it('says the header cannot be read for an empty file or an unreachable URL', async () => {
    const empty = await show(viewerFileOf(new Blob([]), 'empty.png'));
    expect(empty.panel.textContent).toBe('格式PNG说明无法读取本地头信息');
    vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response('', { status: 404 }));
    const remote = await show(viewerFileOf('https://files.example/a.gif', 'a.gif'));
    expect(remote.content().getAttribute('src')).toBe('https://files.example/a.gif');
    expect(remote.panel.textContent).toBe('格式GIF说明无法读取本地头信息');
  });
});

describe('image plug-in: HEIC and TIFF', () => {
  it('shows a HEIC converted to JPEG and revokes the converted picture at the end', async () => {
    const jpeg = new Blob([Uint8Array.from([0xff, 0xd8])], { type: 'image/jpeg' });
    vi.mocked(convertHeicToJpeg).mockResolvedValue(jpeg);
    const file = viewerFileOf(new Blob([Uint8Array.from([1, 2, 3])]), 'phone.HEIC');
    const view = await show(file);
    expect(convertHeicToJpeg).toHaveBeenCalledWith(file.blob);
    expect(URL.createObjectURL).toHaveBeenCalledWith(jpeg);
    expect(view.content().getAttribute('src')).toBe(objectUrls[0]);
    expect(vi.mocked(view.context.setLoading).mock.calls).toEqual([[true], [false]]);
    view.instance.destroy();
    expect(URL.revokeObjectURL).toHaveBeenCalledWith(objectUrls[0]);
  });

  it('falls back to the file itself when the HEIC conversion fails', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.mocked(convertHeicToJpeg).mockRejectedValue(new Error('bad heif'));
    const view = await show(viewerFileOf(new Blob([Uint8Array.from([1])]), 'x.bin', 'image/heif-sequence'));
    expect(logged).toHaveBeenCalledWith('HEIC image conversion failed:', expect.objectContaining({ message: 'bad heif' }));
    expect(view.content().getAttribute('src')).toBe(objectUrls[0]);

    vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response('', { status: 403 }));
    const remote = await show(viewerFileOf('https://files.example/p.heic', 'p.heic'));
    expect(logged).toHaveBeenLastCalledWith('HEIC image conversion failed:', expect.objectContaining({ message: 'Failed to fetch HEIC file: 403' }));
    expect(remote.content().getAttribute('src')).toBe('https://files.example/p.heic');
    remote.instance.destroy();
    expect(URL.revokeObjectURL).not.toHaveBeenCalledWith('https://files.example/p.heic');
  });

  it('shows a decoded TIFF as a canvas that cannot fail', async () => {
    const canvas = document.createElement('canvas');
    vi.mocked(decodeTiffToCanvas).mockResolvedValue(canvas);
    const view = await show(viewerFileOf(new Blob([Uint8Array.from([0x49, 0x49, 42, 0])]), 'scan.tif'), {}, true);
    expect(decodeTiffToCanvas).toHaveBeenCalledWith(Uint8Array.from([0x49, 0x49, 42, 0]));
    expect(view.content()).toBe(canvas);
    expect(canvas).toHaveClass('qvw-tiff-canvas');
    expect(canvas.getAttribute('role')).toBe('img');
    expect(canvas.getAttribute('aria-label')).toBe('scan.tif');
    expect(URL.createObjectURL).not.toHaveBeenCalled();
    expect(view.instance.command!('rotate-left')).toBe(true);
    expect(canvas.style.transform).toBe('translate(0px, 0px) scale(1) rotate(-90deg)');
  });

  it('falls back to the file itself when the TIFF cannot be decoded', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.mocked(decodeTiffToCanvas).mockRejectedValue(new Error('TIFF 图像像素数据不完整。'));
    const view = await show(viewerFileOf(new Blob([Uint8Array.from([1])]), 'scan', 'image/tiff'));
    expect(logged).toHaveBeenCalledWith('TIFF image conversion failed:', expect.objectContaining({ message: 'TIFF 图像像素数据不完整。' }));
    expect(view.content().tagName).toBe('IMG');
    expect(view.content().getAttribute('src')).toBe(objectUrls[0]);
    expect(vi.mocked(view.context.setLoading).mock.calls).toEqual([[true], [false]]);
  });
});

describe('image plug-in: destroy', () => {
  it('removes the view, releases the object URL and stops answering the pointer and the window', async () => {
    const view = await show(png(), {}, true);
    view.instance.destroy();
    expect(view.context.viewport.children).toHaveLength(0);
    expect(URL.revokeObjectURL).toHaveBeenCalledWith(objectUrls[0]);
    expect(view.toolbar!.setZoom).toHaveBeenLastCalledWith(undefined);
    const calls = view.toolbar!.setZoom.mock.calls.length;
    view.stage.dispatchEvent(new WheelEvent('wheel', { ctrlKey: true, deltaY: -1, cancelable: true }));
    window.dispatchEvent(new Event('blur'));
    expect(view.toolbar!.setZoom.mock.calls.length).toBe(calls);
  });

  it('fails the render only when the file has neither URL nor Blob', async () => {
    const file: ViewerFile = { source: new ArrayBuffer(1), name: 'a.png', extension: 'png', mimeType: 'image/png' };
    const { context } = renderContextOf(file);
    await expect(createImagePlugin().render(context)).rejects.toThrow('File source cannot be converted to an object URL.');
  });
});

import { describe, expect, it } from 'vitest';
import { classifyPreviewFile, type PreviewKind } from './classify';
import { galleryKey, galleryWheel, showImage, type GalleryView } from './gallery';
import { collectMessageImages } from './messageImages';
import { previewCopyName } from './previewCopy';

const MIB = 1024 * 1024;
const none: PreviewKind = { image: false, pdf: false, zip: false, archive: false, html: false, large: false };

describe('classification', () => {
  it.each<[string, string, number | undefined, Partial<PreviewKind>]>([
    ['photo.png', 'image/png', undefined, { image: true }],
    ['a.pdf', 'application/pdf', undefined, { pdf: true }],
    ['a.pdf', 'application/x-pdf', undefined, {}],
    ['x.zip', 'application/octet-stream', undefined, { zip: true }],
    ['X.ZIP', '', undefined, { zip: true }],
    ['bundle', 'application/zip', undefined, { zip: true }],
    ['archive.tar.gz', '', undefined, { archive: true }],
    ['a.7Z', '', undefined, { archive: true }],
    ['lib.jar', 'application/java-archive', undefined, { archive: true }],
    ['a.rar', 'application/zip', undefined, { zip: true }],
    ['report.HTML', '', undefined, { html: true }],
    ['page.xhtml', '', undefined, { html: true }],
    ['page', 'text/html', undefined, { html: true }],
    ['report.docx', '', 50 * MIB, { large: true }],
    ['photo.png', 'image/png', 50 * MIB, { image: true }],
    ['report.docx', '', undefined, {}],
  ])('%s (%s, %s bytes)', (name, type, size, flags) => {
    expect(classifyPreviewFile(name, type, size)).toEqual({ ...none, ...flags });
  });
});

describe('the temporary copy\'s name', () => {
  it('is the prefix, the time in base 36 and the name with unsafe characters replaced', () => {
    const now = 1_765_000_000_123;
    expect(previewCopyName('a/b:c.pdf', now)).toBe(`岚序预览_${now.toString(36)}_a_b_c.pdf`);
    expect(previewCopyName('x\\y*z?"<>|.txt', 35)).toBe('岚序预览_z_x_y_z_____.txt');
  });
});

describe('gallery', () => {
  const at = (index: number, zoom = 1, rotation = 0): GalleryView => ({ index, zoom, rotation });

  it.each<[string, GalleryView, string, GalleryView | null]>([
    ['ArrowRight moves on', at(0), 'ArrowRight', at(1)],
    ['ArrowRight stays at the last', at(2, 2, 90), 'ArrowRight', at(2, 2, 90)],
    ['ArrowLeft stays at the first', at(0), 'ArrowLeft', at(0)],
    ['a new image resets zoom and rotation', at(1, 2, 180), 'ArrowLeft', at(0)],
    ['"+" zooms in', at(0), '+', at(0, 1.25)],
    ['"=" zooms in like "+"', at(0), '=', at(0, 1.25)],
    ['zoom stops at 5', at(0, 5), '+', at(0, 5)],
    ['"-" zooms out', at(0, 1), '-', at(0, 0.75)],
    ['zoom stops at 0.25', at(0, 0.25), '-', at(0, 0.25)],
    ['"r" rotates clockwise', at(0), 'r', at(0, 1, 90)],
    ['"R" wraps at 360', at(0, 1, 270), 'R', at(0, 1, 0)],
    ['"0" resets', at(1, 3, 180), '0', at(1)],
    ['other keys do nothing', at(1), 'Escape', null],
  ])('%s', (_what, view, key, expected) => {
    expect(galleryKey(view, key, 3)).toEqual(expected);
  });

  it.each([
    [-100, 1.25],
    [100, 0.75],
    [0, 0.75],
  ])('wheel delta %s gives zoom %s', (deltaY, zoom) => {
    expect(galleryWheel(at(0), deltaY).zoom).toBe(zoom);
  });

  it('follows a new index within the group', () => {
    expect(showImage(at(0, 2), 5, 3)).toEqual(at(2));
    const same = at(1, 2);
    expect(showImage(same, 1, 3)).toBe(same);
  });
});

describe('collectMessageImages', () => {
  function fixture(html: string): HTMLElement {
    const root = document.createElement('div');
    root.innerHTML = html;
    document.body.replaceChildren(root);
    return root;
  }

  it('collects the bubble\'s images in order, with full sources and names', () => {
    const root = fixture(`
      <div class="msg-ai">
        <img data-msg-img src="https://x.example/t1.png" data-full="https://x.example/f1.png" alt="封面">
        <p><img data-msg-img src="https://x.example/t2.png" alt=""></p>
        <img src="https://x.example/emoji.png">
      </div>
      <div class="msg-user"><img data-msg-img src="https://x.example/other.png"></div>`);
    const second = root.querySelectorAll('img')[1] as HTMLImageElement;
    expect(collectMessageImages(second)).toEqual({
      items: [
        { src: 'https://x.example/f1.png', name: '封面' },
        { src: 'https://x.example/t2.png', name: '图片 2' },
      ],
      index: 1,
    });
  });

  it.each([
    ['outside any bubble', '<img data-msg-img src="https://x.example/a.png">'],
    ['not one of the bubble\'s message images', '<div class="msg-user"><img data-msg-img src="https://x.example/a.png"><img src="https://x.example/b.png"></div>'],
  ])('gives null for an image %s', (_what, html) => {
    const root = fixture(html);
    const imgs = root.querySelectorAll('img');
    expect(collectMessageImages(imgs[imgs.length - 1] as HTMLImageElement)).toBeNull();
  });
});

import { decodeTiffToCanvas } from './tiff';

const le16 = (v: number) => [v & 0xff, (v >> 8) & 0xff];
const le32 = (v: number) => [v & 0xff, (v >>> 8) & 0xff, (v >>> 16) & 0xff, (v >>> 24) & 0xff];

/** An uncompressed 8-bit RGB TIFF of one strip. */
function rgbTiff(width: number, height: number, pixels: number[], { declaredBytes = pixels.length } = {}) {
  const entries: Array<[number, number, number, number]> = [
    [256, 3, 1, width],
    [257, 3, 1, height],
    [258, 3, 1, 8],
    [259, 3, 1, 1],
    [262, 3, 1, 2],
    [273, 4, 1, 0], // strip offset, set below
    [277, 3, 1, 3],
    [278, 3, 1, height],
    [279, 4, 1, declaredBytes],
  ];
  const ifdSize = 2 + entries.length * 12 + 4;
  const dataAt = 8 + ifdSize;
  entries[5][3] = dataAt;
  const ifd = [
    ...le16(entries.length),
    ...entries.flatMap(([tag, type, count, value]) => [...le16(tag), ...le16(type), ...le32(count), ...(type === 3 ? [...le16(value), 0, 0] : le32(value))]),
    ...le32(0),
  ];
  return Uint8Array.from([0x49, 0x49, ...le16(42), ...le32(8), ...ifd, ...pixels]);
}

describe('decodeTiffToCanvas', () => {
  it('draws the first image as RGBA pixels into a canvas of its size', async () => {
    const drawn: ImageData[] = [];
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (this: HTMLCanvasElement) {
      return {
        createImageData: (w: number, h: number) => ({ width: w, height: h, data: new Uint8ClampedArray(w * h * 4) }),
        putImageData: (image: ImageData) => drawn.push(image),
      } as unknown as CanvasRenderingContext2D;
    } as never);
    const canvas = await decodeTiffToCanvas(rgbTiff(2, 1, [255, 0, 0, 0, 128, 255]));
    expect([canvas.width, canvas.height]).toEqual([2, 1]);
    expect(Array.from(drawn[0].data)).toEqual([255, 0, 0, 255, 0, 128, 255, 255]);
  });

  it('says why when there is nothing to draw or nowhere to draw it', async () => {
    await expect(decodeTiffToCanvas(new Uint8Array(0))).rejects.toThrow('无法读取 TIFF 文件内容。');
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
    // A directory without a size, and a header that is not TIFF at all, give no pixels.
    const noSize = Uint8Array.from([0x49, 0x49, 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0]);
    await expect(decodeTiffToCanvas(noSize)).rejects.toThrow('TIFF 图像像素数据不完整。');
    await expect(decodeTiffToCanvas(Uint8Array.from([1, 2, 3, 4, 5, 6, 7, 8]))).rejects.toThrow('TIFF 图像像素数据不完整。');
    await expect(decodeTiffToCanvas(rgbTiff(1, 1, [1, 2, 3]))).rejects.toThrow('当前环境不支持 Canvas 2D，无法展示 TIFF。');
  });
});

// TIFF is not a format the web view draws, so the first image is decoded into a canvas.

type Utif = typeof import('utif2');

let utifLoad: Promise<Utif> | undefined;

/** The decoder loads on the first TIFF shown; a failed load is tried again next time. */
function loadUtif(): Promise<Utif> {
  utifLoad ??= import('utif2').then(
    (module) => ((module as { default?: Utif }).default ?? module) as Utif,
    (error: unknown) => {
      utifLoad = undefined;
      throw error;
    },
  );
  return utifLoad;
}

export async function decodeTiffToCanvas(bytes: ArrayBuffer | Uint8Array): Promise<HTMLCanvasElement> {
  if (bytes.byteLength === 0) throw new Error('无法读取 TIFF 文件内容。');
  const UTIF = await loadUtif();
  // UTIF keeps references into the buffer it decodes, so it gets a copy of its own.
  const source = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  const buffer = source.slice().buffer;
  const ifds = UTIF.decode(buffer);
  const tagOf = (ifd: (typeof ifds)[number], tag: number): number => {
    const value = ifd[`t${tag}`];
    return Array.isArray(value) && typeof value[0] === 'number' ? value[0] : 0;
  };
  const ifd = ifds.find((entry) => (entry.width || tagOf(entry, 256)) > 0) ?? ifds[0];
  if (!ifd) throw new Error('TIFF 文件没有可解码的图像目录。');
  UTIF.decodeImage(buffer, ifd);
  const rgba = UTIF.toRGBA8(ifd);
  const width = ifd.width || tagOf(ifd, 256);
  const height = ifd.height || tagOf(ifd, 257);
  if (width <= 0 || height <= 0 || rgba.length < width * height * 4) {
    throw new Error('TIFF 图像像素数据不完整。');
  }
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d');
  if (!context) throw new Error('当前环境不支持 Canvas 2D，无法展示 TIFF。');
  const image = context.createImageData(width, height);
  image.data.set(rgba.subarray(0, width * height * 4));
  context.putImageData(image, 0, 0);
  return canvas;
}

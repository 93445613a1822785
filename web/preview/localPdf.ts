// The one PDF renderer every preview modal shares: the engine's renderer on the application's own
// pdf.js assets, handed the file's bytes rather than its address.
import { createPdfPlugin, defaultPdfAssetUrls } from '../file-viewer';

const assets = defaultPdfAssetUrls();

export const localPdfPlugin = createPdfPlugin({
  workerSrc: assets.workerSrc,
  cMapUrl: assets.cMapUrl,
  cMapPacked: true,
  standardFontDataUrl: assets.standardFontDataUrl,
  useFetchData: true,
});

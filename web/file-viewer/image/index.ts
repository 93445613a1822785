export { createImagePlugin, matchImage } from './plugin';
export { inspectImageHeader, readIsoBoxes, isTruncatedJpeg } from './header';
export type { ImageHeaderInfo, IsoBox } from './header';
export { createImageInfoPanel } from './infoPanel';
export { decodeTiffToCanvas } from './tiff';

export { createVideoPlugin, matchVideo } from './plugin';
export { inspectVideoHeader, formatDuration, readEbmlElements } from './header';
export type { MediaHeaderInfo, EbmlElement, VideoHeaderOptions } from './header';
export { createMediaInfoPanel } from './infoPanel';
export { createMediaTransform } from './transform';
export type { MediaTransform } from './transform';
export { readVideoHeaderBytes } from './read';
export type { VideoHeaderBytes } from './read';

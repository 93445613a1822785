// A page of the test builds only (VYT_CHECK_PAGES=1): it mounts the preview engine full window
// with the registered renderers, so the end-to-end tests show real files through it. Files come
// over as Base64 records, since a test hands the page only what survives serialisation.
import { createFileViewer, createTextPlugin, createImagePlugin, createVideoPlugin, createPdfPlugin, createOfficePlugin } from '../file-viewer';
import { isCheckFile, toFile, type CheckFile } from './checkFile';
import { watchDownloads } from '../desktop/downloads';
import { configureDesktopHost } from '../desktop/host';
import wasmProbeUrl from './probe.wasm?url&no-inline';
import type { FileSource, FileViewerHandle, FileViewerOptions, QueueItem, ViewerPlugin, ViewerTheme } from '../file-viewer';

type CheckSource = FileSource | CheckFile;
type CheckQueueEntry = CheckSource | (Omit<QueueItem, 'file'> & { file: CheckSource });

export interface CheckMountOptions extends Omit<FileViewerOptions, 'container' | 'file' | 'files' | 'plugins'> {
  file?: CheckSource;
  files?: CheckQueueEntry[];
  /** Names of registered renderers, in the order they are tried; every one when absent. */
  plugins?: Array<string | ViewerPlugin>;
}

export interface ViewerEvent {
  type: 'load' | 'error' | 'unsupported';
  name: string;
  message?: string;
}

// Each renderer adds its factory here; the order in which they are tried is fixed below.
const renderers: Record<string, () => ViewerPlugin> = {
  text: createTextPlugin,
  image: createImagePlugin,
  video: createVideoPlugin,
  pdf: () => createPdfPlugin(),
  office: () => createOfficePlugin(),
};
const ORDER = ['image', 'video', 'text', 'pdf', 'office'];

const registered = () => [...ORDER.filter((name) => name in renderers), ...Object.keys(renderers).filter((name) => !ORDER.includes(name))];

const toSource = (source: CheckSource): FileSource => (isCheckFile(source) ? toFile(source) : source);

function toEntry(entry: CheckQueueEntry): FileSource | QueueItem {
  if (isCheckFile(entry)) return toFile(entry);
  if (typeof entry === 'object' && entry !== null && 'file' in entry) return { ...entry, file: toSource(entry.file) };
  return entry;
}

function toPlugin(plugin: string | ViewerPlugin): ViewerPlugin {
  if (typeof plugin !== 'string') return plugin;
  const factory = renderers[plugin];
  if (!factory) throw new Error(`No renderer named ${plugin} on the check page`);
  return factory();
}

const pageTheme: ViewerTheme = new URLSearchParams(location.search).get('theme') === 'dark' ? 'dark' : 'light';
const events: ViewerEvent[] = [];
// What the page told the user, as the application's notices would show it (downloads in the program).
const notices: Array<{ type: 'success' | 'error'; text: string }> = [];
configureDesktopHost({
  notify: {
    success: (text) => void notices.push({ type: 'success', text }),
    error: (text) => void notices.push({ type: 'error', text }),
  },
  saveDir: () => '',
});
watchDownloads();
let viewer: FileViewerHandle | undefined;

const checks = {
  /** Replaces the viewer; the events of the previous one are dropped. */
  mount(options: CheckMountOptions = {}): FileViewerHandle {
    viewer?.destroy();
    viewer = undefined;
    events.length = 0;
    const { file, files, plugins, onLoad, onError, onUnsupported, ...rest } = options;
    viewer = createFileViewer({
      theme: pageTheme,
      ...rest,
      container: '#viewer',
      file: file === undefined ? undefined : toSource(file),
      files: files?.map(toEntry),
      plugins: (plugins ?? registered()).map(toPlugin),
      onLoad(loaded) {
        events.push({ type: 'load', name: loaded.name });
        onLoad?.(loaded);
      },
      onError(error, failed) {
        events.push({ type: 'error', name: failed.name, message: error.message });
        onError?.(error, failed);
      },
      onUnsupported(unsupported) {
        events.push({ type: 'unsupported', name: unsupported.name });
        onUnsupported?.(unsupported);
      },
    });
    return viewer;
  },
  handle: () => viewer,
  events,
  notices,
  plugins: registered(),
  /** An empty WebAssembly module in the build, so a test sees how the page's origin serves wasm. */
  wasmProbeUrl,
};

declare global {
  interface Window {
    __viewerChecks?: typeof checks;
  }
}

document.documentElement.dataset.theme = pageTheme;
window.__viewerChecks = checks;

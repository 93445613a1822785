// The viewer: builds the host, keeps the file queue and runs one render at a time through the
// plug-ins, discarding any render a newer one has overtaken.
import './styles/viewer.css';
import { resolveMessages } from './messages';
import { resolveFileSource } from './source';
import { startTheme } from './theme';
import { createToolbar } from './toolbar';
import type {
  FileSource,
  FileViewerHandle,
  FileViewerOptions,
  PluginInstance,
  PluginRenderContext,
  QueueItem,
  RenderOptions,
  ViewerFile,
  ViewerPlugin,
  ViewerSize,
} from './types';
import { getFileUrl, releaseFileUrl } from './utils';
import { hasHan } from '../desktop/errorText';

export function normalizeZoom(zoom: unknown): number {
  return typeof zoom === 'number' && Number.isFinite(zoom) && zoom > 0 ? zoom : 1;
}

export function buildRenderOptions(options: FileViewerOptions): RenderOptions {
  return {
    ...options,
    fit: options.fit ?? 'contain',
    fallback: options.fallback ?? 'inline',
    zoom: normalizeZoom(options.zoom),
    messages: resolveMessages(options.locale, options.messages),
  };
}

function isQueueItem(entry: FileSource | QueueItem): entry is QueueItem {
  return typeof entry === 'object' && entry !== null && 'file' in entry;
}

function buildQueue(options: FileViewerOptions): QueueItem[] {
  if (options.files && options.files.length > 0) {
    return options.files.map((entry) =>
      isQueueItem(entry) ? { file: entry.file, fileName: entry.fileName, mimeType: entry.mimeType } : { file: entry },
    );
  }
  if (options.file !== undefined && options.file !== null) {
    return [{ file: options.file, fileName: options.fileName, mimeType: options.mimeType }];
  }
  throw new Error('File viewer requires either file or files.');
}

function clampIndex(index: number, length: number): number {
  if (length === 0) return 0;
  const whole = Number.isFinite(index) ? Math.trunc(index) : 0;
  return Math.min(length - 1, Math.max(0, whole));
}

function toError(value: unknown): Error {
  return value instanceof Error ? value : new Error(String(value));
}

function destroyInstance(instance: PluginInstance): void {
  try {
    instance.destroy();
  } catch (error) {
    console.error('Failed to destroy file preview instance:', error);
  }
}

function cssLength(value: number | string): string {
  return typeof value === 'number' ? `${value}px` : value;
}

/** The first plug-in whose `match` takes the file, else a new fallback plug-in. */
export async function selectPlugin(plugins: readonly ViewerPlugin[], file: ViewerFile): Promise<ViewerPlugin> {
  for (const plugin of plugins) {
    if (await plugin.match(file)) return plugin;
  }
  return createFallbackPlugin();
}

export function createFileViewer(options: FileViewerOptions): FileViewerHandle {
  const container =
    typeof options.container === 'string' ? document.querySelector<HTMLElement>(options.container) : options.container;
  if (!container) throw new Error(`File viewer container not found: ${String(options.container)}`);
  // Checked before the container is touched, so a refused call leaves it as it was.
  const queue = buildQueue(options);

  if (options.width !== undefined) container.style.width = cssLength(options.width);
  if (options.height !== undefined) container.style.height = cssLength(options.height);
  container.classList.add('qvw-root');
  if (options.className) container.classList.add(...options.className.split(/\s+/).filter(Boolean));
  const theme = startTheme(container, options.theme ?? 'light');

  const host = document.createElement('div');
  host.className = 'qvw-host';
  const status = document.createElement('div');
  status.className = 'qvw-status';
  status.hidden = true;
  const viewport = document.createElement('div');
  viewport.className = 'qvw-viewport';

  let currentIndex = clampIndex(options.initialIndex ?? 0, queue.length);
  let destroyed = false;
  let generation = 0;
  let current: PluginInstance | undefined;

  const renderOptions = buildRenderOptions(options);
  const toolbar = createToolbar(options.toolbar, viewport, {
    getLength: () => queue.length,
    next: () => goTo(currentIndex + 1),
    previous: () => goTo(currentIndex - 1),
    command: (name) => current?.command?.(name),
  }, renderOptions.messages);
  host.append(...(toolbar ? [toolbar.element] : []), status, viewport);
  container.replaceChildren(host);

  const showStatus = (text: string) => {
    status.textContent = text;
    status.hidden = false;
  };
  const hideStatus = () => {
    status.textContent = '';
    status.hidden = true;
  };
  // A Chinese page never shows a library's or the browser's English: their words go to the console.
  const chinese = (options.locale ?? 'zh-CN').startsWith('zh');
  const statusText = (error: Error): string => {
    if (error.message && (!chinese || hasHan(error.message))) return error.message;
    console.warn('[FileViewer] render failed:', error);
    return renderOptions.messages.failed;
  };

  const measure = (): ViewerSize => {
    const box = viewport.getBoundingClientRect();
    return { width: Math.max(0, Math.round(box.width)), height: Math.max(0, Math.round(box.height)) };
  };
  const resizeStep = () => {
    if (destroyed) return;
    current?.resize?.(measure());
  };

  let stopObserving: () => void;
  if (typeof ResizeObserver === 'function') {
    const observer = new ResizeObserver(() => resizeStep());
    observer.observe(container);
    stopObserving = () => observer.disconnect();
  } else {
    window.addEventListener('resize', resizeStep);
    stopObserving = () => window.removeEventListener('resize', resizeStep);
  }

  const fail = (error: Error, file: ViewerFile) => {
    viewport.replaceChildren();
    showStatus(statusText(error));
    options.onError?.(error, file);
  };

  async function show(): Promise<void> {
    const g = ++generation;
    const item = queue[currentIndex];
    const file = await resolveFileSource(item.file, item.fileName, item.mimeType);
    if (destroyed || generation !== g) return;

    if (current) destroyInstance(current);
    current = undefined;
    viewport.replaceChildren();
    showStatus(renderOptions.messages.loading);
    toolbar?.update(file, currentIndex, queue.length);

    const live = () => !destroyed && generation === g;
    let plugin: ViewerPlugin;
    try {
      plugin = await selectPlugin([...(options.plugins ?? []), createFallbackPlugin()], file);
    } catch (error) {
      // A plug-in whose `match` breaks reads as a failed render rather than an endless loading status.
      if (live()) fail(toError(error), file);
      return;
    }
    if (!live()) return;

    const context: PluginRenderContext = {
      host,
      viewport,
      file,
      size: measure(),
      options: renderOptions,
      toolbar: toolbar?.getContext(),
      // An overtaken render's late status calls would overwrite the newer render's status.
      setLoading: (loading) => {
        if (!live()) return;
        if (loading) showStatus(renderOptions.messages.loading);
        else hideStatus();
      },
      setError: (error) => {
        if (live()) showStatus(typeof error === 'string' ? error : statusText(error));
      },
    };

    let instance: PluginInstance;
    try {
      instance = await plugin.render(context);
    } catch (error) {
      if (live()) fail(toError(error), file);
      return;
    }
    if (!live()) {
      destroyInstance(instance);
      return;
    }
    current = instance;
    hideStatus();
    toolbar?.setCommandSupport((name) => supportsCommand(instance, name));
    try {
      options.onLoad?.(file);
    } catch (error) {
      // The host refused the result: nothing stays on screen and no command stays enabled.
      if (current === instance) {
        current = undefined;
        destroyInstance(instance);
        toolbar?.setCommandSupport(() => false);
        fail(toError(error), file);
      }
      return;
    }
    resizeStep();
  }

  function goTo(index: number): Promise<void> {
    if (destroyed || queue.length === 0) return Promise.resolve();
    currentIndex = clampIndex(index, queue.length);
    return show();
  }

  // The first render has no caller to hear of a failure; show() reports failures itself.
  void goTo(currentIndex);

  return {
    reload(source) {
      if (destroyed) return Promise.resolve();
      if (source !== undefined) {
        const replaced = queue[currentIndex];
        queue[currentIndex] =
          typeof File === 'function' && source instanceof File
            ? { file: source }
            : {
                file: source,
                fileName: replaced.fileName ?? options.fileName,
                mimeType: replaced.mimeType ?? options.mimeType,
              };
      }
      return goTo(currentIndex);
    },
    next: () => goTo(currentIndex + 1),
    previous: () => goTo(currentIndex - 1),
    goTo,
    getCurrentIndex: () => currentIndex,
    resize: resizeStep,
    destroy() {
      if (destroyed) return;
      destroyed = true;
      generation += 1;
      stopObserving();
      if (current) destroyInstance(current);
      current = undefined;
      toolbar?.destroy();
      theme.end();
      container.replaceChildren();
      container.classList.remove('qvw-root');
      if (options.className) container.classList.remove(...options.className.split(/\s+/).filter(Boolean));
    },
  };
}

export function supportsCommand(instance: PluginInstance, name: string): boolean {
  if (typeof instance.command !== 'function') return false;
  return typeof instance.canCommand === 'function' ? Boolean(instance.canCommand(name)) : true;
}

/** "N B", "N.N KB" or "N.NN MB". */
export function formatFileSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(2)} MB`;
}

function metaRows(list: HTMLElement, rows: ReadonlyArray<readonly [string, string]>): void {
  for (const [label, value] of rows) {
    const term = document.createElement('dt');
    term.textContent = label;
    const detail = document.createElement('dd');
    detail.textContent = value;
    list.append(term, detail);
  }
}

function downloadLink(url: string, name: string, text: string): HTMLAnchorElement {
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.textContent = text;
  return link;
}

/** The plug-in that takes every file: a card describing it with a download link. */
export function createFallbackPlugin(): ViewerPlugin {
  return {
    name: 'fallback',
    match: () => true,
    async render(context) {
      const { file, options, viewport } = context;
      options.onUnsupported?.(file);
      if (options.fallback === 'custom' && options.renderFallback) return options.renderFallback(context);

      const url = getFileUrl(file);
      const isRemote = file.url !== undefined;
      const texts = options.messages;
      const card = document.createElement('div');
      card.className = 'qvw-fallback';
      const title = document.createElement('strong');
      title.textContent = options.fallback === 'download' ? texts.downloadTitle : texts.unsupportedTitle;
      const meta = document.createElement('dl');
      meta.className = 'qvw-fallback-meta';
      metaRows(meta, [
        [texts.file, file.name || texts.unnamedFile],
        [texts.format, file.extension ? `.${file.extension}` : texts.unknown],
        [texts.mime, file.mimeType || texts.undeclared],
        [texts.size, file.size === undefined ? texts.unknown : formatFileSize(file.size)],
        [texts.source, isRemote ? texts.remoteUrl : texts.localFile],
      ]);
      const link = downloadLink(url, file.name, texts.downloadFile);
      card.append(title, meta, link);
      viewport.classList.add('qvw-center');
      viewport.append(card);
      if (options.fallback === 'download') link.focus();
      return {
        destroy() {
          viewport.classList.remove('qvw-center');
          releaseFileUrl(url, isRemote);
        },
      };
    },
  };
}

export interface EncryptedNoticeTexts {
  title?: string;
  message?: string;
  action?: string;
}

/** The notice for a file that opens only with its password; the caller places it. */
export function createEncryptedNotice(file: ViewerFile, url: string, texts: EncryptedNoticeTexts = {}): HTMLElement {
  const notice = document.createElement('div');
  notice.className = 'qvw-fallback qvw-encrypted';
  const title = document.createElement('strong');
  title.textContent = texts.title ?? '文件已加密，无法在线预览';
  const message = document.createElement('span');
  message.textContent = texts.message ?? '请下载后在本地输入密码打开，或上传解密后的文件。';
  const meta = document.createElement('dl');
  meta.className = 'qvw-fallback-meta qvw-encrypted-meta';
  metaRows(meta, [
    ['文件', file.name || '未命名文件'],
    ['格式', file.extension ? `.${file.extension}` : file.mimeType || '未知'],
  ]);
  notice.append(title, message, meta, downloadLink(url, file.name, texts.action ?? '下载文件'));
  return notice;
}

const ENCRYPTION_WORDS = /\b(?:password|encrypted|encrypt|protected|decrypt|permission)\b/i;
const ENCRYPTION_TEXTS = /加密|密码|受保护/;

/** Whether an error reports encryption, a password or a missing permission. */
export function isEncryptionError(error: unknown): boolean {
  const name =
    typeof error === 'object' && error !== null && 'name' in error && typeof error.name === 'string' ? error.name : '';
  let message = '';
  if (error instanceof Error) message = error.message;
  else if (typeof error === 'object' && error !== null && 'message' in error && typeof error.message === 'string')
    message = error.message;
  else if (error !== null && error !== undefined) message = String(error);
  const text = `${name} ${message}`;
  return ENCRYPTION_WORDS.test(text) || ENCRYPTION_TEXTS.test(text);
}

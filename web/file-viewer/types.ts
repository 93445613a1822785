// The preview engine's contract: what the core hands a plug-in, what a plug-in gives back, and the
// toolbar context through which plug-ins and host toolbars talk to the viewer.

/** Bytes as a caller may hand them over. */
export type ByteSource = ArrayBuffer | ArrayBufferView;

/** One file as the caller gives it: a File, a Blob, bytes or the text of a URL. */
export type FileSource = File | Blob | ByteSource | string;

export interface QueueItem {
  file: FileSource;
  fileName?: string;
  mimeType?: string;
}

/** The descriptor every plug-in receives. */
export interface ViewerFile {
  source: FileSource;
  name: string;
  /** Lower case, without the dot; empty when the name has none. */
  extension: string;
  mimeType: string;
  /** Only for URL sources. */
  url?: string;
  /** Bytes; absent for URL sources. */
  size?: number;
  /** Absent for URL sources. */
  blob?: Blob;
}

export type ViewerLocale = 'zh-CN' | 'en-US';
export type ViewerTheme = 'light' | 'dark' | 'auto';
export type ViewerFit = 'contain' | 'cover' | 'actual' | 'scale-down';
export type ViewerFallbackMode = 'inline' | 'download' | 'custom';
export type ViewerCommand = 'zoom-in' | 'zoom-out' | 'zoom-reset' | 'rotate-right' | 'rotate-left';

export interface ViewerMessages {
  loading: string;
  /** Shown for a failure whose own text is not in the page's language (a library's or the browser's). */
  failed: string;
  unsupportedTitle: string;
  downloadTitle: string;
  downloadFile: string;
  file: string;
  unnamedFile: string;
  format: string;
  unknown: string;
  mime: string;
  undeclared: string;
  size: string;
  source: string;
  remoteUrl: string;
  localFile: string;
  /** The code view's header: its buttons, their statuses and the facts line's words. */
  codeWrap: string;
  codeCopy: string;
  codeDownload: string;
  codeCopied: string;
  codeCopyFailed: string;
  codeDownloadReady: string;
  codePlainText: string;
  /** Follows the line count: "4 行", "4 lines". */
  codeLines: string;
  /** The toolbar's name and its items: what a button shows, and its title (also its accessible name). */
  toolbar: string;
  toolbarPrevious: string;
  toolbarPreviousTitle: string;
  toolbarNext: string;
  toolbarNextTitle: string;
  toolbarQueueTitle: string;
  toolbarZoomOutTitle: string;
  toolbarZoomInTitle: string;
  toolbarZoomResetTitle: string;
  toolbarRotate: string;
  toolbarRotateTitle: string;
  toolbarDownload: string;
  toolbarDownloadTitle: string;
  toolbarFullscreen: string;
  toolbarFullscreenTitle: string;
  toolbarPrint: string;
  toolbarPrintTitle: string;
  toolbarSearch: string;
  toolbarSearchTitle: string;
  /** The image view's own buttons, shown when the viewer has no toolbar. */
  imageRotate: string;
  imageRotateTitle: string;
  imageReset: string;
  imageResetTitle: string;
  /** The printed copy: the print job's title and the alternative text of a drawn page. */
  printTitle: string;
  printPage: string;
}

export interface ViewerSize {
  width: number;
  height: number;
}

export interface PluginInstance {
  /** Removes everything the instance added and releases its resources. */
  destroy(): void;
  /** Performs a viewer command; true when it handled it. */
  command?(name: string): boolean;
  /** Whether a command is available now; absent means every command is. */
  canCommand?(name: string): boolean;
  resize?(size: ViewerSize): void;
}

export interface PluginRenderContext {
  host: HTMLElement;
  /** Empty when `render` is called. */
  viewport: HTMLElement;
  file: ViewerFile;
  /** The viewport's size in whole pixels at the call. */
  size: ViewerSize;
  options: RenderOptions;
  /** Absent without a toolbar. */
  toolbar?: ToolbarContext;
  setLoading(loading: boolean): void;
  setError(error: string | Error): void;
}

export interface ViewerPlugin {
  name: string;
  match(file: ViewerFile): boolean | Promise<boolean>;
  render(context: PluginRenderContext): Promise<PluginInstance>;
}

export interface ToolbarAction {
  id: string;
  label: string;
  title?: string;
  icon?: string | Element;
  className?: string;
  order?: number;
  onClick?(context: ToolbarContext): void;
  disabled?: boolean | ((context: ToolbarContext) => boolean);
  hidden?: boolean | ((context: ToolbarContext) => boolean);
}

export type ToolbarItemId =
  | 'previous'
  | 'next'
  | 'queue'
  | 'zoom-out'
  | 'zoom-in'
  | 'zoom-reset'
  | 'rotate-right'
  | 'download'
  | 'fullscreen'
  | 'print'
  | 'search';

export interface ToolbarOptions {
  zoom?: boolean;
  rotate?: boolean;
  download?: boolean;
  fullscreen?: boolean;
  print?: boolean;
  search?: boolean;
  icons?: Partial<Record<string, string | Element>>;
  labels?: Partial<Record<string, string>>;
  titles?: Partial<Record<string, string>>;
  /** Item ids and action ids, in the order they appear. */
  order?: string[];
  actions?: ToolbarAction[];
  /** When present, the toolbar shows only what this returns. */
  render?(context: ToolbarContext): Element | null | undefined | void;
}

/** Built afresh each time it is asked for. */
export interface ToolbarContext {
  file?: ViewerFile;
  index: number;
  length: number;
  viewport: HTMLElement;
  canPrevious: boolean;
  canNext: boolean;
  zoom?: number;
  /** The zoom as a whole percentage, such as "125%". */
  zoomLabel?: string;
  previous(): Promise<void>;
  next(): Promise<void>;
  command(name: string): boolean | undefined;
  canCommand(name: string): boolean;
  refreshCommandSupport(): void;
  setZoom(zoom?: number | null): void;
  download(): void;
  fullscreen(): void;
  print(): void;
  search(query: string): number;
  clearSearch(): void;
}

export interface FileViewerOptions {
  container: string | HTMLElement;
  file?: FileSource;
  fileName?: string;
  mimeType?: string;
  files?: Array<FileSource | QueueItem>;
  initialIndex?: number;
  width?: number | string;
  height?: number | string;
  className?: string;
  theme?: ViewerTheme;
  fit?: ViewerFit;
  zoom?: number;
  fallback?: ViewerFallbackMode;
  renderFallback?(context: PluginRenderContext): PluginInstance | Promise<PluginInstance>;
  onUnsupported?(file: ViewerFile): void;
  onLoad?(file: ViewerFile): void;
  onError?(error: Error, file: ViewerFile): void;
  locale?: ViewerLocale | string;
  messages?: Partial<ViewerMessages>;
  toolbar?: boolean | ToolbarOptions;
  plugins?: ViewerPlugin[];
}

/** The options as plug-ins read them: defaults applied and the message table merged. */
export interface RenderOptions extends Omit<FileViewerOptions, 'messages' | 'fit' | 'fallback' | 'zoom'> {
  fit: ViewerFit;
  fallback: ViewerFallbackMode;
  zoom: number;
  messages: ViewerMessages;
}

export interface FileViewerHandle {
  reload(source?: FileSource): Promise<void>;
  next(): Promise<void>;
  previous(): Promise<void>;
  goTo(index: number): Promise<void>;
  getCurrentIndex(): number;
  resize(): void;
  destroy(): void;
}

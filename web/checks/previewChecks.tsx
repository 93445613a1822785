// A page of the test builds only (VYT_CHECK_PAGES=1): it mounts the preview views (the modal, the
// media player, file cards) with files the tests hand over, in the application's stylesheet and
// theme, with the real notices. Files come over as Base64 records, since a test hands the page only
// what survives serialisation.
import '../core/styles/base.css';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { Fragment, type MouseEvent, type ReactNode } from 'react';
import { ToastContainer } from '../core/notices/ToastContainer';
import { subscribeToasts, toast, type Toast } from '../core/notices/toast';
import { useAuthStore } from '../core/session/authStore';
import { useSettingsStore } from '../core/settings/settingsStore';
import { isCheckFile, toFile, type CheckFile } from './checkFile';
import { useThemeStore, type Theme } from '../core/settings/theme';
import { configureDesktopHost } from '../desktop/host';
import bridgeProbeUrl from './bridgeProbe.js?url&no-inline';
import micProbeUrl from './micProbe.js?url&no-inline';
import {
  FileCard,
  FilePreviewModal,
  MediaPreviewModal,
  type FileCardProps,
  type FilePreviewModalProps,
  type MediaPreviewModalProps,
} from '../preview';

export interface CheckEvent {
  type: string;
  [detail: string]: unknown;
}

type Recordable<T> = T | 'record';
type WithFiles<T, K extends keyof T> = Omit<T, K> & { [P in K]?: T[P] | CheckFile };

export type CheckModalProps = Omit<WithFiles<FilePreviewModalProps, 'previewBlob' | 'localFile'>, 'onDownload' | 'onOpenNative' | 'onClose'> & {
  onDownload?: Recordable<FilePreviewModalProps['onDownload']>;
  onOpenNative?: Recordable<FilePreviewModalProps['onOpenNative']>;
};
export type CheckMediaProps = Omit<MediaPreviewModalProps, 'src' | 'onClose'> & { src: string | CheckFile };
export type CheckCardProps = Omit<WithFiles<FileCardProps, 'localFile'>, 'onImageContextMenu' | 'onMediaContextMenu'> & {
  onImageContextMenu?: Recordable<FileCardProps['onImageContextMenu']>;
  onMediaContextMenu?: Recordable<FileCardProps['onMediaContextMenu']>;
};

const asFile = <T,>(value: T | CheckFile): T | File => (isCheckFile(value) ? toFile(value) : value);

const events: CheckEvent[] = [];
const showing: Toast[] = [];
let objectUrls: string[] = [];
// Each mount is a new instance, even of the same file: nothing carries over from the last one.
let mounts = 0;

subscribeToasts((list) => {
  showing.splice(0, showing.length, ...list);
});

// As the application root does: the desktop modules' notices and save folder come from here.
configureDesktopHost({
  notify: { success: (text) => toast.success(text), error: (text) => toast.error(text) },
  saveDir: () => useSettingsStore.getState().saveDir,
});

const root = createRoot(document.getElementById('root')!);

function recorder(type: string): () => Promise<void> {
  return async () => void events.push({ type });
}

// Committed before the call returns, so that a test never reads the view it replaces.
function show(node: ReactNode): void {
  flushSync(() =>
    root.render(
      <>
        <Fragment key={mounts}>{node}</Fragment>
        <ToastContainer />
      </>,
    ),
  );
}

/** A new mount: what was mounted before goes, with its object URLs and events. */
function render(node: ReactNode): void {
  for (const url of objectUrls) URL.revokeObjectURL(url);
  objectUrls = [];
  events.length = 0;
  mounts += 1;
  show(node);
}

/** What a close does: the view goes, its events stay for the test to read. */
function closed(): void {
  events.push({ type: 'close' });
  show(null);
}

function unmount(): void {
  render(null);
}

const checks = {
  /** Mounts the preview modal; the events of what was mounted before are dropped. */
  modal(props: CheckModalProps): void {
    const { previewBlob, localFile, onDownload, onOpenNative, ...rest } = props;
    const modalProps: FilePreviewModalProps = {
      ...rest,
      previewBlob: asFile(previewBlob),
      localFile: localFile === undefined ? undefined : (asFile(localFile) as File),
      onDownload: onDownload === 'record' ? recorder('download') : onDownload,
      onOpenNative: onOpenNative === 'record' ? recorder('open-native') : onOpenNative,
      onClose: closed,
    };
    render(<FilePreviewModal {...modalProps} />);
  },
  /** Mounts the media player; a record as `src` becomes an object URL. */
  media(props: CheckMediaProps): void {
    const { src, ...rest } = props;
    let url = typeof src === 'string' ? src : '';
    if (isCheckFile(src)) url = URL.createObjectURL(toFile(src));
    render(
      <MediaPreviewModal
        {...rest}
        src={url}
        onClose={closed}
      />,
    );
    if (isCheckFile(src)) objectUrls.push(url);
  },
  /** Mounts one file card per entry, inside an agent message bubble unless `bubble` is false. */
  cards(list: CheckCardProps[], options: { bubble?: boolean } = {}): void {
    const cards = list.map((props, i) => {
      const { localFile, onImageContextMenu, onMediaContextMenu, ...rest } = props;
      const cardProps: FileCardProps = {
        ...rest,
        localFile: localFile === undefined ? undefined : (asFile(localFile) as File),
        onImageContextMenu:
          onImageContextMenu === 'record'
            ? (_event: MouseEvent, reference: string) => void events.push({ type: 'image-context-menu', reference })
            : onImageContextMenu,
        onMediaContextMenu:
          onMediaContextMenu === 'record'
            ? (_event: MouseEvent, target) => void events.push({ type: 'media-context-menu', target })
            : onMediaContextMenu,
      };
      return <FileCard key={i} {...cardProps} />;
    });
    render(options.bubble === false ? <div className="preview-check-cards">{cards}</div> : <div className="msg-ai">{cards}</div>);
  },
  unmount,
  /** Puts a session token into the auth store, so that the bearer rule applies to service addresses. */
  signIn(token: string): void {
    useAuthStore.getState().setLogin(token, null, []);
  },
  setTheme(theme: Theme): void {
    useThemeStore.getState().setTheme(theme);
  },
  /** What the recording callbacks and closing reported since the last mount. */
  events,
  /** The texts of the toasts showing now. */
  toasts: (): string[] => showing.map((t) => t.message),
  /** A script of the application's own that a previewed page can load: it tries the shell's bridge. */
  bridgeProbeUrl: new URL(bridgeProbeUrl, location.href).href,
  /** A script of the application's own that asks for the microphone from a previewed page. */
  micProbeUrl: new URL(micProbeUrl, location.href).href,
};

declare global {
  interface Window {
    __previewChecks?: typeof checks;
  }
}

checks.setTheme(new URLSearchParams(location.search).get('theme') === 'light' ? 'light' : 'dark');
render(null);
window.__previewChecks = checks;

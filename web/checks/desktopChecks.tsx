// A page of the test builds only (VYT_CHECK_PAGES=1): it puts the desktop functions within reach
// of the end-to-end tests and records the notices they show, in a browser and in the shell alike.
// It carries the application's stylesheet and the update dialog, so that the dialog looks here as
// it does beside the chat.
import '../core/styles/base.css';
import { useEffect } from 'react';
import { createRoot } from 'react-dom/client';
import { isAutoStartEnabled, setAutoStart } from '../desktop/autostart';
import { useWebviewDragDrop } from '../desktop/dragDrop';
import { exists, readFile, writeFile } from '../desktop/fs';
import { configureDesktopHost } from '../desktop/host';
import { autoSaveBase64, autoSaveBlob, saveBase64, saveBlob, writeBlobToPath } from '../desktop/save/save';
import { normalizeTarget, pickSaveDirectory, resolveSaveDir, targetLabel, uniqueFileName } from '../desktop/save/saveLocation';
import { fetchAsFile, fileNameFromUrl, openUrl, systemShare, writeShareTempFile } from '../desktop/share';
import { isDesktopShell } from '../desktop/shell';
import { UpdateDialog } from '../desktop/UpdateDialog';
import { dismissUpdateDialog, latestUpdate, showUpdateDialog, silentCheckForUpdate } from '../desktop/updater';
import { applyThemeMode } from '../core/settings/theme';

interface CheckNotice {
  type: 'success' | 'error';
  text: string;
}

let saveDir = '';
const notices: CheckNotice[] = [];
const drops: string[][] = [];

const checks = {
  isDesktopShell,
  normalizeTarget, targetLabel, resolveSaveDir, pickSaveDirectory, uniqueFileName,
  writeBlobToPath, saveBlob, saveBase64, autoSaveBlob, autoSaveBase64,
  openUrl, systemShare, writeShareTempFile, fetchAsFile, fileNameFromUrl,
  readFile, writeFile, exists,
  isAutoStartEnabled, setAutoStart,
  silentCheckForUpdate, showUpdateDialog, dismissUpdateDialog, latestUpdate,
  /** The theme as the settings put it into effect. */
  applyThemeMode,
  /** The save folder the host hands out, as the settings would. */
  setSaveDir(dir: string) {
    saveDir = dir;
  },
  /** Paths of each drop the drag-and-drop hook delivered. */
  drops,
};

declare global {
  interface Window {
    __desktopChecks?: typeof checks;
    __desktopNotices?: CheckNotice[];
  }
}

configureDesktopHost({
  notify: {
    success: (text) => void notices.push({ type: 'success', text }),
    error: (text) => void notices.push({ type: 'error', text }),
  },
  saveDir: () => saveDir,
});

function DropZone() {
  const { isDragging } = useWebviewDragDrop((paths) => drops.push(paths));
  return <div id="drop-zone" data-dragging={String(isDragging)} />;
}

// The tests start once the functions are there; they are put there when the page has been drawn,
// so that its drop zone is there too (a busy machine draws well after this script has run).
function Ready() {
  useEffect(() => {
    window.__desktopChecks = checks;
    window.__desktopNotices = notices;
  }, []);
  return null;
}

createRoot(document.getElementById('root')!).render(
  <>
    <DropZone />
    <UpdateDialog />
    <Ready />
  </>,
);

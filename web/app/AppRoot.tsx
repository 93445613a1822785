import { StrictMode } from 'react';
import { BrowserRouter } from 'react-router';
import { toast } from '../core/notices/toast';
import { useSettingsStore } from '../core/settings/settingsStore';
import { watchDownloads } from '../desktop/downloads';
import { configureDesktopHost } from '../desktop/host';
import { watchOpenFailures } from '../desktop/openFailures';
import { App } from './App';
import { AppErrorBoundary } from './AppErrorBoundary';

// The desktop modules import nothing of ours: their notices and the save folder come from here.
configureDesktopHost({
  notify: { success: (text) => toast.success(text), error: (text) => toast.error(text) },
  saveDir: () => useSettingsStore.getState().saveDir,
});
// What the shell does on the page's behalf (downloads, links it opens) is told here too.
watchDownloads();
watchOpenFailures();

/** What the page mounts: the application under its error screen and the browser's router. */
export function AppRoot({ signInFirst = false }: { signInFirst?: boolean }) {
  return (
    <StrictMode>
      <AppErrorBoundary>
        <BrowserRouter>
          <App signInFirst={signInFirst} />
        </BrowserRouter>
      </AppErrorBoundary>
    </StrictMode>
  );
}

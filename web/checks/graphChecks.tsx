// A page of the test builds only (VYT_CHECK_PAGES=1): the knowledge graph view of the knowledge
// base, alone in a box the size of the panel's tab, against the real session store and service, so
// the end-to-end tests and the graph bench can sign in, switch workspaces and themes, and mount it.
import '../core/styles/base.css';
import { Suspense, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { useAuthStore } from '../core/session/authStore';
import type { User, Workspace } from '../core/session/types';
import { applyThemeMode } from '../core/settings/theme';
import { KnowledgeGraphView } from '../knowledge';

let setShown: (shown: boolean) => void = () => {};

function Host() {
  const [shown, set] = useState(false);
  setShown = set;
  return (
    <div style={{ display: 'flex', width: '100vw', height: '100vh' }}>
      {shown && (
        <Suspense fallback={null}>
          <KnowledgeGraphView />
        </Suspense>
      )}
    </div>
  );
}

const checks = {
  signIn(token: string, user: User, workspaces: Workspace[], workspaceId: string) {
    useAuthStore.getState().setLogin(token, user, workspaces);
    useAuthStore.getState().selectWorkspace(workspaceId);
  },
  selectWorkspace(id: string) {
    useAuthStore.getState().selectWorkspace(id);
  },
  theme(mode: 'light' | 'dark') {
    applyThemeMode(mode);
  },
  /** Shows the view (a fresh one each time it was hidden), or takes it away. */
  show(shown = true) {
    setShown(shown);
  },
};

declare global {
  interface Window {
    __graphChecks?: typeof checks;
  }
}

window.__graphChecks = checks;
createRoot(document.getElementById('root')!).render(<Host />);

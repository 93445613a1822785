// A page of the test builds only (VYT_CHECK_PAGES=1): it shows the usage dashboard as the settings
// page's usage tab does, fresh at every mount, so the end-to-end tests and the benches can open and
// leave it as a user would.
import '../core/styles/base.css';
import './styles/usage.css';
import { Suspense, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { useAuthStore } from '../core/session/authStore';
import type { User } from '../core/session/types';
import { applyThemeMode } from '../core/settings/theme';
import { UsageDashboard } from '../settings';

let setShown: (shown: boolean) => void = () => {};

function Host() {
  const [shown, set] = useState(false);
  setShown = set;
  return <div className="check-usage">{shown && <Suspense fallback={null}><UsageDashboard /></Suspense>}</div>;
}

const checks = {
  signIn(token: string, user: User, workspaceId: string | null = null) {
    useAuthStore.getState().setLogin(token, user, []);
    if (workspaceId) useAuthStore.getState().selectWorkspace(workspaceId);
  },
  theme(mode: 'light' | 'dark') {
    applyThemeMode(mode);
  },
  show() {
    setShown(true);
  },
  hide() {
    setShown(false);
  },
};

declare global {
  interface Window {
    __usageChecks?: typeof checks;
  }
}

window.__usageChecks = checks;
createRoot(document.getElementById('root')!).render(<Host />);

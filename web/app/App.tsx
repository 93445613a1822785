import { lazy, Suspense, useEffect, useState, type ReactNode } from 'react';
import { Route, Routes } from 'react-router';
import { LoginPage } from '../core/auth/LoginPage';
import { hasRestored, onRestored, useAuthStore } from '../core/session/authStore';
import { reportPresence } from '../core/session/presence';
import { readStoredAuth } from '../core/session/readStoredAuth';
// core/settings is the core's own preferences store, not the settings screen the rule means.
import { useSettingsStore } from '../core/settings/settingsStore';
import { applyFontSize, applyThemeMode } from '../core/settings/theme';
import { onMenuInstallUpdate, syncMenuLoginState } from '../desktop/menu';
import { installUpdateSimple, startUpdateChecker } from '../desktop/updater';
import { FallbackRedirect, RequireAuth } from './guards';
import { installPageRules } from './pageRules';
import './styles/root.css';

// The sign-in form is the first screen: it comes with the entry. Every later screen is a chunk of
// its own, fetched when it is first shown, so that none of their code delays the sign-in form.
const WorkspacePage = lazy(() => import('../core/auth/WorkspacePage').then((m) => ({ default: m.WorkspacePage })));
// The chat layer builds on the core, not the other way round.
const ChatPage = lazy(() => import('../chat/ChatPage').then((m) => ({ default: m.ChatPage })));
const UpdateDialog = lazy(() => import('../desktop/UpdateDialog').then((m) => ({ default: m.UpdateDialog })));

/** While a screen's chunk loads: the same blank as before the restore, in the theme's background. */
function Screen({ children }: { children: ReactNode }) {
  return <Suspense fallback={<div className="app-loading" />}>{children}</Suspense>;
}

/**
 * Signs in from the stored record when the store's own restore took nothing
 * over (for example a record of another version). The record passes the same
 * check as the store's restore. Never throws.
 */
async function recoverSession(): Promise<void> {
  const auth = useAuthStore.getState();
  if (auth.token) return;
  try {
    const stored = await readStoredAuth();
    if (!stored?.token || useAuthStore.getState().token) return;
    console.log('[auth] manual recovery from storage');
    // A record without an account still signs in; the screens show placeholders.
    auth.setLogin(stored.token, stored.user, stored.workspaces);
    if (stored.currentWorkspaceId) auth.selectWorkspace(stored.currentWorkspaceId);
  } catch (err) {
    console.error('[auth] recovery from storage failed:', err);
  }
}

/**
 * `signInFirst`: the page starts on the sign-in form index.html carries, no session being stored;
 * the sign-in route needs no guard, so it shows at once and adopts that markup.
 */
export function App({ signInFirst = false }: { signInFirst?: boolean }) {
  // No guard may decide on the empty session that exists before the restore.
  const [ready, setReady] = useState(() => signInFirst || hasRestored());
  const token = useAuthStore((s) => s.token);

  useEffect(() => {
    if (token) void reportPresence();
  }, [token]);

  // Both do nothing in a browser; a second start (strict mode mounts twice) starts nothing more.
  useEffect(() => {
    startUpdateChecker();
    return onMenuInstallUpdate(() => {
      installUpdateSimple().catch((err: unknown) => console.error('[menu] install update failed:', err));
    });
  }, []);

  useEffect(() => {
    const { themeMode, fontSize } = useSettingsStore.getState();
    applyThemeMode(themeMode);
    applyFontSize(fontSize);

    const removePageRules = installPageRules(document);

    let live = true;
    const recover = () => {
      void recoverSession().then(() => {
        if (!live) return;
        void syncMenuLoginState(!!useAuthStore.getState().token);
        setReady(true);
      });
    };
    let stopWaiting = () => {};
    if (hasRestored()) recover();
    else stopWaiting = onRestored(recover);

    return () => {
      live = false;
      removePageRules();
      stopWaiting();
    };
  }, []);

  if (!ready) return <div className="app-loading" />;

  return (
    <div className="app-frame">
      <Routes>
        <Route path="/login" element={<LoginPage />} />
        <Route path="/register" element={<LoginPage initialFlipped />} />
        <Route
          path="/workspace"
          element={
            <Screen>
              <WorkspacePage />
            </Screen>
          }
        />
        <Route
          path="/chat"
          element={
            <RequireAuth>
              <Screen>
                <ChatPage />
              </Screen>
              {/* Apart, so that the dialog's chunk never holds the chat page back. */}
              <Suspense fallback={null}>
                <UpdateDialog />
              </Suspense>
            </RequireAuth>
          }
        />
        <Route path="*" element={<FallbackRedirect />} />
      </Routes>
    </div>
  );
}

import { StrictMode } from 'react';
import { BrowserRouter } from 'react-router';
import { App } from './App';
import { AppErrorBoundary } from './AppErrorBoundary';

/** What the page mounts: the application under its error screen and the browser's router. */
export function AppRoot() {
  return (
    <StrictMode>
      <AppErrorBoundary>
        <BrowserRouter>
          <App />
        </BrowserRouter>
      </AppErrorBoundary>
    </StrictMode>
  );
}

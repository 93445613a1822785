import './core/styles/base.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { BrowserRouter } from 'react-router';
// Importing the root creates the global stores: settings restore at once,
// the session starts its asynchronous restore, the UI store starts empty.
import { App } from './app/App';
import { AppErrorBoundary } from './app/AppErrorBoundary';
import { mountConfirmRoot, mountToastRoot } from './core/notices/mountRoots';

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <AppErrorBoundary>
      <BrowserRouter>
        <App />
      </BrowserRouter>
    </AppErrorBoundary>
  </StrictMode>,
);

mountToastRoot();
mountConfirmRoot();

import './core/styles/base.css';
import { createRoot } from 'react-dom/client';
// Importing the root creates the global stores: settings restore at once,
// the session starts its asynchronous restore, the UI store starts empty.
import { AppRoot } from './app/AppRoot';
import { mountConfirmRoot, mountToastRoot } from './core/notices/mountRoots';

createRoot(document.getElementById('root')!).render(<AppRoot />);

mountToastRoot();
mountConfirmRoot();

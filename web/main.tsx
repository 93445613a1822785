import './core/styles/base.css';
// Importing the root creates the global stores: settings restore at once,
// the session starts its asynchronous restore, the UI store starts empty.
import { mountApp } from './app/start/mountApp';
import { mountConfirmRoot, mountToastRoot } from './core/notices/mountRoots';

mountApp(document.getElementById('root')!);

mountToastRoot();
mountConfirmRoot();

// What the page imports as `react-dom/client`: Preact's, after the page's React (./react) has set
// up the layer, so that a root rendered before any other import of React gets it too.
import './react';

export * from 'preact/compat/client';
export { default } from 'preact/compat/client';

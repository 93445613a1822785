// Usage and connectors: the usage view, which the member center reuses, and the connectors panel,
// each its own chunk, fetched the first time it shows.
import { lazy } from 'react';

export const UsageDashboard = lazy(() => import('./usage/UsageDashboard').then((m) => ({ default: m.UsageDashboard })));
export type { ConnectorsPanelProps } from './connectors/ConnectorsPanel';
export const ConnectorsPanel = lazy(() => import('./connectors/ConnectorsPanel').then((m) => ({ default: m.ConnectorsPanel })));

// The settings screen's entry. The page is its own chunk, fetched when the chat page first opens
// it; the member center takes the account rules and the account form from here.
import { lazy } from 'react';

export type { SettingsModalProps } from './SettingsModal';
export type { AccountSettingsFormProps } from './account/AccountSettingsForm';
export { AVATAR_MAX_BYTES, EMAIL_PATTERN, PHONE_PATTERN, checkAvatar, checkPasswordChange, checkProfile, validateNewPassword } from './account/accountRules';
export type { ProfileDraft } from './account/accountRules';

export const SettingsModal = lazy(() => import('./SettingsModal').then((m) => ({ default: m.SettingsModal })));
export const AccountSettingsForm = lazy(() => import('./account/AccountSettingsForm').then((m) => ({ default: m.AccountSettingsForm })));

// Usage and connectors: the usage view, which the member center reuses, and the connectors panel,
// each its own chunk, fetched the first time it shows.
export const UsageDashboard = lazy(() => import('./usage/UsageDashboard').then((m) => ({ default: m.UsageDashboard })));
export type { ConnectorsPanelProps } from './connectors/ConnectorsPanel';
export const ConnectorsPanel = lazy(() => import('./connectors/ConnectorsPanel').then((m) => ({ default: m.ConnectorsPanel })));

// The settings page: a full-window layer over the chat page with five tabs. The chat page mounts
// it once and keeps it, so the current tab, the forms and the found update survive closing.
import { lazy, Suspense, useEffect, useRef, useState, type ReactNode } from 'react';
import { FrameContent, FrameTabs, FullWindowFrame } from '../core/frame/FullWindowFrame';
import { AboutTab, UpdateResultDialog } from './about/AboutTab';
import { useAboutState } from './about/useAboutState';
import { AccountTab } from './account/AccountFields';
import { useAccountForm } from './account/useAccountForm';
import { GeneralTab } from './GeneralTab';
import { FolderLineIcon } from '../core/ui/icons';
import { ChartIcon, InfoIcon, MonitorIcon, UserIcon } from './icons';
import { SETTINGS_TABS, type SettingsTabKey } from './tabs';
import { useWorkspaceTab } from './workspace/useWorkspaceTab';
import { WorkspaceTab } from './workspace/WorkspaceTab';
import './settings.css';

// The charts' code comes with the first visit of 用量统计.
const UsageDashboard = lazy(() => import('./usage/UsageDashboard').then((m) => ({ default: m.UsageDashboard })));

export interface SettingsModalProps {
  isOpen: boolean;
  onClose: () => void;
  isFullscreen: boolean;
  /** Tab to show when the page opens; a value that names no tab marks none. */
  initialTab: string | null;
}

const TAB_ICONS: Record<SettingsTabKey, ReactNode> = {
  general: <MonitorIcon size={15} />,
  account: <UserIcon size={15} />,
  workspace: <FolderLineIcon size={15} />,
  usage: <ChartIcon size={15} />,
  about: <InfoIcon size={15} />,
};

const TABS = SETTINGS_TABS.map((t) => ({ ...t, icon: TAB_ICONS[t.key] }));

export function SettingsModal({ isOpen, onClose, isFullscreen, initialTab }: SettingsModalProps) {
  const [tab, setTab] = useState<string>('general');
  const account = useAccountForm();
  const workspace = useWorkspaceTab();
  const about = useAboutState();

  useEffect(() => {
    if (isOpen && initialTab !== null) setTab(initialTab);
  }, [isOpen, initialTab]);

  // The draft follows the signed-in user each time the tab is shown and each time the page opens
  // or closes on it.
  const { refill } = account;
  useEffect(() => {
    if (tab === 'account') refill();
  }, [tab, isOpen, refill]);

  const { reloadLinks } = about;
  useEffect(() => {
    if (isOpen && tab === 'about') reloadLinks();
  }, [tab, isOpen, reloadLinks]);

  // Only on becoming current: reopening the page on this tab does not refresh.
  const openRef = useRef(isOpen);
  openRef.current = isOpen;
  const { refresh: refreshWorkspaces } = workspace;
  useEffect(() => {
    if (openRef.current && tab === 'workspace') void refreshWorkspaces();
  }, [tab, refreshWorkspaces]);

  if (!isOpen) return null;
  // A fresh dashboard mounts, and loads, each time the tab shows.
  const usageTab = (
    <Suspense fallback={null}>
      <UsageDashboard />
    </Suspense>
  );
  return (
    <>
      <FullWindowFrame title="设置" onClose={onClose} isFullscreen={isFullscreen} className="settings-frame">
        <FrameTabs tabs={TABS} current={tab as SettingsTabKey} onSelect={setTab} width={180} />
        <FrameContent>
          {tab === 'general' && <GeneralTab />}
          {tab === 'account' && <AccountTab form={account} />}
          {tab === 'workspace' && <WorkspaceTab state={workspace} />}
          {tab === 'usage' && usageTab}
          {tab === 'about' && <AboutTab state={about} />}
        </FrameContent>
      </FullWindowFrame>
      <UpdateResultDialog notice={about.notice} onClose={about.closeNotice} />
    </>
  );
}

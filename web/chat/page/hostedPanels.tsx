// The full-window panels the chat page hosts. Each one's code is fetched the first time it opens
// and the panel then stays mounted, so closing and reopening keeps its state (tab, folder, forms).
import { Suspense, useCallback, useRef, useState, type ReactNode } from 'react';
import { useEscapeLayer } from '../../core/ui/escapeLayers';
import { MemberCenter } from '../../billing';
import { useUIStore } from '../../core/ui/uiStore';
import { ArtifactsPanel, KnowledgePanel } from '../../knowledge';
import { NotificationCenter, ScheduledTasksPanel, SkillsPanel } from '../../productivity';
import { ConnectorsPanel, SettingsModal } from '../../settings';

/** True from the first time `open` is true on. */
function useOpenedOnce(open: boolean): boolean {
  const [opened, setOpened] = useState(open);
  if (open && !opened) setOpened(true);
  return opened || open;
}

function Hosted({ open, children }: { open: boolean; children: ReactNode }) {
  const opened = useOpenedOnce(open);
  if (!opened) return null;
  return <Suspense fallback={null}>{children}</Suspense>;
}

export interface PanelState {
  knowledge: { open: boolean; folderId: string | null };
  worksOpen: boolean;
  settings: { open: boolean; initialTab: string | null };
  scheduledOpen: boolean;
  notificationsOpen: boolean;
}

export interface Panels {
  state: PanelState;
  openKnowledge(folderId?: string | null): void;
  closeKnowledge(): void;
  openWorks(): void;
  closeWorks(): void;
  /** Opens the settings page, on `tab` when one is asked for (else on the tab it showed last). */
  openSettings(tab?: string | null): void;
  closeSettings(): void;
  openScheduled(): void;
  closeScheduled(): void;
  openNotifications(): void;
  closeNotifications(): void;
  /** A panel covers the chat: the page takes no system drops meanwhile. */
  anyOpen: boolean;
}

export function usePanels(): Panels {
  const [knowledge, setKnowledge] = useState<PanelState['knowledge']>({ open: false, folderId: null });
  const [worksOpen, setWorksOpen] = useState(false);
  const [settings, setSettings] = useState<PanelState['settings']>({ open: false, initialTab: null });
  const [scheduledOpen, setScheduledOpen] = useState(false);
  const [notificationsOpen, setNotificationsOpen] = useState(false);
  const openKnowledge = useCallback((folderId: string | null = null) => setKnowledge({ open: true, folderId }), []);
  // Closing also forgets the folder asked for, so a later plain opening starts where the user left.
  const closeKnowledge = useCallback(() => setKnowledge({ open: false, folderId: null }), []);
  const openWorks = useCallback(() => setWorksOpen(true), []);
  const closeWorks = useCallback(() => setWorksOpen(false), []);
  const openSettings = useCallback((tab: string | null = null) => setSettings({ open: true, initialTab: tab }), []);
  const closeSettings = useCallback(() => setSettings({ open: false, initialTab: null }), []);
  const openScheduled = useCallback(() => setScheduledOpen(true), []);
  const closeScheduled = useCallback(() => setScheduledOpen(false), []);
  const openNotifications = useCallback(() => setNotificationsOpen(true), []);
  const closeNotifications = useCallback(() => setNotificationsOpen(false), []);
  const memberCenterOpen = useUIStore((s) => s.memberCenterOpen);
  const connectorOpen = useUIStore((s) => s.connectorOpen);
  const skillsOpen = useUIStore((s) => s.skillsOpen);
  return {
    state: { knowledge, worksOpen, settings, scheduledOpen, notificationsOpen },
    openKnowledge,
    closeKnowledge,
    openWorks,
    closeWorks,
    openSettings,
    closeSettings,
    openScheduled,
    closeScheduled,
    openNotifications,
    closeNotifications,
    anyOpen:
      knowledge.open ||
      worksOpen ||
      settings.open ||
      scheduledOpen ||
      notificationsOpen ||
      memberCenterOpen ||
      connectorOpen ||
      skillsOpen,
  };
}

/** A panel with a dialog of its own rather than the shared frame: Escape closes it all the same. */
function EscapeClosed({ open, onClose, children }: { open: boolean; onClose: () => void; children: ReactNode }) {
  const host = useRef<HTMLDivElement>(null);
  useEscapeLayer(() => host.current?.querySelector('[aria-modal="true"]') ?? null, onClose, open);
  return (
    <div ref={host} className="chat-hosted-layer">
      {children}
    </div>
  );
}

const closeMemberCenter = () => useUIStore.getState().setMemberCenterOpen(false);
const closeSkills = () => useUIStore.getState().setSkillsOpen(false);

export interface HostedPanelsProps {
  panels: Panels;
  isFullscreen: boolean;
  /** A panel hands a prompt to the chat input: "tasks" or "skills" says whose. */
  onCompose: (text: string, from: 'tasks' | 'skills') => void;
}

export function HostedPanels({ panels, isFullscreen, onCompose }: HostedPanelsProps) {
  const { knowledge, worksOpen, settings, scheduledOpen, notificationsOpen } = panels.state;
  const memberCenterOpen = useUIStore((s) => s.memberCenterOpen);
  const connectorOpen = useUIStore((s) => s.connectorOpen);
  const skillsOpen = useUIStore((s) => s.skillsOpen);
  return (
    <>
      <Hosted open={knowledge.open}>
        <KnowledgePanel
          isOpen={knowledge.open}
          onClose={panels.closeKnowledge}
          isFullscreen={isFullscreen}
          initialFolderId={knowledge.folderId}
        />
      </Hosted>
      <Hosted open={worksOpen}>
        <ArtifactsPanel isOpen={worksOpen} onClose={panels.closeWorks} isFullscreen={isFullscreen} />
      </Hosted>
      <Hosted open={scheduledOpen}>
        <EscapeClosed open={scheduledOpen} onClose={panels.closeScheduled}>
          <ScheduledTasksPanel open={scheduledOpen} onClose={panels.closeScheduled} onCompose={(text) => onCompose(text, 'tasks')} />
        </EscapeClosed>
      </Hosted>
      <Hosted open={skillsOpen}>
        <SkillsPanel open={skillsOpen} onClose={closeSkills} isFullscreen={isFullscreen} onCompose={(text) => onCompose(text, 'skills')} />
      </Hosted>
      <Hosted open={notificationsOpen}>
        <NotificationCenter isOpen={notificationsOpen} onClose={panels.closeNotifications} isFullscreen={isFullscreen} />
      </Hosted>
      <Hosted open={settings.open}>
        <SettingsModal isOpen={settings.open} onClose={panels.closeSettings} isFullscreen={isFullscreen} initialTab={settings.initialTab} />
      </Hosted>
      <Hosted open={connectorOpen}>
        <ConnectorsPanel isFullscreen={isFullscreen} />
      </Hosted>
      <Hosted open={memberCenterOpen}>
        <MemberCenter isOpen={memberCenterOpen} onClose={closeMemberCenter} />
      </Hosted>
    </>
  );
}

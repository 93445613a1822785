// The sidebar's footer: who is signed in and at which tier, the account menu, the unread count and
// the update button.
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { fetchMe } from '../../core/api/account';
import { resolveFileUrl } from '../../core/api/serviceAddress';
import { confirmDialog } from '../../core/notices/confirm';
import { useAuthStore } from '../../core/session/authStore';
import { useUIStore } from '../../core/ui/uiStore';
import { FEATURE_DOT_KEYS, isFeatureDotUnseen, markFeatureDotSeen } from './featureDots';
import { BellIcon, BookIcon, ChevronRightIcon, CrownIcon, GearIcon, LogoutIcon, WorksIcon } from './icons';
import { fetchUnreadNotificationCount } from './notificationsApi';
import { UpdateAvailableButton } from './UpdateAvailableButton';

export const UNREAD_POLL_MS = 30_000;
const CREDITS_USED_UP = 452;

const creditsFormat = new Intl.NumberFormat('zh-CN', { maximumFractionDigits: 1, useGrouping: true });

/** The balance to the nearest tenth, with digit grouping: 12345.67 → 12,345.7, 3 → 3. */
export function formatCredits(credits: number): string {
  return creditsFormat.format(credits);
}

function TierBadge({ level }: { level: unknown }) {
  if (level === undefined || level === null || level === 'free') return <span className="tier-badge" data-tier="free">Free</span>;
  if (level === 'plus') return <span className="tier-badge" data-tier="plus">Plus</span>;
  if (level === 'pro') return <span className="tier-badge" data-tier="pro">PRO</span>;
  return null;
}

interface MenuRowProps {
  icon?: ReactNode;
  children: ReactNode;
  onClick: () => void;
  className?: string;
  title?: string;
}

function MenuRow({ icon, children, onClick, className, title }: MenuRowProps) {
  return (
    <button type="button" role="menuitem" title={title} className={className ? `account-menu-item ${className}` : 'account-menu-item'} onClick={onClick}>
      {icon}
      {children}
    </button>
  );
}

export interface AccountFooterProps {
  /** The 连接器 entry still shows its dot: one reason for the avatar's dot. */
  connectorDot: boolean;
  onOpenSettings: () => void;
  onOpenKnowledge: () => void;
  onOpenWorks: () => void;
  onOpenNotifications?: () => void;
  /** The notification center is open; the count is read again when it closes. */
  notificationsOpen?: boolean;
}

export function AccountFooter({ connectorDot, onOpenSettings, onOpenKnowledge, onOpenWorks, onOpenNotifications, notificationsOpen = false }: AccountFooterProps) {
  const navigate = useNavigate();
  const user = useAuthStore((s) => s.user);
  const [menuOpen, setMenuOpen] = useState(false);
  const [worksDot, setWorksDot] = useState(() => isFeatureDotUnseen(FEATURE_DOT_KEYS.works));
  const [credits, setCredits] = useState<number | null>(null);
  const [unread, setUnread] = useState(0);

  // Credits once at mount; the menu reads them again each time it opens.
  useEffect(() => {
    let live = true;
    fetchMe().then(
      (me) => {
        if (live) setCredits(typeof me.credits === 'number' ? me.credits : null);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  const refreshUnread = useRef<() => void>(() => {});
  const wasOpen = useRef(notificationsOpen);
  useEffect(() => {
    if (wasOpen.current && !notificationsOpen) refreshUnread.current();
    wasOpen.current = notificationsOpen;
  }, [notificationsOpen]);

  useEffect(() => {
    let live = true;
    const refresh = () => {
      fetchUnreadNotificationCount().then(
        (count) => {
          if (live) setUnread(count);
        },
        () => {},
      );
    };
    refresh();
    refreshUnread.current = refresh;
    const timer = setInterval(refresh, UNREAD_POLL_MS);
    const onVisible = () => {
      if (document.visibilityState === 'visible') refresh();
    };
    window.addEventListener('focus', refresh);
    document.addEventListener('visibilitychange', onVisible);
    return () => {
      live = false;
      clearInterval(timer);
      window.removeEventListener('focus', refresh);
      document.removeEventListener('visibilitychange', onVisible);
    };
  }, []);

  // Escape closes the menu, and is the menu's: it stops no reply. From the frame the menu is first
  // drawn in: a plain effect may run a frame after the paint.
  useLayoutEffect(() => {
    if (!menuOpen) return undefined;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      setMenuOpen(false);
    };
    document.addEventListener('keydown', onKeyDown);
    return () => document.removeEventListener('keydown', onKeyDown);
  }, [menuOpen]);

  const toggleMenu = () => {
    const opening = !menuOpen;
    setMenuOpen(opening);
    if (!opening) return;
    fetchMe().then(
      (me) => {
        setCredits(typeof me.credits === 'number' ? me.credits : null);
        if (me.creditsMilli === undefined || me.creditsMilli > 0) useUIStore.getState().dismissBroadcast(CREDITS_USED_UP);
      },
      () => {},
    );
  };

  const choose = (action: () => void) => () => {
    setMenuOpen(false);
    action();
  };

  const signOut = async () => {
    if (!(await confirmDialog('确定要退出登录吗？'))) return;
    useAuthStore.getState().logout();
    navigate('/login');
  };

  const name = user?.name || '未登录';
  const avatar = resolveFileUrl(user?.avatar);
  const glow = user?.level === 'pro' && !(credits !== null && credits <= 0);
  const avatarDot = connectorDot || worksDot || unread > 0;
  const openMemberCenter = () => useUIStore.getState().setMemberCenterOpen(true);

  return (
    <div className="sidebar-footer">
      <button type="button" className="account-btn" aria-haspopup="menu" aria-expanded={menuOpen} onClick={toggleMenu}>
        <span className={glow ? 'account-avatar glow' : 'account-avatar'}>
          {avatar ? (
            <img className="account-avatar-img" src={avatar} alt="" />
          ) : (
            <span className="account-avatar-letter">{user?.name ? Array.from(user.name)[0] : '?'}</span>
          )}
          {avatarDot && <span className="avatar-red-dot" />}
        </span>
        <span className="account-name">{name}</span>
        <TierBadge level={user?.level} />
        <ChevronRightIcon />
      </button>
      <UpdateAvailableButton />
      {menuOpen && (
        <>
          <div className="account-menu-layer" onClick={() => setMenuOpen(false)} />
          <div className="account-menu" role="menu">
            <MenuRow className="account-menu-head" title="进入会员中心" onClick={choose(openMemberCenter)}>
              <span className="account-menu-head-inner">
                <span className="account-name">{name}</span>
                <TierBadge level={user?.level} />
                <ChevronRightIcon />
              </span>
            </MenuRow>
            {credits !== null && (
              <div className="account-credits">
                积分余额：<span className={credits <= 0 ? 'account-credits-value empty' : 'account-credits-value'}>{formatCredits(credits)}</span>
              </div>
            )}
            <div className="account-menu-divider" />
            <MenuRow icon={<BellIcon />} onClick={choose(() => onOpenNotifications?.())}>
              <span className="account-menu-label">通知</span>
              {unread > 0 && <span className="account-unread-pill">{unread > 99 ? '99+' : unread}</span>}
            </MenuRow>
            <MenuRow icon={<BookIcon />} onClick={choose(onOpenKnowledge)}>
              <span className="account-menu-label">知识库</span>
            </MenuRow>
            <MenuRow
              icon={<WorksIcon />}
              onClick={choose(() => {
                markFeatureDotSeen(FEATURE_DOT_KEYS.works);
                setWorksDot(false);
                onOpenWorks();
              })}
            >
              <span className="account-menu-label">我的作品</span>
              {worksDot && <span className="feature-red-dot" aria-label="新功能" />}
            </MenuRow>
            <MenuRow icon={<CrownIcon />} onClick={choose(openMemberCenter)}>
              <span className="account-menu-label">会员中心 / 充值</span>
            </MenuRow>
            <MenuRow icon={<GearIcon />} onClick={choose(onOpenSettings)}>
              <span className="account-menu-label">设置</span>
            </MenuRow>
            <MenuRow icon={<LogoutIcon />} className="danger" onClick={choose(() => void signOut())}>
              <span className="account-menu-label">退出</span>
            </MenuRow>
          </div>
        </>
      )}
    </div>
  );
}

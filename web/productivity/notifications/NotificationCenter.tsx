// The notification center: notices by category with unread markers, older pages as the user
// scrolls, one notice in a detail view, and marking read. It stays mounted between openings, so
// the tab and the loaded list survive a closing.
import { messageOf } from '../../core/api/apiError';
import { memo, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { clipped, shownName } from '../../core/display';
import { FrameContent, FrameTabs, FullWindowFrame } from '../../core/frame/FullWindowFrame';
import {
  fetchNotifications,
  inTab,
  markNotificationsRead,
  notificationCategory,
  NOTIFICATION_TABS,
  type NotificationTabKey,
  type UserNotification,
} from './notificationsApi';
import { formatNotificationTime, linkifyNotificationText } from './notificationText';
import '../productivity.css';

export interface NotificationCenterProps {
  isOpen: boolean;
  onClose: () => void;
  isFullscreen: boolean;
}

/**
 * Rows have one height, so only those in view (and a margin) are drawn: thousands may be loaded,
 * and switching tabs or appending a page then costs as much as a screenful.
 */
export const ROW_HEIGHT = 112;
const OVERSCAN = 8;
// A row shows two lines of its content, the detail view a long read; neither lays out a megabyte.
const ROW_CONTENT_SHOWN = 300;
const DETAIL_CONTENT_SHOWN = 20_000;

function badge(count: number): string {
  return count > 99 ? '99+' : String(count);
}

const Row = memo(function Row({ n, onOpen }: { n: UserNotification; onOpen: (n: UserNotification) => void }) {
  return (
    <button type="button" className={n.read ? 'ntf-row' : 'ntf-row unread'} onClick={() => onOpen(n)}>
      <span className="ntf-dot" aria-hidden="true" />
      <span className="ntf-row-main">
        <span className="ntf-row-title">{shownName(n.title)}</span>
        {n.content !== '' && <span className="ntf-row-content">{clipped(n.content, ROW_CONTENT_SHOWN)}</span>}
        <span className="ntf-row-time">{formatNotificationTime(n.createdAt)}</span>
      </span>
      {!n.read && <span className="ntf-row-unread">未读</span>}
    </button>
  );
});

function DoubleTickIcon() {
  return (
    <svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      <path d="M2 12l5 5L18 6M12 16l1 1L23 6" />
    </svg>
  );
}

function BackIcon() {
  return (
    <svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" aria-hidden="true">
      <path d="M15 18l-6-6 6-6" />
    </svg>
  );
}

export function NotificationCenter({ isOpen, onClose, isFullscreen }: NotificationCenterProps) {
  const [list, setList] = useState<UserNotification[]>([]);
  // Paging reads the rows it appends to here; one page is under way at a time.
  const listNow = useRef(list);
  listNow.current = list;
  const [loading, setLoading] = useState(true);
  const [loadingMore, setLoadingMore] = useState(false);
  const [hasMore, setHasMore] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [tab, setTab] = useState<NotificationTabKey>('all');
  const [detail, setDetail] = useState<UserNotification | null>(null);
  const [view, setView] = useState({ top: 0, height: 800 });
  // Each opening starts a generation; a page asked for before the latest opening is dropped.
  const generation = useRef(0);
  const busy = useRef(false);
  const scroller = useRef<HTMLDivElement>(null);
  const sentinel = useRef<HTMLDivElement>(null);

  const load = useCallback(async (cursor?: string) => {
    const gen = generation.current;
    busy.current = true;
    if (cursor) setLoadingMore(true);
    else setLoading(true);
    setError(null);
    try {
      const page = await fetchNotifications(cursor);
      if (gen !== generation.current) return;
      if (!cursor) {
        setList(page.notifications);
        setHasMore(page.hasMore);
      } else {
        const last = page.notifications[page.notifications.length - 1];
        // A page that adds nothing or does not move the cursor would be asked for again and
        // again: paging ends until the next opening.
        const known = new Set(listNow.current.map((n) => n.id));
        const fresh = page.notifications.filter((n) => !known.has(n.id) && known.add(n.id));
        if (fresh.length > 0) setList((prev) => prev.concat(fresh));
        const stuck = !last || last.createdAt === cursor || fresh.length === 0;
        setHasMore(page.hasMore && !stuck);
      }
    } catch (err) {
      if (gen === generation.current) setError(messageOf(err, '加载失败'));
    } finally {
      if (gen === generation.current) {
        busy.current = false;
        setLoading(false);
        setLoadingMore(false);
      }
    }
  }, []);

  useEffect(() => {
    if (!isOpen) return;
    generation.current++;
    setDetail(null);
    void load();
  }, [isOpen, load]);

  const rows = useMemo(() => (tab === 'all' ? list : list.filter((n) => inTab(n, tab))), [list, tab]);
  const first = Math.max(0, Math.floor(view.top / ROW_HEIGHT) - OVERSCAN);
  const last = Math.min(rows.length, Math.ceil((view.top + view.height) / ROW_HEIGHT) + OVERSCAN);
  const visible = useMemo(() => rows.slice(first, last), [rows, first, last]);

  const counts = useMemo(() => {
    const c = { all: 0, credits: 0, system: 0, other: 0 };
    for (const n of list) {
      if (n.read) continue;
      c.all++;
      const category = notificationCategory(n.type);
      if (category !== 'update') c[category]++;
    }
    return c;
  }, [list]);

  const showRows = !loading && error === null && rows.length > 0;
  const lastCreatedAt = list.length > 0 ? list[list.length - 1]!.createdAt : '';

  useEffect(() => {
    if (!isOpen || detail || !showRows) return;
    const target = sentinel.current;
    if (!target) return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (!entries.some((e) => e.isIntersecting)) return;
        if (busy.current || loading || loadingMore || !hasMore || lastCreatedAt === '') return;
        void load(lastCreatedAt);
      },
      { root: scroller.current, rootMargin: '120px' },
    );
    observer.observe(target);
    return () => observer.disconnect();
  }, [isOpen, detail, showRows, rows.length, loading, loadingMore, hasMore, lastCreatedAt, load]);

  // The part of the list in view decides which rows are drawn.
  const measure = useCallback(() => {
    const el = scroller.current;
    if (el) setView((v) => (v.top === el.scrollTop && v.height === el.clientHeight ? v : { top: el.scrollTop, height: el.clientHeight }));
  }, []);
  useEffect(() => {
    if (!isOpen || detail) return;
    measure();
    window.addEventListener('resize', measure);
    return () => window.removeEventListener('resize', measure);
  }, [isOpen, detail, measure]);

  const openOne = useCallback((n: UserNotification) => {
    setDetail(n.read ? n : { ...n, read: true });
    if (n.read) return;
    setList((prev) => prev.map((x) => (x.id === n.id ? { ...x, read: true } : x)));
    markNotificationsRead({ ids: [n.id] }).catch(() => {});
  }, []);

  const markAll = () => {
    const ids = rows.filter((n) => !n.read).map((n) => n.id);
    if (ids.length === 0) return;
    const marked = new Set(ids);
    setList((prev) => prev.map((x) => (marked.has(x.id) ? { ...x, read: true } : x)));
    markNotificationsRead(tab === 'all' ? { all: true } : { ids }).catch(() => {});
  };

  const selectTab = (key: NotificationTabKey) => {
    setTab(key);
    scroller.current?.scrollTo({ top: 0 });
    setView((v) => ({ ...v, top: 0 }));
  };

  if (!isOpen) return null;

  if (detail) {
    return (
      <FullWindowFrame
        className="ntf-page"
        title="消息详情"
        onClose={onClose}
        isFullscreen={isFullscreen}
        leading={
          <button type="button" className="settings-close" title="返回" aria-label="返回" onClick={() => setDetail(null)}>
            <BackIcon />
          </button>
        }
      >
        <FrameContent className="ntf-detail-scroll">
          <article className="ntf-detail">
            <h3 className="ntf-detail-title">{shownName(detail.title)}</h3>
            <div className="ntf-detail-time">{formatNotificationTime(detail.createdAt)}</div>
            <div className="ntf-detail-content">{detail.content ? linkifyNotificationText(clipped(detail.content, DETAIL_CONTENT_SHOWN)) : '（无内容）'}</div>
          </article>
        </FrameContent>
      </FullWindowFrame>
    );
  }

  const anyUnread = counts.all > 0;
  return (
    <FullWindowFrame
      className="ntf-page"
      title="通知中心"
      onClose={onClose}
      isFullscreen={isFullscreen}
      actions={
        <button type="button" className="ntf-mark-all" disabled={!anyUnread} onClick={markAll}>
          <DoubleTickIcon />
          全部已读
        </button>
      }
    >
      <FrameTabs
        tabs={NOTIFICATION_TABS.map((t) => ({
          key: t.key,
          label: (
            <>
              {t.label}
              {counts[t.key] > 0 && <span className="ntf-tab-badge">{badge(counts[t.key])}</span>}
            </>
          ),
        }))}
        current={tab}
        onSelect={selectTab}
        width={160}
      />
      <div className="settings-content ntf-list-area" ref={scroller} onScroll={measure}>
        {loading ? (
          <div className="prod-state">
            <span className="prod-spinner" aria-hidden="true" />
            加载中...
          </div>
        ) : error !== null ? (
          <div className="prod-state ntf-error" role="alert">
            <strong>通知加载失败</strong>
            <span>{error}</span>
            <button type="button" className="frame-btn" onClick={() => void load()}>
              重试
            </button>
          </div>
        ) : rows.length === 0 ? (
          <div className="prod-state">该分类下暂无通知</div>
        ) : (
          <>
            <div className="ntf-rows" style={{ height: rows.length * ROW_HEIGHT, paddingTop: first * ROW_HEIGHT }}>
              {visible.map((n) => (
                <Row key={n.id} n={n} onOpen={openOne} />
              ))}
            </div>
            <div className="ntf-sentinel" ref={sentinel}>
              {loadingMore ? (
                <span className="prod-spinner small" aria-label="加载中" />
              ) : hasMore ? (
                '上拉加载更多'
              ) : (
                '没有更多了'
              )}
            </div>
          </>
        )}
      </div>
    </FullWindowFrame>
  );
}

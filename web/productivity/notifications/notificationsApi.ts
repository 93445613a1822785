// The service's calls on the user's notifications.
import { listReply } from '../../core/api/listReply';
import { request } from '../../core/api/request';
import { isRecord } from '../../core/session/valueGuards';

export interface UserNotification {
  id: string;
  type: string;
  title: string;
  content: string;
  createdAt: string;
  read: boolean;
}

export interface NotificationPage {
  notifications: UserNotification[];
  hasMore: boolean;
}

export const KNOWN_NOTIFICATION_TYPES = ['credits', 'system', 'update'] as const;

export type NotificationTabKey = 'all' | 'credits' | 'system' | 'other';

export const NOTIFICATION_TABS: readonly { key: NotificationTabKey; label: string }[] = [
  { key: 'all', label: '全部' },
  { key: 'credits', label: '积分通知' },
  { key: 'system', label: '系统通知' },
  { key: 'other', label: '其他' },
];

export function notificationCategory(type: string): 'credits' | 'system' | 'update' | 'other' {
  return (KNOWN_NOTIFICATION_TYPES as readonly string[]).includes(type) ? (type as 'credits' | 'system' | 'update') : 'other';
}

export function inTab(n: UserNotification, tab: NotificationTabKey): boolean {
  return tab === 'all' || notificationCategory(n.type) === tab;
}

/**
 * The cursor goes as it is, but for the characters a query would misread: "+" would arrive as a
 * blank, "&" and "#" would end it, "%" would start an escape; blanks are escaped too.
 */
export function cursorQuery(before: string): string {
  return before.replace(/[+&#%\s]/gu, (c) => encodeURIComponent(c));
}

function toNotification(value: unknown): UserNotification | null {
  if (!isRecord(value)) return null;
  const v = value as Record<string, unknown>;
  if (typeof v.id !== 'string' && typeof v.id !== 'number') return null;
  return {
    id: String(v.id),
    type: typeof v.type === 'string' ? v.type : '',
    title: typeof v.title === 'string' ? v.title : '',
    content: typeof v.content === 'string' ? v.content : '',
    createdAt: typeof v.createdAt === 'string' ? v.createdAt : '',
    read: v.read === true,
  };
}

export function toPage(reply: unknown): NotificationPage | null {
  const notifications = listReply(reply, 'notifications', toNotification);
  if (notifications === null || !isRecord(reply)) return null;
  return { notifications, hasMore: reply.hasMore === true };
}

export function fetchNotifications(before?: string): Promise<NotificationPage> {
  const query = before ? `?before=${cursorQuery(before)}` : '';
  return request('GET', `/api/user/notifications${query}`, undefined, toPage);
}

export function markNotificationsRead(which: { ids: string[] } | { all: true }): Promise<unknown> {
  return request('POST', '/api/user/notifications/mark-read', which);
}

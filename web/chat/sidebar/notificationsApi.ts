import { request } from '../../core/api/request';

/** GET /api/user/notifications/unread-count; a reply without a numeric count is unusable. */
export function fetchUnreadNotificationCount(): Promise<number> {
  return request('GET', '/api/user/notifications/unread-count', undefined, (reply) => {
    const count = (reply as { count?: unknown } | null)?.count;
    return typeof count === 'number' && Number.isFinite(count) ? count : null;
  });
}

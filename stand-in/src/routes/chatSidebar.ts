// What the chat page asks of areas the stand-in does not model yet: the unread notification count
// and the scheduled task list. Both answer empty; tests give other answers through the control
// routes' failure rules (a 200 with a raw body).
import { HttpError, MSG, ok, type Reply } from '../http.ts';
import type { Context, Route } from '../router.ts';

function signedIn(ctx: Context): void {
  if (!ctx.user) throw new HttpError(401, MSG.unauthorized);
}

function unreadCount(ctx: Context): Reply {
  signedIn(ctx);
  return ok({ count: 0 });
}

function scheduledTasks(ctx: Context): Reply {
  signedIn(ctx);
  return ok({ tasks: [] });
}

export const chatSidebarRoutes: Route[] = [
  { method: 'GET', pattern: '/api/user/notifications/unread-count', auth: true, handle: unreadCount },
  { method: 'GET', pattern: '/api/scheduled-tasks', auth: true, handle: scheduledTasks },
];

// The client's presence report: POST /api/client/presence.
import { HttpError, MSG, ok, type Reply } from '../http.ts';
import type { Context, Route } from '../router.ts';
import { requiredString } from '../rules.ts';

export const PLATFORMS = ['windows', 'macos', 'linux', 'unknown'] as const;
const PRESENCE_LIMIT = 1000;

function report(ctx: Context): Reply {
  const user = ctx.user;
  if (!user) throw new HttpError(401, MSG.unauthorized);
  const body = ctx.json();
  const version = requiredString(body, 'version', MSG.badParam, 32);
  const platform = requiredString(body, 'platform', MSG.badParam, 16);
  // deviceId may be "" when the client's local storage failed.
  const deviceId = requiredString(body, 'deviceId', MSG.badParam, 128);
  const launchId = requiredString(body, 'launchId', MSG.badParam, 128);
  if (version.trim() === '' || launchId.trim() === '') throw new HttpError(400, MSG.badParam);
  if (!(PLATFORMS as readonly string[]).includes(platform)) throw new HttpError(400, MSG.badParam);
  const presence = ctx.store.presence;
  presence.push({ userId: user.id, version, platform, deviceId, launchId, at: ctx.store.now() });
  if (presence.length > PRESENCE_LIMIT) presence.splice(0, presence.length - PRESENCE_LIMIT);
  return ok({ ok: true });
}

export const presenceRoutes: Route[] = [{ method: 'POST', pattern: '/api/client/presence', auth: true, handle: report }];

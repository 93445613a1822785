// The account's workspaces: /api/user/workspaces (list, create, update) and /api/user/workspaces/<id>.
import { HttpError, MSG, ok, type Reply } from '../http.ts';
import type { Context, Route } from '../router.ts';
import { charLength, hasControlChars, nullableString, requiredString, type JsonObject } from '../rules.ts';
import { publicWorkspace, WORKSPACE_LIMIT, type UserRecord } from '../accounts.ts';

export const WORKSPACE_MSG = {
  nameRequired: '工作空间名称不能为空',
  nameTooLong: '工作空间名称不能超过30个字符',
  iconTooLong: '图标不能超过8个字符',
  descriptionTooLong: '工作空间描述不能超过200个字符',
  notFound: '工作空间不存在',
  defaultUndeletable: '默认工作空间不可删除',
  lastUndeletable: '至少需要保留一个工作空间',
  limit: `工作空间数量已达上限（${WORKSPACE_LIMIT} 个）`,
  missingId: '缺少工作空间ID',
} as const;

const NAME_MAX = 30;
const ICON_MAX = 8;
const DESCRIPTION_MAX = 200;

function signedIn(ctx: Context): UserRecord {
  if (!ctx.user) throw new HttpError(401, MSG.unauthorized);
  return ctx.user;
}

function checkName(raw: string): string {
  const name = raw.trim();
  if (name === '') throw new HttpError(400, WORKSPACE_MSG.nameRequired);
  if (charLength(name) > NAME_MAX) throw new HttpError(400, WORKSPACE_MSG.nameTooLong);
  if (hasControlChars(name)) throw new HttpError(400, MSG.badParam);
  return name;
}

/** Icon and description: a string, null (clears; absent on create) or absent (keeps). */
function iconAndDescription(body: JsonObject): { icon: string | null | undefined; description: string | null | undefined } {
  const icon = nullableString(body, 'icon', 1000);
  if (icon !== null && icon !== undefined && (charLength(icon) > ICON_MAX || hasControlChars(icon))) {
    throw new HttpError(400, WORKSPACE_MSG.iconTooLong);
  }
  const description = nullableString(body, 'description', 10_000);
  if (description !== null && description !== undefined && charLength(description) > DESCRIPTION_MAX) {
    throw new HttpError(400, WORKSPACE_MSG.descriptionTooLong);
  }
  return { icon, description };
}

function create(ctx: Context): Reply {
  const user = signedIn(ctx);
  const body = ctx.json();
  const name = checkName(requiredString(body, 'name', WORKSPACE_MSG.nameRequired, 1000));
  const { icon, description } = iconAndDescription(body);
  if (ctx.store.workspacesOf(user.id).length >= WORKSPACE_LIMIT) throw new HttpError(409, WORKSPACE_MSG.limit);
  const workspace = ctx.store.createWorkspace(user.id, { name, icon: icon ?? null, description: description ?? null });
  return ok(publicWorkspace(workspace));
}

function update(ctx: Context): Reply {
  const user = signedIn(ctx);
  const body = ctx.json();
  const workspaceId = requiredString(body, 'workspaceId', WORKSPACE_MSG.missingId, 200);
  const rawName = nullableString(body, 'name', 1000);
  const name = rawName === undefined || rawName === null ? undefined : checkName(rawName);
  const { icon, description } = iconAndDescription(body);
  const workspace = ctx.store.ownWorkspace(user.id, workspaceId);
  if (!workspace) throw new HttpError(404, WORKSPACE_MSG.notFound);
  if (name !== undefined) workspace.name = name;
  if (icon !== undefined) workspace.icon = icon;
  if (description !== undefined) workspace.description = description;
  return ok(publicWorkspace(workspace));
}

function remove(ctx: Context): Reply {
  const user = signedIn(ctx);
  const workspace = ctx.store.ownWorkspace(user.id, ctx.params['id'] ?? '');
  if (!workspace) throw new HttpError(404, WORKSPACE_MSG.notFound);
  if (workspace.isDefault) throw new HttpError(400, WORKSPACE_MSG.defaultUndeletable);
  if (ctx.store.workspacesOf(user.id).length <= 1) throw new HttpError(400, WORKSPACE_MSG.lastUndeletable);
  ctx.store.workspaces.delete(workspace.id);
  // Its knowledge base goes with it, kept content included.
  const knowledge = ctx.store.knowledge;
  for (const entry of knowledge.ofWorkspace(workspace.id)) knowledge.removeEntry(entry);
  knowledge.graphs.delete(workspace.id);
  return ok({ ok: true });
}

export const workspaceRoutes: Route[] = [
  {
    method: 'GET',
    pattern: '/api/user/workspaces',
    auth: true,
    handle: (ctx) => ok({ workspaces: ctx.store.workspacesOf(signedIn(ctx).id).map(publicWorkspace) }),
  },
  { method: 'POST', pattern: '/api/user/workspaces', auth: true, handle: create },
  { method: 'PATCH', pattern: '/api/user/workspaces', auth: true, handle: update },
  { method: 'DELETE', pattern: '/api/user/workspaces/:id', auth: true, handle: remove },
];

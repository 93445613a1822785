// Sign-in, account and workspace calls of the service. Every reply that feeds
// the session is checked here, where it enters.
import { listReplyOrEmpty } from './listReply';
import { request, upload } from './request';
import type { User, Workspace } from '../session/types';
import { toUser } from '../session/userShape';
import { isRecord } from '../session/valueGuards';
import { toWorkspace, toWorkspaceList } from '../session/workspaceShape';
import { toCaptcha, type CaptchaReply } from './captchaShape';
import { toLoginReply, type LoginReply } from './loginReplyShape';

export type { CaptchaReply } from './captchaShape';
export type { LoginReply } from './loginReplyShape';

export function loginWithAccount(fields: {
  account: string;
  password: string;
  captchaId: string;
  captchaCode: string;
}): Promise<LoginReply> {
  const { account, password, captchaId, captchaCode } = fields;
  return request('POST', '/api/auth/login/account', { account, password, captchaId, captchaCode }, toLoginReply);
}

export function registerAccount(fields: {
  inviteCode: string;
  name: string;
  phone: string;
  password: string;
  captchaId: string;
  captchaCode: string;
}): Promise<LoginReply> {
  const { inviteCode, name, phone, password, captchaId, captchaCode } = fields;
  return request('POST', '/api/auth/register', { inviteCode, name, phone, password, captchaId, captchaCode }, toLoginReply);
}

export function fetchCaptcha(): Promise<CaptchaReply> {
  return request('GET', '/api/auth/captcha', undefined, toCaptcha);
}

export function fetchMe(): Promise<User> {
  return request('GET', '/api/user/me', undefined, toUser);
}

export async function changePassword(oldPassword: string, newPassword: string): Promise<void> {
  await request('PUT', '/api/user/password', { oldPassword, newPassword });
}

export function updateProfile(fields: { name: string; phone?: string; email?: string }): Promise<User> {
  const body: { name: string; phone?: string; email?: string } = { name: fields.name };
  if (fields.phone) body.phone = fields.phone;
  if (fields.email) body.email = fields.email;
  return request('PATCH', '/api/user/profile', body, toUser);
}

function toAvatarReply(reply: unknown): { avatar: string } | null {
  return isRecord(reply) && typeof reply.avatar === 'string' ? { avatar: reply.avatar } : null;
}

export function uploadAvatar(file: File | Blob): Promise<{ avatar: string }> {
  const form = new FormData();
  form.append('avatar', file);
  return upload('/api/user/avatar', form, undefined, toAvatarReply);
}

/**
 * The account's workspaces; unusable entries are left out (with a console line). A reply without
 * `workspaces` has none; one holding something else than a list fails the call with BAD_REPLY
 * rather than reading as no workspaces.
 */
export function fetchWorkspaces(): Promise<Workspace[]> {
  return request('GET', '/api/user/workspaces', undefined, (reply) => {
    const list = listReplyOrEmpty(reply, 'workspaces', toWorkspace);
    // A second entry with an id already seen is dropped too: screens key and select by id.
    return list === null ? null : toWorkspaceList(list);
  });
}

export function createWorkspaceOnServer(name: string, icon?: string, description?: string): Promise<Workspace> {
  const body: { name: string; icon?: string; description?: string } = { name };
  if (icon !== undefined && icon !== null) body.icon = icon;
  if (description !== undefined && description !== null) body.description = description;
  return request('POST', '/api/user/workspaces', body, toWorkspace);
}

export function updateWorkspaceOnServer(fields: {
  workspaceId: string;
  name: string;
  icon?: string | null;
  description?: string | null;
}): Promise<Workspace> {
  const body = {
    workspaceId: fields.workspaceId,
    name: fields.name,
    icon: fields.icon || null,
    description: fields.description || null,
  };
  return request('PATCH', '/api/user/workspaces', body, toWorkspace);
}

export async function deleteWorkspaceOnServer(id: string): Promise<void> {
  // Encoded, so that an id cannot reach another path of the service with the user's token.
  await request('DELETE', `/api/user/workspaces/${encodeURIComponent(id)}`);
}

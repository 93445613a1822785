// Sign-in, account and workspace calls of the service.
import { request, upload } from './request';
import type { User, Workspace } from '../session/types';

/** Reply of sign-in and registration. */
export interface LoginReply {
  token: string;
  user: User;
  workspaces: Workspace[];
}

export interface CaptchaReply {
  captchaId: string;
  /** SVG markup of the captcha image. */
  svg: string;
}

export function loginWithAccount(fields: {
  account: string;
  password: string;
  captchaId: string;
  captchaCode: string;
}): Promise<LoginReply> {
  const { account, password, captchaId, captchaCode } = fields;
  return request<LoginReply>('POST', '/api/auth/login/account', { account, password, captchaId, captchaCode });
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
  return request<LoginReply>('POST', '/api/auth/register', { inviteCode, name, phone, password, captchaId, captchaCode });
}

export function fetchCaptcha(): Promise<CaptchaReply> {
  return request<CaptchaReply>('GET', '/api/auth/captcha');
}

export function fetchMe(): Promise<User> {
  return request<User>('GET', '/api/user/me');
}

export async function changePassword(oldPassword: string, newPassword: string): Promise<void> {
  await request('PUT', '/api/user/password', { oldPassword, newPassword });
}

export function updateProfile(fields: { name: string; phone?: string; email?: string }): Promise<User> {
  const body: { name: string; phone?: string; email?: string } = { name: fields.name };
  if (fields.phone) body.phone = fields.phone;
  if (fields.email) body.email = fields.email;
  return request<User>('PATCH', '/api/user/profile', body);
}

export function uploadAvatar(file: File | Blob): Promise<{ avatar: string }> {
  const form = new FormData();
  form.append('avatar', file);
  return upload<{ avatar: string }>('/api/user/avatar', form);
}

export async function fetchWorkspaces(): Promise<Workspace[]> {
  const reply = await request<{ workspaces?: Workspace[] } | null>('GET', '/api/user/workspaces');
  return Array.isArray(reply?.workspaces) ? reply.workspaces : [];
}

export function createWorkspaceOnServer(name: string, icon?: string, description?: string): Promise<Workspace> {
  const body: { name: string; icon?: string; description?: string } = { name };
  if (icon !== undefined && icon !== null) body.icon = icon;
  if (description !== undefined && description !== null) body.description = description;
  return request<Workspace>('POST', '/api/user/workspaces', body);
}

export function updateWorkspaceOnServer(fields: {
  workspaceId: string;
  name: string;
  icon?: string | null;
  description?: string | null;
}): Promise<Workspace> {
  return request<Workspace>('PATCH', '/api/user/workspaces', {
    workspaceId: fields.workspaceId,
    name: fields.name,
    icon: fields.icon || null,
    description: fields.description || null,
  });
}

export async function deleteWorkspaceOnServer(id: string): Promise<void> {
  await request('DELETE', `/api/user/workspaces/${id}`);
}

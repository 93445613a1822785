// The signed-in account: /api/user/me, /profile, /password, /avatar, and the avatar files it serves.
import { randomBytes } from 'node:crypto';
import { formParts, HttpError, MSG, ok, type Reply } from '../http.ts';
import { hashPassword, verifyPassword } from '../password.ts';
import type { Context, Route } from '../router.ts';
import {
  charLength,
  hasControlChars,
  isStrongPassword,
  isValidEmail,
  isValidPhone,
  optionalString,
  PASSWORD_RULE_MESSAGE,
  requiredString,
} from '../rules.ts';
import { publicUser, type UserRecord } from '../accounts.ts';

export const USER_MSG = {
  nameRequired: '昵称不能为空',
  nameTooLong: '昵称不能超过20个字符',
  badPhone: '手机号格式不正确',
  badEmail: '邮箱格式不正确',
  phoneTaken: '该手机号已被其他账号使用',
  emailTaken: '该邮箱已被其他账号使用',
  wrongOldPassword: '原密码错误',
  missingOldPassword: '请填写原密码',
  weakPassword: PASSWORD_RULE_MESSAGE,
  avatarTooLarge: '图片不能超过2MB',
  avatarType: '仅支持图片文件',
  avatarMissing: '请选择图片文件',
  fileMissing: '文件不存在',
} as const;

export const AVATAR_MAX_BYTES = 2 * 1024 * 1024;
export const AVATAR_BODY_LIMIT = 3 * 1024 * 1024;
export const AVATAR_PATH_PREFIX = '/api/files/avatars/';

/** Accepted image types: extension and a check of the file's leading bytes. */
const IMAGE_TYPES: Record<string, { ext: string; matches(data: Buffer): boolean }> = {
  'image/png': { ext: 'png', matches: (d) => d.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])) },
  'image/jpeg': { ext: 'jpg', matches: (d) => d.length >= 3 && d[0] === 0xff && d[1] === 0xd8 && d[2] === 0xff },
  'image/gif': { ext: 'gif', matches: (d) => ['GIF87a', 'GIF89a'].includes(d.toString('latin1', 0, 6)) },
  'image/webp': { ext: 'webp', matches: (d) => d.toString('latin1', 0, 4) === 'RIFF' && d.toString('latin1', 8, 12) === 'WEBP' },
};
const AVATAR_NAME = /^[0-9a-f]{32}\.(png|jpg|gif|webp)$/;

function signedIn(ctx: Context): UserRecord {
  if (!ctx.user) throw new HttpError(401, MSG.unauthorized);
  return ctx.user;
}

function updateProfile(ctx: Context): Reply {
  const user = signedIn(ctx);
  const body = ctx.json();
  const name = requiredString(body, 'name', USER_MSG.nameRequired, 1000).trim();
  if (name === '') throw new HttpError(400, USER_MSG.nameRequired);
  if (charLength(name) > 20) throw new HttpError(400, USER_MSG.nameTooLong);
  if (hasControlChars(name)) throw new HttpError(400, MSG.badParam);
  const phone = optionalString(body, 'phone', 1000)?.trim();
  if (phone !== undefined && !isValidPhone(phone)) throw new HttpError(400, USER_MSG.badPhone);
  const email = optionalString(body, 'email', 1000)?.trim();
  // An empty e-mail clears it; the client leaves an emptied field out instead.
  if (email !== undefined && email !== '' && !isValidEmail(email)) throw new HttpError(400, USER_MSG.badEmail);
  if (phone !== undefined) {
    const holder = ctx.store.userByPhone(phone);
    if (holder && holder.id !== user.id) throw new HttpError(409, USER_MSG.phoneTaken);
  }
  if (email !== undefined && email !== '') {
    const holder = ctx.store.userByEmail(email);
    if (holder && holder.id !== user.id) throw new HttpError(409, USER_MSG.emailTaken);
  }
  user.name = name;
  if (phone !== undefined) user.phone = phone;
  if (email !== undefined) user.email = email;
  return ok(publicUser(user));
}

async function changePassword(ctx: Context): Promise<Reply> {
  const user = signedIn(ctx);
  const body = ctx.json();
  const oldPassword = requiredString(body, 'oldPassword', USER_MSG.missingOldPassword, 1024);
  const newPassword = requiredString(body, 'newPassword', USER_MSG.weakPassword, 1024);
  if (oldPassword === '') throw new HttpError(400, USER_MSG.missingOldPassword);
  if (!(await verifyPassword(oldPassword, user.password))) throw new HttpError(400, USER_MSG.wrongOldPassword);
  if (!isStrongPassword(newPassword)) throw new HttpError(400, USER_MSG.weakPassword);
  user.password = await hashPassword(newPassword);
  return ok({ ok: true });
}

function uploadAvatar(ctx: Context): Reply {
  const user = signedIn(ctx);
  const parts = formParts(ctx.req.headers['content-type'], ctx.body);
  const avatars = parts.filter((p) => p.name === 'avatar');
  if (avatars.length === 0) throw new HttpError(400, USER_MSG.avatarMissing);
  if (avatars.length > 1) throw new HttpError(400, MSG.badParam);
  const file = avatars[0]!;
  if (file.data.length > AVATAR_MAX_BYTES) throw new HttpError(413, USER_MSG.avatarTooLarge);
  const type = IMAGE_TYPES[file.contentType];
  if (!type || !type.matches(file.data)) throw new HttpError(400, USER_MSG.avatarType);
  const name = `${randomBytes(16).toString('hex')}.${type.ext}`;
  ctx.store.avatars.set(name, { contentType: file.contentType, data: Buffer.from(file.data), ownerId: user.id });
  user.avatar = AVATAR_PATH_PREFIX + name;
  return ok({ avatar: user.avatar });
}

function serveAvatar(ctx: Context): Reply {
  const name = ctx.params['name'] ?? '';
  const file = AVATAR_NAME.test(name) ? ctx.store.avatars.get(name) : undefined;
  if (!file) throw new HttpError(404, USER_MSG.fileMissing);
  return {
    status: 200,
    bytes: file.data,
    contentType: file.contentType,
    headers: {
      'Cache-Control': 'public, max-age=31536000, immutable',
      'Content-Security-Policy': "default-src 'none'; sandbox",
    },
  };
}

export const userRoutes: Route[] = [
  { method: 'GET', pattern: '/api/user/me', auth: true, handle: (ctx) => ok(publicUser(signedIn(ctx))) },
  { method: 'PATCH', pattern: '/api/user/profile', auth: true, handle: updateProfile },
  { method: 'PUT', pattern: '/api/user/password', auth: true, handle: changePassword },
  {
    method: 'POST',
    pattern: '/api/user/avatar',
    auth: true,
    bodyLimit: AVATAR_BODY_LIMIT,
    tooLargeMessage: USER_MSG.avatarTooLarge,
    handle: uploadAvatar,
  },
  { method: 'GET', pattern: `${AVATAR_PATH_PREFIX}:name`, handle: serveAvatar },
];

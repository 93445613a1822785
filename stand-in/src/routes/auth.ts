// Sign-in, registration and the captcha: /api/auth/*.
import { HttpError, ok, type Reply } from '../http.ts';
import { burnPasswordCheck, hashPassword, verifyPassword } from '../password.ts';
import type { Route } from '../router.ts';
import {
  charLength,
  fieldOf,
  hasControlChars,
  isStrongPassword,
  isValidPhone,
  PASSWORD_RULE_MESSAGE,
  requiredString,
  type JsonObject,
} from '../rules.ts';
import { DEFAULT_WORKSPACE } from '../seed.ts';
import { type Store } from '../store.ts';
import { publicUser, publicWorkspace, type UserRecord } from '../accounts.ts';

export const AUTH_MSG = {
  captchaExpired: '验证码已过期，请刷新',
  captchaWrong: '验证码错误',
  badCredentials: '账号或密码错误',
  missingCredentials: '请填写账号和密码',
  badInvite: '邀请码无效或已被使用',
  badName: '昵称需为2-20个字符',
  badPhone: '请输入正确的11位手机号',
  phoneTaken: '该手机号已注册',
  weakPassword: PASSWORD_RULE_MESSAGE,
} as const;

/** Reply of sign-in and registration: a new session for `user`. */
export function loginReply(store: Store, user: UserRecord): Reply {
  const token = store.createSession(user.id);
  return ok({ token, user: publicUser(user), workspaces: store.workspacesOf(user.id).map(publicWorkspace) });
}

/** Consumes the captcha named by the body (any attempt that names it uses it up) and checks the answer. */
function checkCaptcha(store: Store, body: JsonObject): void {
  const id = fieldOf(body, 'captchaId');
  const code = fieldOf(body, 'captchaCode');
  if (typeof id !== 'string' || id === '') throw new HttpError(400, AUTH_MSG.captchaExpired);
  const result = store.captchas.consume(id, typeof code === 'string' ? code : '');
  if (result === 'expired') throw new HttpError(400, AUTH_MSG.captchaExpired);
  if (result === 'wrong') throw new HttpError(400, AUTH_MSG.captchaWrong);
}

async function login(store: Store, body: JsonObject): Promise<Reply> {
  checkCaptcha(store, body);
  const account = requiredString(body, 'account', AUTH_MSG.missingCredentials, 256).trim();
  const password = requiredString(body, 'password', AUTH_MSG.missingCredentials, 1024);
  if (account === '' || password === '') throw new HttpError(400, AUTH_MSG.missingCredentials);
  const candidates = store.usersByAccount(account);
  if (candidates.length === 0) {
    await burnPasswordCheck(password);
    throw new HttpError(401, AUTH_MSG.badCredentials);
  }
  for (const candidate of candidates) {
    if (await verifyPassword(password, candidate.password)) {
      const user = store.users.get(candidate.id); // may have been reset meanwhile
      if (user) return loginReply(store, user);
    }
  }
  throw new HttpError(401, AUTH_MSG.badCredentials);
}

async function register(store: Store, body: JsonObject): Promise<Reply> {
  checkCaptcha(store, body);
  const inviteCode = requiredString(body, 'inviteCode', AUTH_MSG.badInvite, 256).trim();
  if (!store.inviteCodeAvailable(inviteCode)) throw new HttpError(400, AUTH_MSG.badInvite);
  const name = requiredString(body, 'name', AUTH_MSG.badName, 256).trim();
  const nameLength = charLength(name);
  if (nameLength < 2 || nameLength > 20 || hasControlChars(name)) throw new HttpError(400, AUTH_MSG.badName);
  const phone = requiredString(body, 'phone', AUTH_MSG.badPhone, 256).trim();
  if (!isValidPhone(phone)) throw new HttpError(400, AUTH_MSG.badPhone);
  if (store.userByPhone(phone)) throw new HttpError(409, AUTH_MSG.phoneTaken);
  const password = requiredString(body, 'password', AUTH_MSG.weakPassword, 1024);
  if (!isStrongPassword(password)) throw new HttpError(400, AUTH_MSG.weakPassword);

  const hash = await hashPassword(password);
  // Checked again: another registration may have taken the code or the phone while hashing.
  if (!store.inviteCodeAvailable(inviteCode)) throw new HttpError(400, AUTH_MSG.badInvite);
  if (store.userByPhone(phone)) throw new HttpError(409, AUTH_MSG.phoneTaken);
  const user = store.createUser({ name, phone, password: hash, level: 'free', credits: 1000 });
  store.createWorkspace(user.id, DEFAULT_WORKSPACE);
  store.useInviteCode(inviteCode, user.id);
  return loginReply(store, user);
}

export const authRoutes: Route[] = [
  {
    method: 'GET',
    pattern: '/api/auth/captcha',
    handle: ({ store }) => {
      const { captchaId, svg } = store.captchas.issue();
      return ok({ captchaId, svg });
    },
  },
  { method: 'POST', pattern: '/api/auth/login/account', handle: (ctx) => login(ctx.store, ctx.json()) },
  { method: 'POST', pattern: '/api/auth/register', handle: (ctx) => register(ctx.store, ctx.json()) },
];

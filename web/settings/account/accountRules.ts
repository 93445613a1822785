// The account rules of the whole client: the settings page's account tab and the member center's
// account form check the same things in the same order and say the same words.

/** Largest avatar accepted, in bytes; exactly this size passes. */
export const AVATAR_MAX_BYTES = 5 * 1024 * 1024;

export const PHONE_PATTERN = /^1\d{10}$/;
export const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** The first broken rule of a new password, or null when all hold. Length counts UTF-16 units. */
export function validateNewPassword(password: string): string | null {
  if (password.length < 8) return '新密码至少8位';
  if (!/[A-Z]/.test(password)) return '新密码必须包含大写字母';
  if (!/[a-z]/.test(password)) return '新密码必须包含小写字母';
  if (!/[0-9]/.test(password)) return '新密码必须包含数字';
  if (!/[^A-Za-z0-9]/.test(password)) return '新密码必须包含特殊符号';
  return null;
}

export interface ProfileDraft {
  name: string;
  phone: string;
  email: string;
}

/** The trimmed profile, or the message of the first broken rule (nickname, phone, e-mail). */
export function checkProfile(draft: ProfileDraft): { ok: true; fields: { name: string; phone?: string; email?: string } } | { ok: false; message: string } {
  const name = draft.name.trim();
  const phone = draft.phone.trim();
  const email = draft.email.trim();
  if (name === '') return { ok: false, message: '昵称不能为空' };
  if (phone !== '' && !PHONE_PATTERN.test(phone)) return { ok: false, message: '手机号格式不正确' };
  if (email !== '' && !EMAIL_PATTERN.test(email)) return { ok: false, message: '邮箱格式不正确' };
  // An emptied phone or e-mail is left out: the service keeps what it has.
  const fields: { name: string; phone?: string; email?: string } = { name };
  if (phone !== '') fields.phone = phone;
  if (email !== '') fields.email = email;
  return { ok: true, fields };
}

/** The avatar's refusal, or null when the file may be sent. */
export function checkAvatar(file: { size: number }): string | null {
  return file.size > AVATAR_MAX_BYTES ? '头像大小不能超过 5MB' : null;
}

/** The password form's refusal before any call, or null. Empty fields never get this far. */
export function checkPasswordChange(newPassword: string, confirmation: string): string | null {
  return validateNewPassword(newPassword) ?? (newPassword !== confirmation ? '两次输入的新密码不一致' : null);
}

// Checks of the sign-in and registration forms, in the order the user sees
// them, and the filters that shape the fields as the user types.

function charCount(text: string): number {
  return Array.from(text).length;
}

function takeChars(text: string, max: number): string {
  return Array.from(text).slice(0, max).join('');
}

/** What the sign-in form holds. */
export type SignInValues = { account: string; password: string; captcha: string };

export function validateSignIn(fields: SignInValues): string | null {
  if (!fields.account.trim() || !fields.password.trim()) return '请填写账号和密码';
  if (!fields.captcha.trim()) return '请填写验证码';
  return null;
}

const PHONE_PATTERN = /^1[3-9]\d{9}$/;

/** What the registration form holds. */
export type RegisterValues = {
  inviteCode: string;
  name: string;
  phone: string;
  password: string;
  confirm: string;
  captcha: string;
};

export function validateRegistration(fields: RegisterValues): string | null {
  if (!fields.inviteCode.trim()) return '请填写邀请码';
  const nameLength = charCount(fields.name.trim());
  if (nameLength < 2 || nameLength > 20) return '昵称需为2-20个字符';
  if (!PHONE_PATTERN.test(fields.phone.trim())) return '请输入正确的11位手机号';
  // The password is taken as typed: blanks are part of it.
  if (fields.password === '') return '请填写密码';
  if (fields.confirm !== fields.password) return '两次输入的密码不一致';
  if (!fields.captcha.trim()) return '请填写验证码';
  return null;
}

export function filterInviteInput(value: string): string {
  return value.toUpperCase();
}

export function filterNameInput(value: string): string {
  return takeChars(value, 20);
}

export function filterPhoneInput(value: string): string {
  return value.replace(/\D/g, '').slice(0, 11);
}

export function filterCaptchaInput(value: string): string {
  return takeChars(value, 4);
}

// Input rules of the account area (phone, e-mail, nickname, password strength) and typed field access.
import { HttpError, MSG } from './http.ts';

export type JsonObject = Record<string, unknown>;

export function isObject(value: unknown): value is JsonObject {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

export const PHONE_PATTERN = /^1[3-9]\d{9}$/;
export const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
export const EMAIL_MAX = 254;
export const PASSWORD_MAX = 128;
export const PASSWORD_RULE_MESSAGE = '密码至少8位，需包含大小写字母、数字和符号';

/** Length in characters (code points), so that a Chinese character or an emoji counts once. */
export function charLength(text: string): number {
  let n = 0;
  for (const _ of text) n++;
  return n;
}

// eslint-disable-next-line no-control-regex
const CONTROL_CHARS = /[\u0000-\u001f\u007f]/;

export function hasControlChars(text: string): boolean {
  return CONTROL_CHARS.test(text);
}

export function isValidPhone(phone: string): boolean {
  return PHONE_PATTERN.test(phone);
}

export function isValidEmail(email: string): boolean {
  return email.length <= EMAIL_MAX && EMAIL_PATTERN.test(email);
}

/** At least 8 UTF-16 units, at most PASSWORD_MAX, with A-Z, a-z, 0-9 and one other character. */
export function isStrongPassword(password: string): boolean {
  return (
    password.length >= 8 &&
    password.length <= PASSWORD_MAX &&
    /[A-Z]/.test(password) &&
    /[a-z]/.test(password) &&
    /[0-9]/.test(password) &&
    /[^A-Za-z0-9]/.test(password)
  );
}

function own(body: JsonObject, key: string): unknown {
  return Object.prototype.hasOwnProperty.call(body, key) ? body[key] : undefined;
}

/** A field that must be a string when present: undefined when absent or null. */
export function optionalString(body: JsonObject, key: string, maxLength = 10_000): string | undefined {
  const value = own(body, key);
  if (value === undefined || value === null) return undefined;
  if (typeof value !== 'string' || value.length > maxLength) throw new HttpError(400, MSG.badParam);
  return value;
}

/** A field that may be a string, null (clear) or absent (keep). */
export function nullableString(body: JsonObject, key: string, maxLength = 10_000): string | null | undefined {
  const value = own(body, key);
  if (value === undefined) return undefined;
  if (value === null) return null;
  if (typeof value !== 'string' || value.length > maxLength) throw new HttpError(400, MSG.badParam);
  return value;
}

/** A field that must be a string; `missingMessage` when absent, null or not a string. */
export function requiredString(body: JsonObject, key: string, missingMessage: string, maxLength = 10_000): string {
  const value = own(body, key);
  if (typeof value !== 'string') throw new HttpError(400, value === undefined || value === null ? missingMessage : MSG.badParam);
  if (value.length > maxLength) throw new HttpError(400, MSG.badParam);
  return value;
}

export function fieldOf(body: JsonObject, key: string): unknown {
  return own(body, key);
}

// The account record as the client keeps it, from a service reply or a stored session.
import type { User, UserLevel } from './types';
import { isFiniteNumber, isId, isRecord } from './valueGuards';

const LEVELS: readonly unknown[] = ['free', 'plus', 'pro'] satisfies UserLevel[];
const TEXT_FIELDS = ['phone', 'email', 'avatar'] as const;
const NUMBER_FIELDS = ['credits', 'creditsMilli'] as const;

/**
 * The usable part of an account record, or null when it names no account (not
 * an object, or no text id). A name that is not text becomes "", which the
 * screens show as their placeholder; other fields of the wrong type are left out.
 */
export function toUser(value: unknown): User | null {
  if (!isRecord(value) || !isId(value.id)) return null;
  const user: User = { id: value.id, name: typeof value.name === 'string' ? value.name : '' };
  for (const key of TEXT_FIELDS) {
    const field = value[key];
    if (typeof field === 'string') user[key] = field;
  }
  // An unknown level is left out, and absent counts as free.
  if (LEVELS.includes(value.level)) user.level = value.level as UserLevel;
  for (const key of NUMBER_FIELDS) {
    const field = value[key];
    if (isFiniteNumber(field)) user[key] = field;
  }
  return user;
}

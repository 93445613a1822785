// The account record as the client keeps it, from a service reply or a stored session.
import type { User } from './types';
import { isFiniteNumber, isId, isRecord } from './valueGuards';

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
  // A level the client does not know is still the account's level: kept as its text, shown raw.
  if (typeof value.level === 'string' && value.level.trim()) user.level = value.level;
  for (const key of NUMBER_FIELDS) {
    const field = value[key];
    if (isFiniteNumber(field)) user[key] = field;
  }
  return user;
}

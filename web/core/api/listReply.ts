// Lists the service hands us: each element is checked as it enters, so one bad element never
// reaches a screen, and a reply that holds something else than a list fails the call instead of
// showing as empty. Where the service leaves out an empty list, `listReplyOrEmpty` reads it so.
import { isRecord } from '../session/valueGuards';

/**
 * The elements of `reply[key]` (of `reply` itself when `key` is null) that `element` accepts, in
 * order; the rest are dropped with one console line. Null when there is no list: a request's shape
 * that returns it fails the call with BAD_REPLY.
 */
export function listReply<T>(
  reply: unknown,
  key: string | null,
  element: (value: unknown) => T | null,
): T[] | null {
  const list = key === null ? reply : isRecord(reply) ? reply[key] : undefined;
  if (!Array.isArray(list)) return null;
  const kept: T[] = [];
  let dropped = 0;
  for (const value of list) {
    let taken: T | null = null;
    try {
      taken = element(value);
    } catch {
      taken = null;
    }
    if (taken === null) dropped += 1;
    else kept.push(taken);
  }
  if (dropped > 0) console.warn(`[api] left out ${dropped} unusable element(s) of ${list.length} in "${key ?? 'list'}"`);
  return kept;
}

/**
 * As `listReply`, for a reply whose list the service leaves out when it is empty: an object
 * without the key is an empty list. Anything else than a list under the key, or a reply that is
 * no object, is still no list.
 */
export function listReplyOrEmpty<T>(reply: unknown, key: string, element: (value: unknown) => T | null): T[] | null {
  if (isRecord(reply) && reply[key] === undefined) return [];
  return listReply(reply, key, element);
}

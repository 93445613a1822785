// Lists the service hands us: each element is checked as it enters, so one bad element never
// reaches a screen, and a reply that holds something else than a list fails the call instead of
// showing as empty. Where the service leaves out an empty list, `listReplyOrEmpty` reads it so.
import { isRecord } from '../session/valueGuards';
import { runInSlices, runWhole, STEP_EVERY } from './slices';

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
  return runWhole(listSteps(reply, key, element));
}

/** `listReply` in slices that let the page go between them (for replies that may be long). */
export function listReplyInSlices<T>(reply: unknown, key: string | null, element: (value: unknown) => T | null): Promise<T[] | null> {
  return runInSlices(listSteps(reply, key, element));
}

/** `listReply` as steps, for shapes that read more than one list and are run whole or in slices. */
export function* listSteps<T>(reply: unknown, key: string | null, element: (value: unknown) => T | null): Generator<void, T[] | null> {
  const list = key === null ? reply : isRecord(reply) ? reply[key] : undefined;
  if (!Array.isArray(list)) return null;
  const kept: T[] = [];
  let dropped = 0;
  for (let i = 0; i < list.length; i += 1) {
    if (i % STEP_EVERY === STEP_EVERY - 1) yield;
    let taken: T | null = null;
    try {
      taken = element(list[i]);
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
  return runWhole(listOrEmptySteps(reply, key, element));
}

/** `listReplyOrEmpty` as steps. */
export function* listOrEmptySteps<T>(reply: unknown, key: string, element: (value: unknown) => T | null): Generator<void, T[] | null> {
  if (isRecord(reply) && reply[key] === undefined) return [];
  return yield* listSteps(reply, key, element);
}

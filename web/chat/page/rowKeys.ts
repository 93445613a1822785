// The list's row keys. The engine reloads the conversation when a turn ends, and the reload gives
// the sent message and the reply the service's ids: keyed by id, their rows would be made anew and a
// long reply drawn again from its text in one go (a second and more for 50,000 tokens). A message
// with an id the list has not seen takes over the key of a message that left the list in the same
// change with the same role and text, which draws the same.
import type { Message } from '../../conversation';

export interface RowKeys {
  conversationId: string | null;
  /** The list these keys are for. */
  messages: readonly Message[];
  /** Row key by message id. */
  byId: ReadonlyMap<string, string>;
}

export const NO_ROW_KEYS: RowKeys = { conversationId: null, messages: [], byId: new Map() };

const sameText = (a: Message, b: Message) => a.role === b.role && a.content === b.content;

/** The keys for `messages`, given the keys of the list before. */
export function nextRowKeys(before: RowKeys, conversationId: string | null, messages: readonly Message[]): RowKeys {
  // Another conversation starts afresh.
  const same = before.conversationId === conversationId;
  const old = same ? before.byId : NO_ROW_KEYS.byId;
  const byId = new Map<string, string>();
  const used = new Set<string>();
  for (const m of messages) {
    const key = old.get(m.id);
    if (key === undefined) continue;
    byId.set(m.id, key);
    used.add(key);
  }
  if (byId.size === messages.length) return { conversationId, messages, byId };
  const ids = new Set(messages.map((m) => m.id));
  const gone = same ? before.messages.filter((m) => !ids.has(m.id)) : [];
  for (const m of messages) {
    if (byId.has(m.id)) continue;
    const heir = gone.findIndex((g) => sameText(g, m));
    let key = m.id;
    if (heir >= 0) {
      key = old.get(gone[heir].id)!;
      gone.splice(heir, 1);
    }
    // An id that is another row's key already (one handed over before) gets a key of its own.
    for (let n = 1; used.has(key); n += 1) key = `${m.id}#${n}`;
    byId.set(m.id, key);
    used.add(key);
  }
  return { conversationId, messages, byId };
}

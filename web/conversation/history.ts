// Pure rules of the history: titles, list order, merging stored replies.
import type { Conversation, Message } from './types';

const TITLE_MAX = 30;

export function autoTitleFromText(text: string): string {
  const flat = text.replace(/\n+/g, ' ').trim();
  return flat.length <= TITLE_MAX ? flat : `${flat.slice(0, TITLE_MAX)}...`;
}

/** Title made from a message's attachment names: "图片: a, b" or "附件: a, b". */
export function titleFromAttachments(message: Pick<Message, 'attachments'>): string | null {
  const list = message.attachments ?? [];
  if (list.length === 0) return null;
  const head = list[0].type === 'image' ? '图片' : '附件';
  return `${head}: ${list.map((a) => a.name).join(', ')}`;
}

export function compareConversations(a: Conversation, b: Conversation): number {
  const ap = a.pinned === true;
  const bp = b.pinned === true;
  if (ap !== bp) return ap ? -1 : 1;
  if (ap && bp) {
    const diff = (b.pinnedAt ?? 0) - (a.pinnedAt ?? 0);
    if (diff !== 0) return diff;
  }
  if (a.updatedAt !== b.updatedAt) return b.updatedAt - a.updatedAt;
  return b.createdAt - a.createdAt;
}

export function sortConversations(list: Conversation[]): Conversation[] {
  return [...list].sort(compareConversations);
}

function mergePair(earlier: Message, later: Message): Message {
  const merged: Message = { ...earlier };
  merged.content = later.content.trim() !== '' ? later.content : earlier.content;
  const thinking = [earlier.thinking ?? '', later.thinking ?? ''].filter((t) => t !== '').join('\n\n');
  if (thinking === '') delete merged.thinking;
  else merged.thinking = thinking;
  merged.events = [...(earlier.events ?? []), ...(later.events ?? [])];
  merged.files = [...(earlier.files ?? []), ...(later.files ?? [])];
  merged.attachments = [...(earlier.attachments ?? []), ...(later.attachments ?? [])];
  merged.timestamp = later.timestamp;
  return merged;
}

/** Folds each run of assistant messages into one; see mergePair for the fields. */
export function mergeConsecutiveAssistantMessages(messages: Message[]): Message[] {
  const out: Message[] = [];
  for (const message of messages) {
    const last = out[out.length - 1];
    if (last && last.role === 'assistant' && message.role === 'assistant') out[out.length - 1] = mergePair(last, message);
    else out.push(message);
  }
  return out;
}

import { DEFAULT_TITLE, type Conversation } from '../../conversation';

/** A conversation still titled 新对话 is told apart by the time of its last update. */
export function displayTitle(conv: Pick<Conversation, 'title' | 'updatedAt'>): string {
  if (conv.title !== DEFAULT_TITLE) return conv.title;
  const time = new Date(conv.updatedAt).toLocaleTimeString('zh-CN', { hour: '2-digit', minute: '2-digit' });
  return `${DEFAULT_TITLE} ${time}`;
}

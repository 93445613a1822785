// What the chat store and the stream folding call of the socket side (socket
// manager, send queue, local reads). The socket side registers its functions
// here at start; until then the defaults below hold.
import type { LocalReadRequest } from '../core/ui/types';

export interface LocalReadResult {
  ok: boolean;
  content?: string;
  list?: { name: string; type: string; size?: number }[];
  url?: string;
  error?: string;
}

export interface StoreLinks {
  /** Re-keys a conversation's connection after the service named it. */
  renameConnection(oldId: string, newId: string): void;
  /** Closes a conversation's socket as closed by the user. */
  disconnect(conversationId: string): void;
  /** Sends an agent-stream message on the conversation's socket. */
  send(message: Record<string, unknown>, conversationId?: string): void;
  /** Sends the conversation's next queued message; true when one was taken. */
  processNextQueued(conversationId?: string): boolean;
  isLocalPathGranted(path: string): boolean;
  readLocalPath(path: string, kind: LocalReadRequest['kind']): Promise<LocalReadResult>;
}

const defaults: StoreLinks = {
  renameConnection: () => {},
  disconnect: () => {},
  send: () => {
    console.warn('[Chat] no socket linked; message not sent');
  },
  processNextQueued: () => false,
  isLocalPathGranted: () => false,
  readLocalPath: async () => ({ ok: false, error: '当前环境不支持读取本机文件' }),
};

let links: StoreLinks = { ...defaults };

export function linkStore(parts: Partial<StoreLinks>): void {
  links = { ...links, ...parts };
}

export function storeLinks(): StoreLinks {
  return links;
}

export function resetStoreLinksForTests(): void {
  links = { ...defaults };
}

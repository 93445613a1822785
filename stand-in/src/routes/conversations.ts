// The conversation routes: list, history, rename, pin, delete, the chat upload and the files served. The records and the state are in ../conversations.ts.
import { formParts, HttpError, MSG, ok, type Reply } from '../http.ts';
import type { Context, Route } from '../router.ts';
import { charLength, hasControlChars } from '../rules.ts';
import type { UserRecord } from '../accounts.ts';
import { CHAT_FILE_PREFIX, CHAT_UPLOAD_MAX_BYTES, CONV_MSG, type ConversationRecord, fileReply, listItem, PAGE_MAX, type StoredAttachment, storedUploadName, TITLE_MAX, UPLOAD_PATH } from '../conversations.ts';

function signedIn(ctx: Context): UserRecord {
  if (!ctx.user) throw new HttpError(401, MSG.unauthorized);
  return ctx.user;
}

function ownConversation(ctx: Context): ConversationRecord {
  const userId = signedIn(ctx).id;
  // A new conversation is known to the client by its own id until the socket's ready renames it.
  const id = ctx.store.agentHooks.resolveConversationId(userId, ctx.params['id'] ?? '');
  const found = ctx.store.conversations.own(userId, id);
  if (!found) throw new HttpError(404, CONV_MSG.notFound);
  return found;
}

function list(ctx: Context): Reply {
  const user = signedIn(ctx);
  const workspaceId = ctx.url.searchParams.get('workspaceId');
  const items = [...ctx.store.conversations.byId.values()]
    .filter((c) => c.userId === user.id && (workspaceId === null || c.workspaceId === workspaceId))
    .sort((a, b) => b.updatedAt - a.updatedAt);
  return ok({ conversations: items.map(listItem) });
}

function messages(ctx: Context): Reply {
  const conversation = ownConversation(ctx);
  const limitText = ctx.url.searchParams.get('limit');
  const limit = limitText === null ? 50 : Number(limitText);
  if (!Number.isInteger(limit) || limit < 1 || limit > PAGE_MAX) throw new HttpError(400, MSG.badParam);
  const before = ctx.url.searchParams.get('before');
  let end = conversation.messages.length;
  if (before !== null) {
    end = conversation.messages.findIndex((m) => m.id === before);
    if (end < 0) throw new HttpError(400, CONV_MSG.badCursor);
  }
  const start = Math.max(0, end - limit);
  return ok({ messages: conversation.messages.slice(start, end), hasMore: start > 0 });
}

function rename(ctx: Context): Reply {
  const conversation = ownConversation(ctx);
  const title = ctx.json()['title'];
  if (typeof title !== 'string') throw new HttpError(400, CONV_MSG.titleRequired);
  const trimmed = title.trim();
  if (trimmed === '' || charLength(trimmed) > TITLE_MAX || hasControlChars(trimmed)) {
    throw new HttpError(400, CONV_MSG.titleRequired);
  }
  conversation.title = trimmed;
  return ok({ ok: true });
}

function pin(ctx: Context): Reply {
  const conversation = ownConversation(ctx);
  const pinned = ctx.json()['pinned'];
  if (typeof pinned !== 'boolean') throw new HttpError(400, MSG.badParam);
  conversation.pinned = pinned;
  conversation.pinnedAt = pinned ? ctx.store.now() : null;
  return ok({ ok: true });
}

function remove(ctx: Context): Reply {
  const conversation = ownConversation(ctx);
  ctx.store.conversations.byId.delete(conversation.id);
  ctx.store.agentHooks.conversationDeleted(conversation.id);
  return ok({ ok: true });
}

function removeMessage(ctx: Context): Reply {
  const user = signedIn(ctx);
  const id = ctx.params['id'] ?? '';
  for (const c of ctx.store.conversations.byId.values()) {
    if (c.userId !== user.id) continue;
    const index = c.messages.findIndex((m) => m.id === id);
    if (index >= 0) {
      c.messages.splice(index, 1);
      return ok({ ok: true });
    }
  }
  throw new HttpError(404, CONV_MSG.messageNotFound);
}

function chatUpload(ctx: Context): Reply {
  const user = signedIn(ctx);
  const sessionId = ctx.url.searchParams.get('sessionId');
  if (sessionId === null || sessionId === '') throw new HttpError(400, MSG.badParam);
  const parts = formParts(ctx.req.headers['content-type'], ctx.body);
  const files = parts.filter((p) => p.name === 'file' && p.filename !== null);
  if (files.length !== 1) throw new HttpError(400, CONV_MSG.uploadMissing);
  const file = files[0]!;
  if (file.data.length > CHAT_UPLOAD_MAX_BYTES) throw new HttpError(413, CONV_MSG.uploadTooLarge);
  // The name only labels the file; the stored path is made here, so no part of it comes from the client.
  const name = (file.filename ?? 'file').replace(/[\\/]/g, '_').slice(0, 200) || 'file';
  const served = ctx.store.conversations.putFile(user.id, name, file.contentType, Buffer.from(file.data)).slice(CHAT_FILE_PREFIX.length);
  const serverPath = `/uploads/${user.id}/${served}/${name}`;
  ctx.store.conversations.uploads.set(serverPath, served);
  return ok({ serverPath, size: file.data.length, mimeType: file.contentType });
}

function serveFile(ctx: Context): Reply {
  const name = ctx.params['name'] ?? '';
  const file = /^[0-9a-f]{32}$/.test(name) ? ctx.store.conversations.files.get(name) : undefined;
  if (!file) throw new HttpError(404, '文件不存在');
  return fileReply(file);
}

/** The content of the newest attachment of the conversation that `matches`: its served file, else its inline Base64. */
function attachmentContent(ctx: Context, conversation: ConversationRecord, matches: (a: StoredAttachment) => boolean): Reply {
  for (let i = conversation.messages.length - 1; i >= 0; i--) {
    const found = conversation.messages[i]!.attachments.find(matches);
    if (!found) continue;
    const served = /\/api\/files\/chat\/([0-9a-f]{32})$/.exec(found.url ?? '')?.[1];
    const file = served ? ctx.store.conversations.files.get(served) : undefined;
    if (file && file.ownerId === conversation.userId) return fileReply(file);
    if (typeof found.data === 'string' && found.data !== '' && !found.data.startsWith('http')) {
      return fileReply({ name: found.name, mimeType: found.mimeType || 'application/octet-stream', data: Buffer.from(found.data, 'base64') });
    }
    break;
  }
  throw new HttpError(404, '文件不存在');
}

function conversationAttachment(ctx: Context): Reply {
  const name = ctx.params['name'] ?? '';
  return attachmentContent(ctx, ownConversation(ctx), (a) => a.name === name);
}

function downloadUpload(ctx: Context): Reply {
  const user = signedIn(ctx);
  const match = UPLOAD_PATH.exec(ctx.url.searchParams.get('path') ?? '');
  if (!match) throw new HttpError(400, MSG.badParam);
  const conversation = ctx.store.conversations.own(user.id, match[1]!);
  if (!conversation) throw new HttpError(404, '文件不存在');
  return attachmentContent(ctx, conversation, (a) => storedUploadName(a.name) === match[2]);
}

export const conversationRoutes: Route[] = [
  { method: 'GET', pattern: '/api/conversations', auth: true, handle: list },
  { method: 'GET', pattern: '/api/conversations/:id/messages', auth: true, handle: messages },
  { method: 'PATCH', pattern: '/api/conversations/:id', auth: true, handle: rename },
  { method: 'DELETE', pattern: '/api/conversations/:id', auth: true, handle: remove },
  { method: 'PUT', pattern: '/api/conversations/:id/pin', auth: true, handle: pin },
  { method: 'DELETE', pattern: '/api/messages/:id', auth: true, handle: removeMessage },
  {
    method: 'POST',
    pattern: '/api/files/chat-upload',
    auth: true,
    bodyLimit: CHAT_UPLOAD_MAX_BYTES + 64 * 1024,
    tooLargeMessage: CONV_MSG.uploadTooLarge,
    handle: chatUpload,
  },
  { method: 'GET', pattern: '/api/files/chat/:name', handle: serveFile },
  { method: 'GET', pattern: '/api/conversations/:id/attachments/:name', auth: true, handle: conversationAttachment },
  { method: 'GET', pattern: '/api/files/download', auth: true, handle: downloadUpload },
];

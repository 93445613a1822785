// Page-wide bookkeeping beside the chat store: streaming pointers, running
// turns and the redirects from client-made ids to the service's ids. Lost
// when the page reloads.

const streamingMessageIds = new Map<string, string>();
const activeTurns = new Map<string, string>();
const conversationIdRedirects = new Map<string, string>();

const REDIRECT_STEPS = 10;

export function getStreamingMessageId(conversationId: string): string | null {
  if (!conversationId) return null;
  return streamingMessageIds.get(conversationId) ?? null;
}

export function setStreamingMessageId(conversationId: string, messageId: string | null): void {
  if (!conversationId) return;
  if (!messageId) streamingMessageIds.delete(conversationId);
  else streamingMessageIds.set(conversationId, messageId);
}

export function clearStreamingMessageId(conversationId: string): void {
  streamingMessageIds.delete(conversationId);
}

export function clearAllStreamingMessageIds(): void {
  streamingMessageIds.clear();
}

export function markTurnActive(conversationId: string, workspaceId: string): void {
  if (!conversationId) return;
  activeTurns.set(conversationId, workspaceId);
}

export function markTurnInactive(conversationId: string): void {
  activeTurns.delete(conversationId);
}

/** Moves a running turn to the new id; the moved entry counts as the newest. */
export function renameActiveTurn(oldId: string, newId: string): void {
  if (!activeTurns.has(oldId) || !newId) return;
  const workspaceId = activeTurns.get(oldId) as string;
  activeTurns.delete(oldId);
  activeTurns.delete(newId);
  activeTurns.set(newId, workspaceId);
}

export function getActiveTurnConversations(workspaceId: string): string[] {
  const ids: string[] = [];
  for (const [conversationId, ws] of activeTurns) if (ws === workspaceId) ids.push(conversationId);
  return ids;
}

export function isTurnActive(conversationId: string): boolean {
  return activeTurns.has(conversationId);
}

export function clearActiveTurns(): void {
  activeTurns.clear();
}

export function recordConversationRedirect(clientId: string, serviceId: string): void {
  if (!clientId || !serviceId) return;
  conversationIdRedirects.set(clientId, serviceId);
}

/** Follows the redirects for at most ten steps; a self-pointing entry ends the walk. */
export function resolveConversationId(id: string): string {
  let current = id;
  for (let step = 0; step < REDIRECT_STEPS; step++) {
    const next = conversationIdRedirects.get(current);
    if (next === undefined || next === current) break;
    current = next;
  }
  return current;
}

/** Test-only reset of every map here. */
export function resetTurnMapsForTests(): void {
  streamingMessageIds.clear();
  activeTurns.clear();
  conversationIdRedirects.clear();
}

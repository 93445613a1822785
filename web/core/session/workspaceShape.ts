// Workspaces as the client keeps them, from a service reply or a stored session.
import type { Workspace } from './types';
import { isId, isRecord } from './valueGuards';

function textOrNull(value: unknown): string | null {
  return typeof value === 'string' ? value : null;
}

/**
 * The usable part of a workspace record, or null when it has no text id. A
 * name that is not text becomes ""; an icon or description that is not text
 * becomes null, so the card falls back to its letter.
 */
export function toWorkspace(value: unknown): Workspace | null {
  if (!isRecord(value) || !isId(value.id)) return null;
  const workspace: Workspace = { id: value.id, name: typeof value.name === 'string' ? value.name : '' };
  if (value.icon !== undefined) workspace.icon = textOrNull(value.icon);
  if (value.description !== undefined) workspace.description = textOrNull(value.description);
  if (typeof value.isDefault === 'boolean') workspace.isDefault = value.isDefault;
  return workspace;
}

/**
 * The usable workspaces of a list, in order. Anything but a list counts as
 * empty; an unusable entry, or a second entry with the same id, is dropped,
 * since the screens select and key the cards by id.
 */
export function toWorkspaceList(value: unknown): Workspace[] {
  if (!Array.isArray(value)) return [];
  const seen = new Set<string>();
  const list: Workspace[] = [];
  for (const entry of value) {
    const workspace = toWorkspace(entry);
    if (!workspace || seen.has(workspace.id)) continue;
    seen.add(workspace.id);
    list.push(workspace);
  }
  return list;
}

// The workspace's platform credentials on the service. Values go up and never come back: the
// list carries only the names of the stored fields. Nothing here logs a body.
import { listReply, listReplyOrEmpty } from '../../core/api/listReply';
import { request } from '../../core/api/request';
import { isRecord } from '../../core/session/valueGuards';

export interface PlatformCredential {
  id: string;
  platform: string;
  name: string;
  kind: string;
  isDefault: boolean;
  status: string;
  statusNote?: string;
  expiresAt?: string;
  lastUsedAt?: string;
  lastVerifiedAt?: string;
  fieldKeys: string[];
}

export interface FieldTemplate {
  key: string;
  type: string;
}

export interface CredentialList {
  items: PlatformCredential[];
  platforms: string[];
  fieldTemplates: Record<string, FieldTemplate[]>;
}

export interface CredentialUsage {
  id: string;
  action: string;
  detail?: string;
  createdAt: string;
}

const text = (v: unknown): string => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');
const optionalText = (v: unknown): string | undefined => (typeof v === 'string' && v !== '' ? v : undefined);

function credentialOf(v: unknown): PlatformCredential | null {
  if (!isRecord(v)) return null;
  const id = text(v['id']);
  if (id === '') return null;
  return {
    id,
    platform: text(v['platform']),
    name: text(v['name']),
    kind: text(v['kind']),
    isDefault: v['isDefault'] === true,
    status: text(v['status']),
    statusNote: optionalText(v['statusNote']),
    expiresAt: optionalText(v['expiresAt']),
    lastUsedAt: optionalText(v['lastUsedAt']),
    lastVerifiedAt: optionalText(v['lastVerifiedAt']),
    fieldKeys: Array.isArray(v['fieldKeys']) ? v['fieldKeys'].filter((k): k is string => typeof k === 'string') : [],
  };
}

/** The list call's reply; null (a failed call) when it holds no list of accounts. */
export function credentialListShape(reply: unknown): CredentialList | null {
  const items = listReply(reply, 'items', credentialOf);
  if (items === null || !isRecord(reply)) return null;
  const platforms = [...new Set(listReply(reply, 'platforms', (p) => (typeof p === 'string' && p !== '' ? p : null)) ?? [])];
  const fieldTemplates: Record<string, FieldTemplate[]> = {};
  if (isRecord(reply['fieldTemplates'])) {
    for (const [platform, list] of Object.entries(reply['fieldTemplates'])) {
      const templates = listReply(list, null, templateOf);
      if (templates !== null) fieldTemplates[platform] = templates;
    }
  }
  return { items, platforms, fieldTemplates };
}

// A template without a type is typed in a password input.
function templateOf(t: unknown): FieldTemplate | null {
  return isRecord(t) && typeof t['key'] === 'string' && t['key'] !== '' ? { key: t['key'], type: typeof t['type'] === 'string' ? t['type'] : 'password' } : null;
}

export function credentialsPath(workspaceId: string): string {
  return `/api/user/workspaces/${encodeURIComponent(workspaceId)}/credentials`;
}

const itemPath = (ws: string, id: string) => `${credentialsPath(ws)}/${encodeURIComponent(id)}`;

export function fetchCredentials(ws: string): Promise<CredentialList> {
  return request('GET', credentialsPath(ws), undefined, credentialListShape);
}

export async function createCredential(ws: string, platform: string, name: string, fields: Record<string, string>, extra: Record<string, unknown> = {}): Promise<void> {
  await request('POST', credentialsPath(ws), { platform, name, fields, ...extra });
}

export async function updateCredential(ws: string, id: string, patch: { fields?: Record<string, string>; removeFields?: string[] }): Promise<void> {
  await request('PUT', itemPath(ws, id), patch);
}

export async function deleteCredential(ws: string, id: string): Promise<void> {
  await request('DELETE', itemPath(ws, id));
}

export async function setDefaultCredential(ws: string, id: string): Promise<void> {
  await request('POST', `${itemPath(ws, id)}/default`);
}

export function verifyCredential(ws: string, id: string): Promise<{ status: string; note?: string }> {
  return request('POST', `${itemPath(ws, id)}/verify`, undefined, (reply) =>
    isRecord(reply) ? { status: text(reply['status']), note: optionalText(reply['note']) } : null,
  );
}

function usageOf(u: unknown, i: number): CredentialUsage | null {
  if (!isRecord(u)) return null;
  return { id: text(u['id']) || `#${i}`, action: text(u['action']), detail: optionalText(u['detail']), createdAt: text(u['createdAt']) };
}

/** A usage log reply: its `items` (none when it has none); null when `items` is no list. */
export function credentialUsagesShape(reply: unknown): { items: CredentialUsage[] } | null {
  let i = 0;
  const items = listReplyOrEmpty(reply, 'items', (u) => usageOf(u, i++));
  return items === null ? null : { items };
}

export function fetchCredentialUsages(ws: string, id: string): Promise<{ items: CredentialUsage[] }> {
  return request('GET', `${itemPath(ws, id)}/usages`, undefined, credentialUsagesShape);
}

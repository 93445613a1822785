// The workspace's platform credentials on the service. Values go up and never come back: the
// list carries only the names of the stored fields. Nothing here logs a body.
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

type Obj = Record<string, unknown>;
const text = (v: unknown): string => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');
const optionalText = (v: unknown): string | undefined => (typeof v === 'string' && v !== '' ? v : undefined);

function credentialOf(v: Obj): PlatformCredential | null {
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

export function credentialListShape(reply: unknown): CredentialList | null {
  if (!isRecord(reply)) return null;
  const items = Array.isArray(reply['items']) ? reply['items'].filter(isRecord).map(credentialOf).filter((c): c is PlatformCredential => c !== null) : [];
  const platforms = Array.isArray(reply['platforms']) ? [...new Set(reply['platforms'].filter((p): p is string => typeof p === 'string' && p !== ''))] : [];
  const fieldTemplates: Record<string, FieldTemplate[]> = {};
  if (isRecord(reply['fieldTemplates'])) {
    for (const [platform, list] of Object.entries(reply['fieldTemplates'])) {
      if (!Array.isArray(list)) continue;
      fieldTemplates[platform] = list
        .filter(isRecord)
        .filter((t) => typeof t['key'] === 'string' && t['key'] !== '')
        // A template without a type is typed in a password input.
        .map((t) => ({ key: t['key'] as string, type: typeof t['type'] === 'string' ? t['type'] : 'password' }));
    }
  }
  return { items, platforms, fieldTemplates };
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

export function fetchCredentialUsages(ws: string, id: string): Promise<{ items: CredentialUsage[] }> {
  return request('GET', `${itemPath(ws, id)}/usages`, undefined, (reply) => ({
    items: isRecord(reply) && Array.isArray(reply['items'])
      ? reply['items'].filter(isRecord).map((u, i) => ({ id: text(u['id']) || String(i), action: text(u['action']), detail: optionalText(u['detail']), createdAt: text(u['createdAt']) }))
      : [],
  }));
}

// What a workspace lets the agent reach outside: platform credentials under
// /api/user/workspaces/<id>/credentials and MCP entries under /api/user/workspaces/<id>/mcp.
// Credential values are kept but never returned; MCP entries are only stored, never started or
// connected. No value of a credential or an MCP token is ever written to a log.
// The routes are in routes/connectors.ts.
import { randomBytes } from 'node:crypto';
import { HttpError, MSG } from './http.ts';
import { type JsonObject } from './rules.ts';

export const CONNECTOR_MSG = {
  workspaceNotFound: '工作空间不存在',
  credentialNotFound: '凭据不存在',
  platformUnknown: '不支持的平台',
  nameRequired: '账号别名不能为空',
  nameTooLong: '账号别名不能超过50个字符',
  fieldsRequired: '至少填写一个字段',
  fieldName: '字段名不合法',
  fieldValue: '字段值不能为空',
  mcpNotFound: 'MCP 服务不存在',
  mcpName: 'MCP 服务名称不能为空',
  mcpTransport: '传输方式只能是 http 或 stdio',
  mcpUrl: '服务 URL 不能为空',
  mcpCommand: '命令不能为空',
} as const;

export const PLATFORMS = ['wechat_mp', 'douyin', 'video', 'xiaohongshu', 'custom'] as const;

export type FieldTemplate = { key: string; type?: 'password' | 'text' | 'longtext' };

export const FIELD_TEMPLATES: Record<string, FieldTemplate[]> = {
  wechat_mp: [
    { key: 'appid', type: 'text' },
    { key: 'appsecret', type: 'password' },
  ],
  // No type: the client shows a password input.
  douyin: [{ key: 'client_key', type: 'text' }, { key: 'client_secret' }],
  video: [{ key: 'cookie', type: 'longtext' }],
  xiaohongshu: [{ key: 'cookie', type: 'longtext' }],
  custom: [],
};

const FIELD_NAME = /^[A-Za-z][A-Za-z0-9_]{0,59}$/;
const FIELD_VALUE_MAX = 64 * 1024;
export const NAME_MAX = 50;
const MCP_TEXT_MAX = 2000;

export interface CredentialRecord {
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
  /** Field name → value; kept for the agent, never sent to a client. */
  fields: Map<string, string>;
  usages: { id: string; action: string; detail?: string; createdAt: string }[];
  /** What the next test answers; `valid` when unset. */
  verifyAs?: { status: string; note?: string };
}

export interface McpRecord {
  id: string;
  name: string;
  transport: 'http' | 'stdio';
  url: string;
  command: string;
  args: string;
  enabled: boolean;
  /** Kept for the connection, never returned. */
  headers: Record<string, string> | null;
}

export class Connectors {
  /** Workspace id → its credentials, in creation order. */
  readonly credentials = new Map<string, CredentialRecord[]>();
  /** Workspace id → its MCP entries, in creation order. */
  readonly mcp = new Map<string, McpRecord[]>();

  clear(): void {
    this.credentials.clear();
    this.mcp.clear();
  }

  credentialsOf(workspaceId: string): CredentialRecord[] {
    let list = this.credentials.get(workspaceId);
    if (!list) this.credentials.set(workspaceId, (list = []));
    return list;
  }

  mcpOf(workspaceId: string): McpRecord[] {
    let list = this.mcp.get(workspaceId);
    if (!list) this.mcp.set(workspaceId, (list = []));
    return list;
  }
}

export function publicCredential(c: CredentialRecord) {
  const { id, platform, name, kind, isDefault, status, statusNote, expiresAt, lastUsedAt, lastVerifiedAt } = c;
  return { id, platform, name, kind, isDefault, status, statusNote, expiresAt, lastUsedAt, lastVerifiedAt, fieldKeys: [...c.fields.keys()] };
}

export function publicMcp(m: McpRecord) {
  const { id, name, transport, url, command, args, enabled } = m;
  return { id, name, transport, url, command, args, enabled };
}

export function newId(prefix: string): string {
  return `${prefix}-${randomBytes(6).toString('hex')}`;
}

/** `fields`: an object of field name → non-empty text. */
export function fieldsOf(body: JsonObject, key: string): Map<string, string> | undefined {
  const raw = body[key];
  if (raw === undefined) return undefined;
  if (typeof raw !== 'object' || raw === null || Array.isArray(raw)) throw new HttpError(400, MSG.badParam);
  const out = new Map<string, string>();
  for (const [name, value] of Object.entries(raw as JsonObject)) {
    if (!FIELD_NAME.test(name)) throw new HttpError(400, CONNECTOR_MSG.fieldName);
    if (typeof value !== 'string' || value === '') throw new HttpError(400, CONNECTOR_MSG.fieldValue);
    if (value.length > FIELD_VALUE_MAX) throw new HttpError(400, MSG.tooLarge);
    out.set(name, value);
  }
  return out;
}

export function mcpText(body: JsonObject, key: string, message: string): string {
  const value = body[key];
  if (typeof value !== 'string' || value.trim() === '') throw new HttpError(400, message);
  if (value.length > MCP_TEXT_MAX) throw new HttpError(400, MSG.tooLarge);
  return value;
}

export const CRED = '/api/user/workspaces/:ws/credentials';
export const MCP = '/api/user/workspaces/:ws/mcp';

/** The demo's accounts and MCP entries in a workspace: one of each kind the screens show. */
export function seedDemoConnectors(connectors: Connectors, workspaceId: string, now: number): void {
  const iso = (daysAgo: number) => new Date(now - daysAgo * 86_400_000).toISOString();
  const creds = connectors.credentialsOf(workspaceId);
  creds.push(
    {
      id: newId('cred'), platform: 'wechat_mp', name: '公众号主号', kind: 'api', isDefault: true, status: 'valid',
      lastUsedAt: iso(1), lastVerifiedAt: iso(3),
      fields: new Map([['appid', 'wx0000demo'], ['appsecret', 'demo-secret']]),
      usages: [
        { id: newId('use'), action: 'publish', detail: '发布文章《一周产品动态》', createdAt: iso(1) },
        { id: newId('use'), action: 'stats', detail: '读取近7日阅读数据', createdAt: iso(2) },
      ],
    },
    {
      id: newId('cred'), platform: 'wechat_mp', name: '备用号', kind: 'api', isDefault: false, status: 'restricted',
      statusNote: '账号被限制群发', lastVerifiedAt: iso(5),
      fields: new Map([['appid', 'wx0000back'], ['appsecret', 'backup-secret']]), usages: [],
      verifyAs: { status: 'restricted', note: '账号被限制群发' },
    },
    {
      id: newId('cred'), platform: 'douyin', name: '抖音号', kind: 'session', isDefault: true, status: 'valid',
      expiresAt: iso(2), lastUsedAt: iso(9),
      fields: new Map([['SESSION', 'demo-session']]), usages: [],
      verifyAs: { status: 'expired', note: '登录态已过期，请重新扫码' },
    },
    {
      id: newId('cred'), platform: 'xiaohongshu', name: '小红书店铺', kind: 'api', isDefault: true, status: 'invalid',
      statusNote: 'cookie 已失效',
      fields: new Map([['cookie', 'a=1; b=2']]), usages: [],
      verifyAs: { status: 'invalid', note: 'cookie 已失效' },
    },
  );
  connectors.mcpOf(workspaceId).push(
    { id: newId('mcp'), name: '企业搜索', transport: 'http', url: 'https://mcp.example.com/search/mcp', command: '', args: '', enabled: true, headers: { Authorization: 'Bearer demo' } },
    { id: newId('mcp'), name: '本地文件', transport: 'stdio', url: '', command: 'npx', args: '-y @modelcontextprotocol/server-filesystem /data', enabled: false, headers: null },
  );
}

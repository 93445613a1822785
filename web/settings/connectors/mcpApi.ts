// The workspace's MCP entries on the service. The client only records, switches and removes them;
// the token goes up in the create body and is never read back.
import { listReplyOrEmpty } from '../../core/api/listReply';
import { request } from '../../core/api/request';
import { isRecord } from '../../core/session/valueGuards';

export interface McpService {
  id: string;
  name: string;
  transport: string;
  url: string;
  command: string;
  args: string;
  enabled: boolean;
}

export type McpCreateBody =
  | { name: string; transport: 'http'; url: string; headers?: { Authorization: string } }
  | { name: string; transport: 'stdio'; command: string; args: string; headers?: { Authorization: string } };

const text = (v: unknown) => (typeof v === 'string' ? v : '');

export function mcpServicesPath(workspaceId: string): string {
  return `/api/user/workspaces/${encodeURIComponent(workspaceId)}/mcp`;
}

function mcpServiceOf(m: unknown): McpService | null {
  if (!isRecord(m) || text(m['id']) === '') return null;
  return {
    id: text(m['id']),
    name: text(m['name']),
    transport: text(m['transport']),
    url: text(m['url']),
    command: text(m['command']),
    args: text(m['args']),
    enabled: m['enabled'] === true,
  };
}

/** The entries of the reply's `items` (none when it has none); null (a failed call) when `items` is no list. */
export function mcpListShape(reply: unknown): McpService[] | null {
  return listReplyOrEmpty(reply, 'items', mcpServiceOf);
}

export function fetchMcpServices(ws: string): Promise<McpService[]> {
  return request('GET', mcpServicesPath(ws), undefined, mcpListShape);
}

export async function createMcpService(ws: string, body: McpCreateBody): Promise<void> {
  await request('POST', mcpServicesPath(ws), body);
}

export async function updateMcpService(ws: string, id: string, patch: { enabled: boolean }): Promise<void> {
  await request('PATCH', `${mcpServicesPath(ws)}/${encodeURIComponent(id)}`, patch);
}

export async function deleteMcpService(ws: string, id: string): Promise<void> {
  await request('DELETE', `${mcpServicesPath(ws)}/${encodeURIComponent(id)}`);
}

/** The create body of the form: trimmed texts, only the chosen transport's fields, the token only when typed. */
export function mcpCreateBody(form: { name: string; transport: 'http' | 'stdio'; url: string; command: string; args: string; token: string }): McpCreateBody {
  const token = form.token.trim();
  const headers = token !== '' ? { headers: { Authorization: `Bearer ${token}` } } : {};
  const name = form.name.trim();
  return form.transport === 'http'
    ? { name, transport: 'http', url: form.url.trim(), ...headers }
    : { name, transport: 'stdio', command: form.command.trim(), args: form.args.trim(), ...headers };
}

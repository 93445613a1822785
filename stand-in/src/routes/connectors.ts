// The connector routes of a workspace: platform credentials and MCP entries. The records and the state are in ../connectors.ts.
import { HttpError, MSG, ok, type Reply } from '../http.ts';
import type { Context, Route } from '../router.ts';
import { charLength, hasControlChars, type JsonObject } from '../rules.ts';
import { CONNECTOR_MSG, CRED, type CredentialRecord, FIELD_TEMPLATES, fieldsOf, MCP, type McpRecord, mcpText, NAME_MAX, newId, PLATFORMS, publicCredential, publicMcp } from '../connectors.ts';

function workspaceOf(ctx: Context): string {
  if (!ctx.user) throw new HttpError(401, MSG.unauthorized);
  const id = ctx.params['ws'] ?? '';
  if (!ctx.store.ownWorkspace(ctx.user.id, id)) throw new HttpError(404, CONNECTOR_MSG.workspaceNotFound);
  return id;
}

function credentialOf(ctx: Context): { list: CredentialRecord[]; credential: CredentialRecord } {
  const list = ctx.store.connectors.credentialsOf(workspaceOf(ctx));
  const credential = list.find((c) => c.id === ctx.params['id']);
  if (!credential) throw new HttpError(404, CONNECTOR_MSG.credentialNotFound);
  return { list, credential };
}

function listCredentials(ctx: Context): Reply {
  const list = ctx.store.connectors.credentialsOf(workspaceOf(ctx));
  return ok({ items: list.map(publicCredential), platforms: [...PLATFORMS], fieldTemplates: FIELD_TEMPLATES });
}

function createCredential(ctx: Context): Reply {
  const list = ctx.store.connectors.credentialsOf(workspaceOf(ctx));
  const body = ctx.json();
  const platform = body['platform'];
  if (typeof platform !== 'string' || !(PLATFORMS as readonly string[]).includes(platform)) throw new HttpError(400, CONNECTOR_MSG.platformUnknown);
  const rawName = body['name'];
  const name = typeof rawName === 'string' ? rawName.trim() : '';
  if (name === '') throw new HttpError(400, CONNECTOR_MSG.nameRequired);
  if (charLength(name) > NAME_MAX || hasControlChars(name)) throw new HttpError(400, CONNECTOR_MSG.nameTooLong);
  const fields = fieldsOf(body, 'fields');
  if (!fields || fields.size === 0) throw new HttpError(400, CONNECTOR_MSG.fieldsRequired);
  const kind = body['kind'] === 'session' ? 'session' : 'api';
  const credential: CredentialRecord = {
    id: newId('cred'),
    platform,
    name,
    kind,
    isDefault: !list.some((c) => c.platform === platform),
    status: 'unknown',
    fields,
    usages: [],
  };
  list.push(credential);
  return ok(publicCredential(credential));
}

function updateCredential(ctx: Context): Reply {
  const { credential } = credentialOf(ctx);
  const body = ctx.json();
  const fields = fieldsOf(body, 'fields');
  const remove = body['removeFields'];
  if (remove !== undefined && (!Array.isArray(remove) || remove.some((k) => typeof k !== 'string'))) throw new HttpError(400, MSG.badParam);
  for (const [key, value] of fields ?? []) credential.fields.set(key, value);
  // Removal comes last: a name both overwritten and removed is removed.
  for (const key of (remove as string[] | undefined) ?? []) credential.fields.delete(key);
  credential.usages.unshift({ id: newId('use'), action: 'update', detail: '凭据已覆盖', createdAt: new Date(ctx.store.now()).toISOString() });
  return ok(publicCredential(credential));
}

function deleteCredential(ctx: Context): Reply {
  const { list, credential } = credentialOf(ctx);
  list.splice(list.indexOf(credential), 1);
  if (credential.isDefault) {
    const next = list.find((c) => c.platform === credential.platform);
    if (next) next.isDefault = true;
  }
  return ok({ ok: true });
}

function setDefault(ctx: Context): Reply {
  const { list, credential } = credentialOf(ctx);
  for (const c of list) if (c.platform === credential.platform) c.isDefault = c === credential;
  return ok({ ok: true });
}

function verify(ctx: Context): Reply {
  const { credential } = credentialOf(ctx);
  const outcome = credential.verifyAs ?? { status: 'valid' };
  const at = new Date(ctx.store.now()).toISOString();
  credential.status = outcome.status;
  credential.statusNote = outcome.note;
  credential.lastVerifiedAt = at;
  credential.usages.unshift({ id: newId('use'), action: 'verify', detail: `连接测试：${outcome.status}`, createdAt: at });
  return ok({ status: outcome.status, note: outcome.note });
}

function usages(ctx: Context): Reply {
  return ok({ items: credentialOf(ctx).credential.usages });
}

function listMcp(ctx: Context): Reply {
  return ok({ items: ctx.store.connectors.mcpOf(workspaceOf(ctx)).map(publicMcp) });
}

function createMcp(ctx: Context): Reply {
  const list = ctx.store.connectors.mcpOf(workspaceOf(ctx));
  const body = ctx.json();
  const name = mcpText(body, 'name', CONNECTOR_MSG.mcpName);
  const transport = body['transport'];
  if (transport !== 'http' && transport !== 'stdio') throw new HttpError(400, CONNECTOR_MSG.mcpTransport);
  const url = transport === 'http' ? mcpText(body, 'url', CONNECTOR_MSG.mcpUrl) : '';
  const command = transport === 'stdio' ? mcpText(body, 'command', CONNECTOR_MSG.mcpCommand) : '';
  const args = transport === 'stdio' && typeof body['args'] === 'string' ? body['args'] : '';
  const rawHeaders = body['headers'];
  let headers: Record<string, string> | null = null;
  if (rawHeaders !== undefined) {
    if (typeof rawHeaders !== 'object' || rawHeaders === null || Array.isArray(rawHeaders)) throw new HttpError(400, MSG.badParam);
    headers = {};
    for (const [k, v] of Object.entries(rawHeaders as JsonObject)) {
      if (typeof v !== 'string') throw new HttpError(400, MSG.badParam);
      headers[k] = v;
    }
  }
  const entry: McpRecord = { id: newId('mcp'), name, transport, url, command, args, enabled: true, headers };
  list.push(entry);
  return ok(publicMcp(entry));
}

function mcpEntryOf(ctx: Context): { list: McpRecord[]; entry: McpRecord } {
  const list = ctx.store.connectors.mcpOf(workspaceOf(ctx));
  const entry = list.find((m) => m.id === ctx.params['id']);
  if (!entry) throw new HttpError(404, CONNECTOR_MSG.mcpNotFound);
  return { list, entry };
}

function updateMcp(ctx: Context): Reply {
  const { entry } = mcpEntryOf(ctx);
  const enabled = ctx.json()['enabled'];
  if (typeof enabled !== 'boolean') throw new HttpError(400, MSG.badParam);
  entry.enabled = enabled;
  return ok(publicMcp(entry));
}

function deleteMcp(ctx: Context): Reply {
  const { list, entry } = mcpEntryOf(ctx);
  list.splice(list.indexOf(entry), 1);
  return ok({ ok: true });
}

export const connectorRoutes: Route[] = [
  { method: 'GET', pattern: CRED, auth: true, handle: listCredentials },
  { method: 'POST', pattern: CRED, auth: true, handle: createCredential },
  { method: 'PUT', pattern: `${CRED}/:id`, auth: true, handle: updateCredential },
  { method: 'DELETE', pattern: `${CRED}/:id`, auth: true, handle: deleteCredential },
  { method: 'POST', pattern: `${CRED}/:id/default`, auth: true, handle: setDefault },
  { method: 'POST', pattern: `${CRED}/:id/verify`, auth: true, handle: verify },
  { method: 'GET', pattern: `${CRED}/:id/usages`, auth: true, handle: usages },
  { method: 'GET', pattern: MCP, auth: true, handle: listMcp },
  { method: 'POST', pattern: MCP, auth: true, handle: createMcp },
  { method: 'PATCH', pattern: `${MCP}/:id`, auth: true, handle: updateMcp },
  { method: 'DELETE', pattern: `${MCP}/:id`, auth: true, handle: deleteMcp },
];

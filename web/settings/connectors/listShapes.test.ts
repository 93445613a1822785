// What the connector lists take from a reply: each element checked as it enters (a bad one left
// out with a console line), something else than a list read as a failed call rather than an empty
// list, and MCP's `items` left out read as none, as the service leaves out an empty list.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { credentialListShape, credentialUsagesShape } from './credentialsApi';
import { mcpListShape } from './mcpApi';

afterEach(() => vi.restoreAllMocks());

const MCP = { id: 'm1', name: '搜索', transport: 'http', url: 'https://a.example', enabled: true };
const ACCOUNT = { id: 'c1', platform: 'wechat_mp', name: '主号', kind: 'api', isDefault: true, status: 'valid', fieldKeys: ['appid', 7] };

describe('list replies of the connectors', () => {
  it.each<[string, (reply: unknown) => unknown, unknown, string[] | null, boolean]>([
    ['MCP: good entries', mcpListShape, { items: [MCP] }, ['m1'], false],
    ['MCP: bad entries left out', mcpListShape, { items: [null, 'x', { name: 'no id' }, MCP, { id: 5 }] }, ['m1'], true],
    ['MCP: items not a list', mcpListShape, { items: { m1: MCP } }, null, false],
    ['MCP: no items', mcpListShape, {}, [], false],
    ['MCP: items null', mcpListShape, { items: null }, null, false],
    ['accounts: no items', (r) => credentialListShape(r)?.items ?? null, { platforms: ['wechat_mp'] }, null, false],
    ['MCP: a bare list', mcpListShape, [MCP], null, false],
    ['accounts: good entries', (r) => credentialListShape(r)?.items, { items: [ACCOUNT], platforms: ['wechat_mp'] }, ['c1'], false],
    ['accounts: bad entries left out', (r) => credentialListShape(r)?.items ?? null, { items: [ACCOUNT, { platform: 'x' }, 3] }, ['c1'], true],
    ['accounts: items not a list', (r) => credentialListShape(r)?.items ?? null, { items: 'none', platforms: ['wechat_mp'] }, null, false],
    ['usage log: entries', (r) => credentialUsagesShape(r)?.items ?? null, { items: [{ id: 'u1', action: '发布' }] }, ['u1'], false],
    ['usage log: no items', (r) => credentialUsagesShape(r)?.items ?? null, {}, [], false],
    ['usage log: items not a list', (r) => credentialUsagesShape(r)?.items ?? null, { items: 'none' }, null, false],
    ['accounts: a bare list', (r) => credentialListShape(r)?.items ?? null, [ACCOUNT], null, false],
  ])('%s', (_what, shape, reply, ids, warned) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const got = shape(reply) as { id: string }[] | null;
    expect(got === null ? null : got.map((e) => e.id)).toEqual(ids);
    expect(warn).toHaveBeenCalledTimes(warned ? 1 : 0);
  });

  it('keeps what an account list carries beside its items', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const list = credentialListShape({
      items: [ACCOUNT],
      platforms: ['wechat_mp', '', 'wechat_mp', 3, 'douyin'],
      fieldTemplates: { wechat_mp: [{ key: 'appid', type: 'text' }, { key: 'secret' }, { type: 'text' }], douyin: 'none' },
    });
    expect(list).toEqual({
      items: [{ ...ACCOUNT, fieldKeys: ['appid'], statusNote: undefined, expiresAt: undefined, lastUsedAt: undefined, lastVerifiedAt: undefined }],
      platforms: ['wechat_mp', 'douyin'],
      fieldTemplates: { wechat_mp: [{ key: 'appid', type: 'text' }, { key: 'secret', type: 'password' }] },
    });
  });
});

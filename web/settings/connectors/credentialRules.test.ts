import { describe, expect, it } from 'vitest';
import { collectAddFields, customAccessPrompt, overwritePatch, platformName, shownStatus, statusMeta } from './credentialRules';
import { credentialListShape } from './credentialsApi';
import { mcpCreateBody } from './mcpApi';

const row = (key: string, value: string) => ({ uid: `cf_${key}_${value}`, key, value });
const templates = [{ key: 'appid', type: 'text' }];

describe('collecting the fields of a new account', () => {
  it.each([
    ['a template left empty', [], { appid: '  ' }, '「公众号」需要填写 appid'],
    ['a name starting with a digit', [row('9KEY', 'v')], { appid: 'x' }, '自定义字段名不合法：9KEY'],
    ['a name with a dash', [row('A-B', 'v')], { appid: 'x' }, '自定义字段名不合法：A-B'],
    ['a 61-character name', [row(`A${'B'.repeat(60)}`, 'v')], { appid: 'x' }, `自定义字段名不合法：A${'B'.repeat(60)}`],
    ['a value without a name', [row('  ', 'v')], { appid: 'x' }, '自定义字段名不合法：(空)'],
    ['a name without a value', [row('KEY', '  ')], { appid: 'x' }, '自定义字段「KEY」缺少值'],
    ['two rows of one name', [row('KEY', '1'), row('key', '2')], { appid: 'x' }, '字段「KEY」与模板重复'],
  ])('refuses %s', (_, rows, values, error) => {
    expect(collectAddFields('公众号', templates, values, rows)).toEqual({ error });
  });

  it('trims, upper-cases custom names, skips empty rows and tells APPID from appid', () => {
    const result = collectAddFields('公众号', templates, { appid: ' wx1 ' }, [row('api_key', ' v1 '), row(' ', ' '), row('APPID', 'v2')]);
    expect(result).toEqual({ fields: { appid: 'wx1', API_KEY: 'v1', APPID: 'v2' } });
  });

  it('wants at least one field', () => {
    expect(collectAddFields('自定义', [], {}, [row('', '')])).toEqual({ error: '至少填写一个字段' });
  });
});

describe('an overwrite', () => {
  it.each([
    ['nothing typed or checked', {}, [], null],
    ['only empty texts', { a: '' }, [], null],
    ['a value of spaces, as typed', { a: '  ' }, [], { fields: { a: '  ' } }],
    ['a removal only', {}, ['b'], { removeFields: ['b'] }],
    ['a name both typed and removed', { b: 'x' }, ['b'], { fields: { b: 'x' }, removeFields: ['b'] }],
  ] as const)('%s', (_, values, removals, want) => {
    expect(overwritePatch(values, new Set(removals))).toEqual(want);
  });
});

describe('labels', () => {
  it('names known platforms and keeps unknown keys, even inherited names', () => {
    expect([platformName('douyin'), platformName('weibo'), platformName('toString')]).toEqual(['抖音', 'weibo', 'toString']);
  });

  it('shows an unknown status as 未校验 and a passed end of validity as 已过期', () => {
    expect(statusMeta('weird').label).toBe('未校验');
    const now = Date.parse('2026-03-07T00:00:00Z');
    expect(shownStatus({ status: 'valid', expiresAt: '2026-03-06T00:00:00Z' }, now)).toEqual({ label: '已过期', tone: 'warning' });
    expect(shownStatus({ status: 'valid', expiresAt: '2026-03-08T00:00:00Z' }, now).label).toBe('有效');
    expect(shownStatus({ status: 'valid', expiresAt: 'not a date' }, now).label).toBe('有效');
  });
});

describe('the custom-system prompt', () => {
  const base = { name: ' 订单 ', address: ' https://erp.example ', account: '', password: '' };
  it.each([
    [{ method: 'account_pwd', password: 'S3cret!' }, '账号密码登录（账号：待你提供，密码已提供）'],
    [{ method: 'account_pwd', account: ' bob ' }, '账号密码登录（账号：bob，无密码）'],
    [{ method: 'phone_sms', account: '138', password: 'S3cret!' }, '手机号+短信验证码登录（手机号：138）'],
  ] as const)('%j says %s and never the password', (patch, login) => {
    const prompt = customAccessPrompt({ ...base, ...patch });
    expect(prompt).toContain(`请帮我接入自定义系统「订单」（https://erp.example），登录方式：${login}。`);
    expect(prompt).not.toContain('S3cret');
  });
});

describe('reading the credentials list', () => {
  it('types a template without a type as password and drops broken entries', () => {
    const list = credentialListShape({
      items: [{ id: 'c1', name: '<b>号</b>', fieldKeys: ['a', 3] }, { name: 'no id' }, null],
      platforms: ['wechat_mp', 'weibo', 'wechat_mp', 7],
      fieldTemplates: { douyin: [{ key: 'k' }, { key: '' }, 'x'], bad: 'x' },
    });
    expect(list?.items.map((c) => [c.id, c.name, c.fieldKeys])).toEqual([['c1', '<b>号</b>', ['a']]]);
    expect(list?.platforms).toEqual(['wechat_mp', 'weibo']);
    expect(list?.fieldTemplates).toEqual({ douyin: [{ key: 'k', type: 'password' }] });
    expect(credentialListShape('nope')).toBeNull();
  });
});

describe('the MCP create body', () => {
  const form = { name: ' 搜索 ', transport: 'http' as const, url: ' https://x/mcp ', command: 'npx', args: '-y', token: '' };
  it.each([
    ['http without a token', form, { name: '搜索', transport: 'http', url: 'https://x/mcp' }],
    ['a token of spaces', { ...form, token: '   ' }, { name: '搜索', transport: 'http', url: 'https://x/mcp' }],
    ['a token, trimmed', { ...form, token: ' t0k ' }, { name: '搜索', transport: 'http', url: 'https://x/mcp', headers: { Authorization: 'Bearer t0k' } }],
    ['stdio, only its fields', { ...form, transport: 'stdio' as const, args: ' -y pkg ' }, { name: '搜索', transport: 'stdio', command: 'npx', args: '-y pkg' }],
  ])('%s', (_, input, want) => {
    expect(mcpCreateBody(input)).toEqual(want);
  });
});

// Replies of the settings screens' list calls with many elements, for the tests and the bench that
// check those screens draw a bounded part of a huge list.

/** 20,000: the size of the lists the screens must survive. */
export const HUGE = 20_000;

/** A long name with a bidi control in it, as a damaged or hostile record may carry. */
const longName = (what: string, i: number) => `\u202e${what} ${i} ${'名'.repeat(i === 0 ? 5000 : 8)}`;

export function mcpReply(n = HUGE) {
  return { items: Array.from({ length: n }, (_, i) => ({ id: `m${i}`, name: longName('服务', i), transport: 'http', url: `https://mcp${i}.example/${'p'.repeat(i === 0 ? 50_000 : 4)}`, enabled: i % 2 === 0 })) };
}

/** Every account on a platform of its own: the platform tabs are as many as the accounts. */
export function credentialsReply(n = HUGE) {
  return {
    items: Array.from({ length: n }, (_, i) => ({ id: `c${i}`, platform: i === 0 ? 'wechat_mp' : `p${i}`, name: longName('账号', i), kind: 'api', isDefault: true, status: 'valid', fieldKeys: ['appid'] })),
    platforms: ['wechat_mp', ...Array.from({ length: n - 1 }, (_, i) => `p${i + 1}`)],
    fieldTemplates: { wechat_mp: [{ key: 'appid', type: 'text' }] },
  };
}

/** As many accounts on one platform. */
export function onePlatformReply(n = HUGE) {
  return {
    items: Array.from({ length: n }, (_, i) => ({ id: `c${i}`, platform: 'wechat_mp', name: longName('账号', i), kind: 'api', isDefault: i === 0, status: 'valid', fieldKeys: ['appid'] })),
    platforms: ['wechat_mp'],
    fieldTemplates: { wechat_mp: [{ key: 'appid', type: 'text' }] },
  };
}

export function workspacesReply(n = HUGE) {
  return { workspaces: Array.from({ length: n }, (_, i) => ({ id: `w${i}`, name: longName('空间', i), description: i === 0 ? '说'.repeat(20_000) : null })) };
}

export function aboutLinksReply(n = HUGE) {
  return Array.from({ length: n }, (_, i) => ({ id: i, label: longName('链接', i), url: `https://example.com/${i}`, sort: i }));
}

/** A dashboard whose consumption table has as many tools. */
export function usageReply(n = HUGE) {
  const totals = { inputTokens: 1e6, outputTokens: 1e5, totalTokens: 1.1e6, costTotal: 12, count: 30 };
  return {
    today: totals,
    cumulative: totals,
    activity: [],
    trend: [],
    byCategory: Array.from({ length: n }, (_, i) => ({ provider: 'tool', model: longName('工具', i), totalTokens: 0, costTotal: 0.01, costCredits: 1 + (i % 7), count: 1 })),
  };
}

// The about tab's links: a built-in list shown at once, replaced by the list the service publishes.
import { ApiError } from '../../core/api/apiError';
import { listReply } from '../../core/api/listReply';
import { BAD_REPLY, request } from '../../core/api/request';
import { isRecord } from '../../core/session/valueGuards';
import { API_BASE_URL } from '../../core/config';

export interface AboutLink {
  id: number;
  label: string;
  url: string;
  sort: number;
}

function serviceHost(): string {
  try {
    return new URL(API_BASE_URL).host;
  } catch {
    return '';
  }
}

const DEFAULTS: readonly [string, string][] = [
  ['更新日志', '/docs/changelog'],
  ['特色功能介绍', '/docs/features'],
  ['最佳实践', '/docs/best-practices'],
  ['获取最新客户端', '/download'],
  ['用户协议', '/docs/terms'],
  ['隐私政策', '/docs/privacy'],
  ['开源组件声明', '/docs/oss'],
];

export const DEFAULT_ABOUT_LINKS: readonly AboutLink[] = DEFAULTS.map(([label, path], i) => ({
  id: i + 1,
  label,
  url: `https://${serviceHost()}${path}`,
  sort: i + 1,
}));

/** An entry that can be drawn: a text label and a text address; anything else is left out. */
function linkOf(item: unknown, i: number): AboutLink | null {
  if (!isRecord(item)) return null;
  const { id, label, url, sort } = item;
  if (typeof label !== 'string' || typeof url !== 'string') return null;
  return { id: typeof id === 'number' ? id : i, label, url, sort: typeof sort === 'number' ? sort : i };
}

/**
 * The published list in its own order; the built-in one when the service publishes none. A failed
 * call, or a reply that is no list, rejects (with BAD_REPLY for the latter): the tab says so.
 */
export async function fetchAboutLinks(): Promise<readonly AboutLink[]> {
  const reply = await request('GET', '/api/about-links');
  let i = 0;
  const links = listReply(reply, null, (item) => linkOf(item, i++));
  if (links === null) {
    console.warn('[api] unusable reply to GET /api/about-links');
    throw new ApiError(200, BAD_REPLY);
  }
  return links.length > 0 ? links : DEFAULT_ABOUT_LINKS;
}

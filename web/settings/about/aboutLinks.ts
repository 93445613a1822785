// The about tab's links: a built-in list shown at once, replaced by the list the service publishes.
import { request } from '../../core/api/request';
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

/** The entries that can be drawn: a text label and a text address; anything else is dropped. */
function toLinks(reply: unknown): AboutLink[] {
  if (!Array.isArray(reply)) return [];
  const links: AboutLink[] = [];
  reply.forEach((item: unknown, i) => {
    if (typeof item !== 'object' || item === null) return;
    const { id, label, url, sort } = item as Record<string, unknown>;
    if (typeof label !== 'string' || typeof url !== 'string') return;
    links.push({ id: typeof id === 'number' ? id : i, label, url, sort: typeof sort === 'number' ? sort : i });
  });
  return links;
}

/** The published list in its own order; the built-in one when the reply is empty, unusable or failed. Never rejects. */
export async function fetchAboutLinks(): Promise<readonly AboutLink[]> {
  try {
    const links = toLinks(await request('GET', '/api/about-links'));
    return links.length > 0 ? links : DEFAULT_ABOUT_LINKS;
  } catch {
    return DEFAULT_ABOUT_LINKS;
  }
}

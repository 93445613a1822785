// The about tab's links: GET /api/about-links answers the published list, built on the address the
// client used, so every link points at the service's own host. A control route replaces the reply
// with anything a test wants the client to read (an empty list, three links, not a list at all).
import { HttpError, ok, type Reply } from './http.ts';
import type { Context, Route } from './router.ts';

/** The published list: label and path, in display order. */
export const ABOUT_LINK_PATHS: readonly { label: string; path: string }[] = [
  { label: '更新日志', path: '/docs/changelog' },
  { label: '特色功能介绍', path: '/docs/features' },
  { label: '最佳实践', path: '/docs/best-practices' },
  { label: '获取最新客户端', path: '/download' },
  { label: '用户协议', path: '/docs/terms' },
  { label: '隐私政策', path: '/docs/privacy' },
  { label: '开源组件声明', path: '/docs/oss' },
];

export class AboutLinks {
  /** The reply a test set, sent as it is; undefined: the published list. */
  override: { value: unknown } | null = null;

  clear(): void {
    this.override = null;
  }
}

function published(ctx: Context): unknown {
  const host = ctx.req.headers.host ?? '127.0.0.1';
  return ABOUT_LINK_PATHS.map((link, i) => ({ id: i + 1, label: link.label, url: `https://${host}${link.path}`, sort: i + 1 }));
}

function list(ctx: Context): Reply {
  const override = ctx.store.about.override;
  return ok(override ? override.value : published(ctx));
}

export const aboutRoutes: Route[] = [{ method: 'GET', pattern: '/api/about-links', auth: true, handle: list }];

export const aboutControlRoutes: Route[] = [
  {
    method: 'PUT',
    pattern: '/__control/about-links',
    handle: (ctx) => {
      const body = ctx.body.length === 0 ? {} : ctx.json();
      if (!('reply' in body)) throw new HttpError(400, 'reply 必填');
      ctx.store.about.override = { value: body.reply };
      return ok({ ok: true });
    },
  },
  {
    method: 'DELETE',
    pattern: '/__control/about-links',
    handle: (ctx) => {
      ctx.store.about.clear();
      return ok({ ok: true });
    },
  },
];

// The about tab's link routes: the published list and the control route that replaces it. The records and the state are in ../about.ts.
import { HttpError, ok, type Reply } from '../http.ts';
import type { Context, Route } from '../router.ts';
import { ABOUT_LINK_PATHS } from '../about.ts';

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

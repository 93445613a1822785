import { createServer, type Server } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.json': 'application/json',
  '.woff2': 'font/woff2',
  '.wasm': 'application/wasm',
};

export interface StaticSite {
  url: string;
  close(): Promise<void>;
}

/**
 * Serves a built web application as a single-page app: paths without a file get the entry page,
 * each request read afresh and nothing cached. A build that stays as it is while served (`fixed`,
 * as in the tests) has its files read once, and the hashed ones under `assets/` are sent as never
 * changing, so that a profile's cache (and with it the scripts' compiled code) serves them again;
 * the others are checked each time (a 304 by their tag).
 */
export async function serveStatic(root: string, port = 0, host = '127.0.0.1', { fixed = false } = {}): Promise<StaticSite> {
  const base = normalize(root + sep);
  const files = new Map<string, Promise<{ body: Buffer; tag: string } | null>>();
  const load = (file: string) => {
    let entry = fixed ? files.get(file) : undefined;
    if (!entry) {
      entry = (async () => {
        try {
          const info = await stat(file);
          if (!info.isFile()) return null;
          return { body: await readFile(file), tag: `"${info.size.toString(36)}-${Math.round(info.mtimeMs).toString(36)}"` };
        } catch {
          return null;
        }
      })();
      if (fixed) files.set(file, entry);
    }
    return entry;
  };
  const server: Server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname);
    let file = normalize(join(base, path));
    if (!file.startsWith(base)) file = join(base, 'index.html');
    let found = await load(file);
    if (!found) {
      file = join(base, 'index.html');
      found = await load(file);
    }
    if (!found) {
      res.writeHead(404).end();
      return;
    }
    const type = TYPES[extname(file)] ?? 'application/octet-stream';
    if (!fixed) {
      res.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-store' });
      res.end(found.body);
      return;
    }
    const hashed = file.startsWith(join(base, 'assets') + sep);
    const headers = { 'Content-Type': type, 'Cache-Control': hashed ? 'public, max-age=31536000, immutable' : 'no-cache', ETag: found.tag };
    if (req.headers['if-none-match'] === found.tag) {
      res.writeHead(304, headers).end();
      return;
    }
    res.writeHead(200, headers);
    res.end(found.body);
  });
  await new Promise<void>((resolve) => server.listen(port, host, resolve));
  const addr = server.address();
  const actual = typeof addr === 'object' && addr ? addr.port : port;
  return {
    url: `http://${host}:${actual}`,
    close: () =>
      new Promise((resolve) => {
        server.close(() => resolve());
        // A page still open keeps its keep-alive connections, which would hold the close open.
        server.closeAllConnections();
      }),
  };
}

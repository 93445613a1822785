// How the program's own scheme answers the page's fetch(): every response names its type and its
// length in its headers, so that a streamed WebAssembly compile accepts a module from the build.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { inPage, launchOnCheckPage, PageProfile } from './support/checks.ts';
import { endDriven, type Driven } from './support/desktop.ts';
import { waitFor } from './support/webdriver.ts';

const VIEWER_CHECK_PAGE = 'vytapp://app/checks/viewer.html';

interface Seen {
  url: string;
  status: number;
  type: string | null;
  length: string | null;
  bytes: number;
}

let profile: PageProfile;
let driven: Driven;

before(async () => {
  profile = new PageProfile();
  driven = await launchOnCheckPage(profile);
  await driven.session.navigate(VIEWER_CHECK_PAGE);
  await waitFor('the viewer check page', () => driven.session.execute<boolean>('return window.__viewerChecks !== undefined'));
});
after(async () => {
  await endDriven(driven);
  profile.remove();
});

describe('the app scheme as fetch() sees it', () => {
  test('scripts, stylesheets, wasm and the page for an unknown path carry Content-Type and Content-Length', async () => {
    const seen = await inPage<Seen[]>(driven.session, `
      const urls = [
        ...Array.from(document.querySelectorAll('script[type="module"][src]'), (e) => e.src),
        ...Array.from(document.querySelectorAll('link[rel="stylesheet"][href], link[rel="modulepreload"][href]'), (e) => e.href),
        window.__viewerChecks.wasmProbeUrl,
        // An unknown path is a client route: it gets the application's page.
        new URL('/assets/no-such-file.js', location.href).href,
      ];
      const seen = [];
      for (const url of urls) {
        const response = await fetch(url);
        const bytes = (await response.arrayBuffer()).byteLength;
        seen.push({ url, status: response.status, type: response.headers.get('content-type'),
          length: response.headers.get('content-length'), bytes });
      }
      return seen;`);
    const expected: Array<[RegExp, string]> = [[/\.js$/, 'text/javascript'], [/\.css$/, 'text/css'], [/\.wasm$/, 'application/wasm']];
    const unknown = seen.find((s) => s.url.endsWith('no-such-file.js'))!;
    const assets = seen.filter((s) => s !== unknown);
    for (const [pattern, type] of expected) {
      const matching = assets.filter((s) => pattern.test(s.url));
      assert.ok(matching.length > 0, `an asset like ${pattern} among ${seen.map((s) => s.url).join(', ')}`);
      for (const s of matching) {
        assert.equal(s.status, 200, s.url);
        assert.equal(s.type, type, s.url);
        assert.equal(s.length, String(s.bytes), s.url);
      }
    }
    assert.equal(unknown.status, 200);
    assert.equal(unknown.type, 'text/html');
    assert.equal(unknown.length, String(unknown.bytes));
    assert.ok(unknown.bytes > 0);
  });

  test('WebAssembly compiles straight from the response stream', async () => {
    const outcome = await inPage<string>(driven.session, `
      const { instance } = await WebAssembly.instantiateStreaming(fetch(window.__viewerChecks.wasmProbeUrl));
      return instance instanceof WebAssembly.Instance ? 'instance' : typeof instance;`);
    assert.equal(outcome, 'instance');
  });
});

describe('the viewer check page inside the program', () => {
  test('mounts the viewer and shows the card of a file no renderer takes', async () => {
    const card = await inPage<{ events: string[]; title: string | null; size: string | null }>(driven.session, `
      window.__viewerChecks.mount({ file: { base64: btoa('x'.repeat(1536)), name: 'notes.unknown' }, plugins: [] });
      const deadline = Date.now() + 20000;
      while (!window.__viewerChecks.events.some((e) => e.type === 'load')) {
        if (Date.now() > deadline) throw new Error('no load event: ' + JSON.stringify(window.__viewerChecks.events));
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      const values = Array.from(document.querySelectorAll('.qvw-fallback-meta dd'), (dd) => dd.textContent);
      return { events: window.__viewerChecks.events.map((e) => e.type),
        title: document.querySelector('.qvw-fallback strong').textContent, size: values[3] };`);
    assert.deepEqual(card, { events: ['unsupported', 'load'], title: '当前文件暂不支持在线预览', size: '1.5 KB' });
  });
});

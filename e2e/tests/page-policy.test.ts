// The browser build carries the program's page policy as a meta element: what a slip elsewhere
// could slip into the page (an inline script, a form sent away, images, styles and fonts from other
// hosts) is refused, and what the application needs from its service still loads.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer, type Server } from 'node:http';
import { useEnv } from '../support/env.ts';
import { openSignIn } from '../support/session.ts';

// A 1×1 PNG.
const PIXEL = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

const env = useEnv({ resetEach: false });
let elsewhere: Server;
let elsewhereUrl: string;
const asked: string[] = [];

before(async () => {
  // Another host: the same loopback address under another port is another origin.
  elsewhere = createServer((req, res) => {
    asked.push(`${req.method} ${req.url}`);
    if (req.url?.endsWith('.png')) res.writeHead(200, { 'Content-Type': 'image/png' }).end(PIXEL);
    else if (req.url?.endsWith('.css')) res.writeHead(200, { 'Content-Type': 'text/css' }).end('body { color: red; }');
    else res.writeHead(200, { 'Content-Type': 'text/html' }).end('<p>sent</p>');
  });
  await new Promise<void>((resolve) => elsewhere.listen(0, '127.0.0.1', resolve));
  const address = elsewhere.address();
  elsewhereUrl = `http://localhost:${typeof address === 'object' && address ? address.port : 0}`;
});
after(async () => {
  await new Promise((resolve) => elsewhere.close(resolve));
});

test('the page policy refuses an inline script, a form submit and other hosts\' images, styles and fonts', async () => {
  const { page } = await env.newPage();
  await openSignIn(page, env.app);
  const policy = await page.locator('meta[http-equiv="Content-Security-Policy"]').getAttribute('content');
  assert.ok(policy?.includes("form-action 'none'"), String(policy));
  assert.ok(!policy?.includes('{{'), `the placeholders are filled: ${policy}`);
  const { url: servicePixel } = await env.service.putFile('pixel.png', PIXEL, { type: 'image/png' });

  // A script text, not a function: the test runner's transform would add helpers the page lacks.
  const outcome = await page.evaluate(`(async ({ remote, servicePixel, pixel }) => {
    const violations = [];
    document.addEventListener('securitypolicyviolation', (e) => violations.push(e.effectiveDirective));
    const image = (src) => new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve('loaded');
      img.onerror = () => resolve('refused');
      img.src = src;
    });

    const script = document.createElement('script');
    script.textContent = 'window.__inlineRan = true';
    document.head.append(script);

    const form = document.createElement('form');
    form.method = 'post';
    form.action = \`\${remote}/submit\`;
    document.body.append(form);
    form.submit();

    const style = document.createElement('style');
    style.textContent = \`@font-face { font-family: elsewhere; src: url(\${remote}/font.woff2); }
      #policy-probe { font-family: elsewhere; background-image: url(\${remote}/background.png); }\`;
    document.head.append(style);
    const probe = document.createElement('div');
    probe.id = 'policy-probe';
    probe.textContent = '字';
    document.body.append(probe);
    const link = document.createElement('link');
    link.rel = 'stylesheet';
    link.href = \`\${remote}/sheet.css\`;
    document.head.append(link);

    const images = {
      remote: await image(\`\${remote}/image.png\`),
      service: await image(servicePixel),
      data: await image(\`data:image/png;base64,\${pixel}\`),
    };
    // Each refusal is reported as an event of its own; wait until all five are in.
    const wanted = ['script-src-elem', 'form-action', 'img-src', 'font-src', 'style-src-elem'];
    for (let i = 0; i < 200 && !wanted.every((w) => violations.includes(w)); i++) {
      await new Promise((resolve) => setTimeout(resolve, 25));
    }
    return { ran: window.__inlineRan === true, images, violations: [...new Set(violations)].sort() };
  })(${JSON.stringify({ remote: elsewhereUrl, servicePixel, pixel: PIXEL.toString('base64') })})`) as {
    ran: boolean; images: Record<string, string>; violations: string[];
  };

  assert.deepEqual(outcome, {
    ran: false,
    images: { remote: 'refused', service: 'loaded', data: 'loaded' },
    violations: ['font-src', 'form-action', 'img-src', 'script-src-elem', 'style-src-elem'],
  });
  assert.ok(page.url().startsWith(env.app), `the page stayed: ${page.url()}`);
  assert.deepEqual(asked, [], 'nothing reached the other host');
});

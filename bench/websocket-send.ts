// What the browser itself spends on the main thread in WebSocket.send for one large message, in
// headless Chromium against a local socket that only answers each message's length: a one-byte
// text (Base64 in JSON, as an inline attachment goes), the same text made two-byte by one Chinese
// character, and the same bytes as a binary message (with the encoding that makes them). This is
// the floor under the inline-attachment bench: the service takes one text frame per file.
import { createServer } from 'node:http';
import { WebSocketServer } from 'ws';
import { launchChromium } from '../e2e/support/browser.ts';

const server = createServer((_req, res) => {
  res.setHeader('content-type', 'text/html');
  res.end('<p>websocket send</p>');
});
const sockets = new WebSocketServer({ server, maxPayload: 200 * 1024 * 1024 });
sockets.on('connection', (s) => s.on('message', (m) => s.send(String((m as Buffer).length))));
await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
const port = (server.address() as { port: number }).port;
const browser = await launchChromium();
try {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${port}/`);
  console.log('| message | one-byte text | two-byte text | encode to bytes | binary |');
  console.log('|---|---|---|---|---|');
  for (const mib of [1, 4, 16]) {
    // A string, so that the bundler's helpers never reach the page.
    const r = (await page.evaluate(`(async () => {
      const ws = new WebSocket('ws://127.0.0.1:${port}');
      await new Promise((resolve) => (ws.onopen = resolve));
      const answered = () => new Promise((resolve) => (ws.onmessage = resolve));
      const timed = (f) => { const t = performance.now(); f(); return performance.now() - t; };
      const base64 = btoa('x'.repeat(${((mib * 1024 * 1024) / 4) * 3}));
      const one = '{"content":"' + base64 + '"}';
      const two = '{"name":"\u8d44","content":"' + base64 + '"}';
      void one.charCodeAt(1), two.charCodeAt(1);
      const oneByte = timed(() => ws.send(one));
      await answered();
      const twoByte = timed(() => ws.send(two));
      await answered();
      let bytes = new Uint8Array();
      const encode = timed(() => (bytes = new TextEncoder().encode(one)));
      const binary = timed(() => ws.send(bytes));
      await answered();
      ws.close();
      return { oneByte, twoByte, encode, binary };
    })()`)) as { oneByte: number; twoByte: number; encode: number; binary: number };
    const ms = (v: number) => `${v.toFixed(0)} ms`;
    console.log(`| ${mib} MiB of Base64 | ${ms(r.oneByte)} | ${ms(r.twoByte)} | ${ms(r.encode)} | ${ms(r.binary)} |`);
  }
} finally {
  await browser.close();
  sockets.close();
  server.close();
}

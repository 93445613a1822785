// What the browser itself spends on the main thread in WebSocket.send for one large message, in
// headless Chromium against a local socket that only answers each message's length: a one-byte
// text (Base64 in JSON, as an inline attachment goes), the same text made two-byte by one Chinese
// character, and the same bytes as a binary message (with the encoding that makes them). This is
// the floor under the inline-attachment bench: the service takes one text frame per file.
// Then the one-byte text sent by a dedicated worker that owns the socket: what the page spends
// posting the text to it whole, and in 1 MiB pieces one a task that the worker joins (as the
// agent sockets do), the page's longest task until the answer, and the worker's own send.
import { createServer } from 'node:http';
import { WebSocketServer } from 'ws';
import { benchBrowser } from './browser.ts';
import { sized } from './stats.ts';

// The worker opens the socket it is told to and sends what the page posts, timing its own send.
const WORKER = `let ws;
onmessage = (event) => {
  const m = event.data;
  if (m.kind === 'open') {
    ws = new WebSocket(m.url);
    ws.onopen = () => postMessage({ kind: 'open' });
    ws.onmessage = (e) => postMessage({ kind: 'answer', data: e.data });
  } else if (m.kind === 'part') {
    (self.parts ||= []).push(m.text);
  } else if (m.kind === 'send') {
    const text = self.parts ? self.parts.join('') + m.text : m.text;
    self.parts = undefined;
    const t = performance.now();
    ws.send(text);
    postMessage({ kind: 'sent', ms: performance.now() - t });
  } else if (m.kind === 'close') {
    ws.close();
  }
};`;

const server = createServer((req, res) => {
  if (req.url === '/send-worker.js') {
    res.setHeader('content-type', 'text/javascript');
    res.end(WORKER);
    return;
  }
  res.setHeader('content-type', 'text/html');
  res.end('<p>websocket send</p>');
});
const sockets = new WebSocketServer({ server, maxPayload: 200 * 1024 * 1024 });
sockets.on('connection', (s) => s.on('message', (m) => s.send(String((m as Buffer).length))));
await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
const port = (server.address() as { port: number }).port;
const browser = await benchBrowser();
try {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${port}/`);
  console.log('| message | one-byte text | two-byte text | encode to bytes | binary |');
  console.log('|---|---|---|---|---|');
  for (const mib of sized([1, 4, 16], [1])) {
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
  console.log();
  console.log('| one-byte text sent by a worker | page: postMessage whole | page: longest task until answered | in 1 MiB pieces: longest post | longest task until answered | worker: send |');
  console.log('|---|---|---|---|---|---|');
  for (const mib of sized([1, 4, 16], [1])) {
    const r = (await page.evaluate(`(async () => {
      const tasks = [];
      const observer = new PerformanceObserver((list) => { for (const e of list.getEntries()) tasks.push(e.duration); });
      observer.observe({ type: 'longtask' });
      const worker = new Worker('/send-worker.js');
      const next = (kind) => new Promise((resolve) => {
        const on = (event) => { if (event.data.kind === kind) { worker.removeEventListener('message', on); resolve(event.data); } };
        worker.addEventListener('message', on);
      });
      worker.postMessage({ kind: 'open', url: 'ws://127.0.0.1:${port}' });
      await next('open');
      const base64 = btoa('x'.repeat(${((mib * 1024 * 1024) / 4) * 3}));
      const one = '{"content":"' + base64 + '"}';
      void one.charCodeAt(1);
      // Let the building of the text end its task before the clock starts.
      await new Promise((resolve) => setTimeout(resolve, 100));
      tasks.length = 0;
      let sent = next('sent');
      let answered = next('answer');
      let t = performance.now();
      worker.postMessage({ kind: 'send', text: one });
      const post = performance.now() - t;
      const { ms } = await sent;
      await answered;
      // Long tasks are reported after they end: give the last one time to arrive.
      await new Promise((resolve) => setTimeout(resolve, 100));
      const longest = Math.max(0, ...tasks);
      tasks.length = 0;
      sent = next('sent');
      answered = next('answer');
      // One piece a task, each a slice of the flat text.
      const piece = 1024 * 1024;
      let piecePost = 0;
      const channel = new MessageChannel();
      for (let at = 0; at < one.length; at += piece) {
        t = performance.now();
        worker.postMessage({ kind: at + piece < one.length ? 'part' : 'send', text: one.slice(at, at + piece) });
        piecePost = Math.max(piecePost, performance.now() - t);
        await new Promise((resolve) => { channel.port1.onmessage = resolve; channel.port2.postMessage(null); });
      }
      await sent;
      await answered;
      await new Promise((resolve) => setTimeout(resolve, 100));
      observer.disconnect();
      worker.postMessage({ kind: 'close' });
      worker.terminate();
      return { post, longest, piecePost, pieceLongest: Math.max(0, ...tasks), send: ms };
    })()`)) as { post: number; longest: number; piecePost: number; pieceLongest: number; send: number };
    const ms = (v: number) => `${v.toFixed(0)} ms`;
    console.log(`| ${mib} MiB of Base64 | ${ms(r.post)} | ${ms(r.longest)} | ${ms(r.piecePost)} | ${ms(r.pieceLongest)} | ${ms(r.send)} |`);
  }
} finally {
  await browser.close();
  sockets.close();
  server.close();
}

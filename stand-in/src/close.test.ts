import assert from 'node:assert/strict';
import { once } from 'node:events';
import { connect, type Socket } from 'node:net';
import { describe, it } from 'node:test';
import { createStandIn } from './server.ts';

/** A raw client on the stand-in's port that has sent `request` and read the first reply bytes, if any. */
async function rawClient(port: number, request: string, waitForReply: boolean): Promise<{ socket: Socket; reply: Promise<string> }> {
  const socket = connect(port, '127.0.0.1');
  await once(socket, 'connect');
  let received = '';
  const reply = new Promise<string>((resolve) => {
    socket.on('data', (chunk) => {
      received += chunk.toString('latin1');
      resolve(received);
    });
    socket.on('close', () => resolve(received));
  });
  socket.on('error', () => {});
  socket.write(request);
  if (waitForReply) await reply;
  return { socket, reply };
}

const upgrade = (query: string) =>
  `GET /ws?${query} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n` +
  `Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n`;

describe('closing the stand-in', () => {
  it('ends every connection at once: a refused socket whose client never answers the close, a request half sent, an idle keep-alive', async () => {
    const standIn = await createStandIn({ port: 0 });
    // Refused after the handshake (no parameters): the stand-in sends its close frame and would
    // wait for the client's answer, which never comes.
    const refused = await rawClient(standIn.port, upgrade('token=x'), true);
    assert.match(await refused.reply, /^HTTP\/1\.1 101 /);
    const half = await rawClient(standIn.port, 'GET /api/about HTTP/1.1\r\nHost: 127.0.0.1\r\n', false);
    const idle = await rawClient(standIn.port, 'GET /api/auth/captcha HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n', true);

    const clients = [refused, half, idle].map((c) => (c.socket.closed ? Promise.resolve() : once(c.socket, 'close')));
    let closed = false;
    const closing = standIn.close().then(() => {
      closed = true;
    });
    // Well inside the socket library's own 30 s wait for a close answer.
    let timer: NodeJS.Timeout | undefined;
    await Promise.race([closing, new Promise((resolve) => (timer = setTimeout(resolve, 5_000)))]);
    clearTimeout(timer);
    assert.ok(closed, 'close() returned');
    await Promise.all(clients);
  });
});

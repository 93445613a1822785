// A bare WebSocket server on loopback that a test drives frame by frame: it accepts every
// connection, records what arrives and sends what the test tells it to. For the socket
// manager's own rules; the engine's integration tests use the stand-in instead.
import { WebSocketServer, type WebSocket as PeerSocket } from 'ws';
import { waitUntil } from './manualClock';

export interface PeerConnection {
  /** The query parameters in the order they came. */
  params: [string, string][];
  /** Text frames received, parsed. */
  received: { type: string; [key: string]: unknown }[];
  /** Raw text of every frame received. */
  rawFrames: string[];
  closed: boolean;
  send(message: object): void;
  sendRaw(frame: string | Buffer): void;
  close(code?: number): void;
  /** Ends the TCP connection without a close handshake. */
  terminate(): void;
}

export interface SocketPeer {
  baseUrl: string;
  connections: PeerConnection[];
  /** Waits for the n-th connection (0-based). */
  connection(n: number): Promise<PeerConnection>;
  stop(): Promise<void>;
}

export async function startSocketPeer(): Promise<SocketPeer> {
  const server = new WebSocketServer({ host: '127.0.0.1', port: 0 });
  await new Promise<void>((resolve) => server.once('listening', () => resolve()));
  const address = server.address();
  const port = typeof address === 'object' && address ? address.port : 0;
  const connections: PeerConnection[] = [];

  server.on('connection', (socket: PeerSocket, req) => {
    const url = new URL(req.url ?? '/', 'ws://peer');
    const conn: PeerConnection = {
      params: [...url.searchParams.entries()],
      received: [],
      rawFrames: [],
      closed: false,
      send: (message) => socket.send(JSON.stringify(message)),
      sendRaw: (frame) => socket.send(frame),
      close: (code = 1000) => socket.close(code),
      terminate: () => socket.terminate(),
    };
    socket.on('message', (data, isBinary) => {
      if (isBinary) return;
      const text = data.toString();
      conn.rawFrames.push(text);
      conn.received.push(JSON.parse(text) as PeerConnection['received'][number]);
    });
    socket.on('close', () => {
      conn.closed = true;
    });
    connections.push(conn);
  });

  return {
    baseUrl: `ws://127.0.0.1:${port}`,
    connections,
    async connection(n) {
      await waitUntil(() => connections.length > n, `connection ${n}`);
      return connections[n]!;
    },
    stop: () =>
      new Promise<void>((resolve) => {
        for (const client of server.clients) client.terminate();
        server.close(() => resolve());
      }),
  };
}

// The worker's side of the page's agent sockets (`workerSocket.ts` is the page's): it owns the real
// WebSockets, so that the browser's own work of a send, most of a second for a 16 MiB inline
// attachment, is done on the worker's thread, and it tells the page each socket's events in the
// order they came.

/** What the page tells the worker. `id` names one socket of the page. */
export type SocketOrder =
  | { op: 'open'; id: number; url: string }
  /** The head of a long text that the next `send` of the socket ends. */
  | { op: 'part'; id: number; text: string }
  | { op: 'send'; id: number; data: string | ArrayBuffer | ArrayBufferView | Blob }
  | { op: 'close'; id: number; code?: number; reason?: string };

/** What the worker tells the page: that it runs, then each socket's events. */
export type SocketReport =
  | { ev: 'alive' }
  | { ev: 'open'; id: number }
  | { ev: 'message'; id: number; data: unknown }
  | { ev: 'error'; id: number }
  | { ev: 'close'; id: number; code: number; reason: string; wasClean: boolean };

/** The worker's global scope, as far as the relay uses it. */
export interface RelayScope {
  postMessage(report: SocketReport): void;
  onmessage: ((event: MessageEvent<SocketOrder>) => void) | null;
}

export function relaySockets(scope: RelayScope, open: (url: string) => WebSocket): void {
  const sockets = new Map<number, WebSocket>();
  const parts = new Map<number, string[]>();
  const report = (r: SocketReport) => scope.postMessage(r);
  scope.onmessage = (event) => {
    const order = event.data;
    if (order.op === 'open') {
      const { id } = order;
      // The page checked the address as the constructor does; nothing else makes it throw.
      const ws = open(order.url);
      sockets.set(id, ws);
      ws.onopen = () => report({ ev: 'open', id });
      ws.onmessage = (e: MessageEvent) => report({ ev: 'message', id, data: e.data });
      ws.onerror = () => report({ ev: 'error', id });
      ws.onclose = (e: CloseEvent) => {
        sockets.delete(id);
        parts.delete(id);
        report({ ev: 'close', id, code: e.code, reason: e.reason, wasClean: e.wasClean });
      };
      return;
    }
    const ws = sockets.get(order.id);
    if (!ws) return;
    if (order.op === 'part') {
      const held = parts.get(order.id);
      if (held) held.push(order.text);
      else parts.set(order.id, [order.text]);
    } else if (order.op === 'send') {
      const held = parts.get(order.id);
      parts.delete(order.id);
      // One text frame, however many pieces it came in.
      ws.send(held && typeof order.data === 'string' ? held.join('') + order.data : order.data);
    } else if (order.code === undefined) ws.close();
    else ws.close(order.code, order.reason);
  };
  report({ ev: 'alive' });
}

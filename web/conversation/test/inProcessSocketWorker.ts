// The socket worker's relay run in the test's own thread: what the page posts reaches the relay a
// task later, and what the relay reports reaches the page the same way, as between two threads.
// Terminating it ends its sockets at once, as a browser ends those of a worker it stops.
import { relaySockets, type RelayScope, type SocketOrder, type SocketReport } from '../socketRelay';
import type { SocketWorkerPort } from '../workerSocket';

export interface InProcessWorker extends SocketWorkerPort {
  terminated: boolean;
  /** Orders the relay got, in order. */
  orders: SocketOrder[];
}

export function inProcessSocketWorker(): InProcessWorker {
  const sockets: WebSocket[] = [];
  const scope: RelayScope = {
    onmessage: null,
    postMessage(report: SocketReport) {
      setTimeout(() => {
        if (!port.terminated) port.onmessage?.(new MessageEvent('message', { data: report }));
      });
    },
  };
  const port: InProcessWorker = {
    terminated: false,
    orders: [],
    onmessage: null,
    onerror: null,
    postMessage(order) {
      setTimeout(() => {
        if (port.terminated) return;
        port.orders.push(order);
        scope.onmessage?.(new MessageEvent('message', { data: order }));
      });
    },
    terminate() {
      port.terminated = true;
      for (const ws of sockets) ws.close();
    },
  };
  relaySockets(scope, (url) => {
    const ws = new WebSocket(url);
    sockets.push(ws);
    return ws;
  });
  return port;
}

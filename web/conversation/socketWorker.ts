// The worker that owns the page's agent sockets (see socketRelay.ts).
import { relaySockets, type RelayScope } from './socketRelay';

relaySockets(self as unknown as RelayScope, (url) => new WebSocket(url));

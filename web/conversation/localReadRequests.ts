// The agent's `local_read_request`: answered at once for a path under a remembered grant, else
// put into the consent slot of the UI store, where the consent dialog answers it.
import type { LocalReadRequest } from '../core/ui/types';
import { useUIStore } from '../core/ui/uiStore';
import { textOrEmpty, type Incoming } from './frameTargets';
import { storeLinks } from './storeLinks';

const waitingReads: LocalReadRequest[] = [];
let slotWatch: (() => void) | null = null;

function offerLocalRead(request: LocalReadRequest): void {
  const ui = useUIStore.getState();
  if (ui.pendingLocalRead === null) {
    useUIStore.setState({ pendingLocalRead: request });
  } else if (ui.pendingLocalRead.id !== request.id && !waitingReads.some((r) => r.id === request.id)) {
    // Each request keeps its turn and gets its own answer.
    waitingReads.push(request);
  }
  if (!slotWatch) {
    slotWatch = useUIStore.subscribe((state) => {
      if (state.pendingLocalRead === null && waitingReads.length > 0) {
        useUIStore.setState({ pendingLocalRead: waitingReads.shift() as LocalReadRequest });
      }
    });
  }
}

export function foldLocalRead(message: Incoming, convId: string | null): void {
  const kind: LocalReadRequest['kind'] = message.kind === 'list' ? 'list' : 'read';
  const id = textOrEmpty(message.id);
  const path = textOrEmpty(message.path);
  const links = storeLinks();
  if (links.isLocalPathGranted(path)) {
    void (async () => {
      let reply: Record<string, unknown>;
      try {
        const result = await links.readLocalPath(path, kind);
        reply = result.ok
          ? { type: 'local_read_response', id, ok: true, content: result.content, list: result.list, url: result.url }
          : { type: 'local_read_response', id, ok: false, error: result.error };
      } catch (err) {
        reply = { type: 'local_read_response', id, ok: false, error: err instanceof Error ? err.message : String(err) };
      }
      // Absent fields stay out of the frame.
      for (const key of Object.keys(reply)) if (reply[key] === undefined) delete reply[key];
      links.send(reply, convId ?? undefined);
    })();
    return;
  }
  const request: LocalReadRequest = { id, path, kind };
  if (convId) request.convId = convId;
  offerLocalRead(request);
}

/** Test-only: forget the requests waiting for the slot. */
export function resetLocalReadRequestsForTests(): void {
  waitingReads.length = 0;
  slotWatch?.();
  slotWatch = null;
}

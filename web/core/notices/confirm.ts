// Modal questions answered through a promise, shown one at a time in the
// order asked. The queue lives here; the host component draws its first entry.

export interface ConfirmEntry {
  id: number;
  title: string;
  message: string;
}

type ConfirmListener = (entries: ConfirmEntry[]) => void;

interface PendingConfirm extends ConfirmEntry {
  settle(answer: boolean): void;
}

let nextId = 1;
let queue: PendingConfirm[] = [];
const listeners = new Set<ConfirmListener>();

function snapshot(): ConfirmEntry[] {
  return queue.map(({ id, title, message }) => ({ id, title, message }));
}

function notify(): void {
  for (const listener of [...listeners]) listener(snapshot());
}

/** True for 确认, false for 取消 or a click beside the card; never rejects. */
export function confirmDialog(message: string, title = '消息提醒'): Promise<boolean> {
  return new Promise<boolean>((resolve) => {
    queue = [...queue, { id: nextId++, title, message, settle: resolve }];
    notify();
  });
}

/** The listener gets a copy of the waiting questions now and after every change. */
export function subscribeConfirms(listener: ConfirmListener): () => void {
  listeners.add(listener);
  listener(snapshot());
  return () => {
    listeners.delete(listener);
  };
}

export function answerConfirm(id: number, answer: boolean): void {
  const entry = queue.find((e) => e.id === id);
  queue = queue.filter((e) => e.id !== id);
  notify();
  entry?.settle(answer);
}

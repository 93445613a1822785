// Short self-closing notices. The list lives here; the host component draws it.

export interface Toast {
  id: number;
  type: 'success' | 'error' | 'info';
  message: string;
}

type ToastListener = (toasts: Toast[]) => void;

let nextId = 1;
let toasts: Toast[] = [];
const listeners = new Set<ToastListener>();

function notify(): void {
  for (const listener of [...listeners]) listener([...toasts]);
}

function show(type: Toast['type'], message: string, durationMs: number): void {
  const id = nextId++;
  toasts = [...toasts, { id, type, message }];
  notify();
  setTimeout(() => {
    toasts = toasts.filter((t) => t.id !== id);
    notify();
  }, durationMs);
}

export const toast = {
  success(message: string): void {
    show('success', message, 3000);
  },
  error(message: string): void {
    show('error', message, 5000);
  },
  info(message: string): void {
    show('info', message, 3000);
  },
};

/** The listener gets a copy of the current list now and after every change. */
export function subscribeToasts(listener: ToastListener): () => void {
  listeners.add(listener);
  listener([...toasts]);
  return () => {
    listeners.delete(listener);
  };
}

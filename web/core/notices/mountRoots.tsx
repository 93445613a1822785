import { createRoot } from 'react-dom/client';
import { ConfirmDialogHost } from './ConfirmDialogHost';
import { ToastContainer } from './ToastContainer';

// Notices live in roots of their own beside the routed screens, so they
// survive route changes and sit above every screen.
const mounted = new Set<string>();

function mountOnce(id: string, render: (el: HTMLElement) => void): void {
  if (mounted.has(id)) return;
  mounted.add(id);
  const el = document.createElement('div');
  el.id = id;
  document.body.appendChild(el);
  render(el);
}

export function mountToastRoot(): void {
  mountOnce('toast-root', (el) => createRoot(el).render(<ToastContainer />));
}

export function mountConfirmRoot(): void {
  mountOnce('confirm-root', (el) => createRoot(el).render(<ConfirmDialogHost />));
}

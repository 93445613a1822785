import { createRoot, hydrateRoot } from 'react-dom/client';
import { takeTypedSignIn } from '../../core/auth/typedBeforeStart';
import { AppRoot } from '../AppRoot';
import { START_ATTRIBUTE } from './pageStart';

/** On the root element when the build rendered the sign-in form into it. */
export const PRERENDERED_ATTRIBUTE = 'data-prerendered';

/**
 * Mounts the application into `container`. Where the build put the sign-in form into the page and
 * the start script found it to be the first screen, the application adopts that markup (what was
 * typed, the caret and the focus stay); anywhere else the markup, hidden since the first paint,
 * goes and the application renders afresh.
 */
export function mountApp(container: HTMLElement): void {
  const html = document.documentElement;
  const adopt = container.hasAttribute(PRERENDERED_ATTRIBUTE) && html.getAttribute(START_ATTRIBUTE) === 'sign-in';
  if (adopt) {
    // A signed-out start anywhere else would be sent on to the sign-in route: it is there already.
    if (location.pathname !== '/login') history.replaceState(history.state, '', '/login' + location.search + location.hash);
    takeTypedSignIn(container);
    hydrateRoot(container, <AppRoot signInFirst />, {
      onRecoverableError: (err) => console.error('[start] the sign-in markup was not adopted as it was:', err),
    });
  } else {
    container.replaceChildren();
    createRoot(container).render(<AppRoot />);
  }
  container.removeAttribute(PRERENDERED_ATTRIBUTE);
  html.removeAttribute(START_ATTRIBUTE);
}

// For the application's tests: the root as production mounts it (strict mode, so effects run
// twice), at a path of the test's choosing, with the current path shown for assertions.
import { render, screen } from '@testing-library/react';
import { StrictMode } from 'react';
import { MemoryRouter, useLocation } from 'react-router';
import { App } from '../App';

// The later screens are chunks the page fetches on first use. Their modules are compiled here,
// before any test starts, so that a busy machine's compiling is not counted against a test's
// waits; the screens still appear only after React has loaded them.
await Promise.all([import('../../chat/ChatPage'), import('../../core/auth/WorkspacePage'), import('../../desktop/UpdateDialog')]);

function Where() {
  return <div data-testid="where">{useLocation().pathname}</div>;
}

export function renderApp(path: string) {
  return render(
    <StrictMode>
      <MemoryRouter initialEntries={[path]}>
        <App />
        <Where />
      </MemoryRouter>
    </StrictMode>,
  );
}

export const where = () => screen.getByTestId('where').textContent;

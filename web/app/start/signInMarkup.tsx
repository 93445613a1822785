// Rendered at build time into index.html: the sign-in route as the application's first render
// shows it to a signed-out user, so that the application adopts the same markup.
import { renderToString } from 'react-dom/server';
import { StaticRouter } from 'react-router';
import { App } from '../App';

export function renderSignInMarkup(): string {
  return renderToString(
    <StaticRouter location="/login">
      <App signInFirst />
    </StaticRouter>,
  );
}

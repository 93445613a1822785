import { SESSION_MAX_AGE_MS as STORE_MAX_AGE } from '../../core/session/authStore';
import { AUTH_STORAGE_KEY } from '../../core/session/authStorage';
import { useSettingsStore } from '../../core/settings/settingsStore';
import { FONT_SCALES as STORE_SCALES } from '../../core/settings/theme';
import { AUTH_KEY, FONT_SCALES, SESSION_MAX_AGE_MS, SETTINGS_KEY, startPage } from './pageStart';

const HOUR = 3_600_000;
const record = (state: unknown) => JSON.stringify({ state, version: 0 });

function start(path: string, stored: Record<string, string>, prefersDark = true) {
  localStorage.clear();
  for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, value);
  const root = document.documentElement;
  root.removeAttribute('data-theme');
  root.removeAttribute('data-start');
  root.style.removeProperty('--app-font-scale');
  history.replaceState(null, '', path);
  vi.stubGlobal('matchMedia', (media: string) => ({ matches: media === '(prefers-color-scheme: dark)' && prefersDark, media }));
  startPage(window);
  return { theme: root.getAttribute('data-theme'), scale: root.style.getPropertyValue('--app-font-scale'), start: root.getAttribute('data-start') };
}

afterEach(() => vi.unstubAllGlobals());

describe('the start script', () => {
  test('reads the stores’ own keys and values', () => {
    expect(SETTINGS_KEY).toBe(useSettingsStore.persist.getOptions().name);
    expect(AUTH_KEY).toBe(AUTH_STORAGE_KEY);
    expect(FONT_SCALES).toEqual(STORE_SCALES);
    expect(SESSION_MAX_AGE_MS).toBe(STORE_MAX_AGE);
  });

  test.each([
    ['nothing stored, system dark', {}, true, { theme: null, scale: '1' }],
    ['nothing stored, system light', {}, false, { theme: 'light', scale: '1' }],
    ['dark chosen, system light, large', { themeMode: 'dark', fontSize: 'large' }, false, { theme: null, scale: '1.15' }],
    ['light chosen, system dark, small', { themeMode: 'light', fontSize: 'small' }, true, { theme: 'light', scale: '0.88' }],
    ['unknown values keep the defaults', { themeMode: 'sepia', fontSize: 'huge' }, false, { theme: 'light', scale: '1' }],
  ])('the look: %s', (_name, settings, prefersDark, look) => {
    const got = start('/login', { [SETTINGS_KEY]: record(settings) }, prefersDark);
    expect({ theme: got.theme, scale: got.scale }).toEqual(look);
  });

  test('a settings record that is not JSON starts with the defaults', () => {
    expect(start('/login', { [SETTINGS_KEY]: '{broken' }, true)).toMatchObject({ theme: null, scale: '1' });
  });

  const now = Date.now();
  test.each([
    ['signed out at /login', '/login', {}, 'sign-in'],
    ['signed out at /', '/', {}, 'sign-in'],
    ['signed out at /index.html (the program)', '/index.html', {}, 'sign-in'],
    ['signed out at /register: that view is not the markup', '/register', {}, null],
    ['signed out at /chat: the guard decides', '/chat', {}, null],
    ['a stored session', '/login', { token: 'tok', loginAt: now - HOUR }, null],
    ['a stored session without a sign-in time', '/', { token: 'tok' }, null],
    ['an expired session', '/login', { token: 'tok', loginAt: now - 49 * HOUR }, 'sign-in'],
    ['a record without a token', '/login', { token: null, loginAt: now }, 'sign-in'],
  ])('the first screen: %s', (_name, path, auth, expected) => {
    expect(start(path, { [AUTH_KEY]: record(auth) }).start).toBe(expected);
  });

  test('a session record that is not JSON leaves the sign-in form', () => {
    expect(start('/login', { [AUTH_KEY]: '{"state": broken' }).start).toBe('sign-in');
  });
});

describe('inside the program', () => {
  const now = Date.now();
  test.each([
    ['the file handed in holds a session', { session: record({ token: 'tok', loginAt: now - HOUR }) }, null],
    ['the file handed in holds an expired one', { session: record({ token: 'tok', loginAt: now - 49 * HOUR }) }, 'sign-in'],
    ['no file', { session: null }, 'sign-in'],
    ['already taken by the application', undefined, 'sign-in'],
  ])('web storage empty, %s', (_name, handed, expected) => {
    // eslint-disable-next-line layers/no-shell-bridge -- the shell's marker, as the start script reads it
    vi.stubGlobal('__VYT_SHELL__', { peekHandedIn: () => handed });
    expect(start('/index.html', {}).start).toBe(expected);
  });
});

import { afterEach, describe, expect, it } from 'vitest';
import { FAKE_APP_DATA_DIR, installFakeShell, type FakeShell } from '../test/fakeShell';
import { dropHandedInSession, handedInSession } from './handedIn';
import { appDataDir } from './path';

let shell: FakeShell | null = null;
afterEach(() => {
  shell?.uninstall();
  shell = null;
});

/** The fake shell, its marker handing in `given` instead of what the program reads. */
function handingIn(given: unknown): FakeShell {
  const fake = installFakeShell();
  window.__VYT_SHELL__ = { ...window.__VYT_SHELL__!, takeHandedIn: () => given };
  return fake;
}

describe('what the shell hands in with the page', () => {
  it('names the data folder without a call', async () => {
    shell = installFakeShell({ handsIn: true, appDataDir: '/data/own' });
    await expect(appDataDir()).resolves.toBe('/data/own');
    expect(shell.calls).toEqual([]);
  });

  it('is taken once: whatever asks the marker after the page gets nothing', () => {
    shell = installFakeShell({ handsIn: true, files: { [`${FAKE_APP_DATA_DIR}/auth.json`]: 'r' } });
    expect(handedInSession()).toBe('r');
    expect(window.__VYT_SHELL__!.takeHandedIn!()).toBeUndefined();
    expect(handedInSession()).toBe('r');
  });

  it('holds the session only until the page writes it', () => {
    shell = installFakeShell({ handsIn: true, files: { [`${FAKE_APP_DATA_DIR}/auth.json`]: 'r' } });
    dropHandedInSession();
    expect(handedInSession()).toBeUndefined();
  });

  it.each([
    ['nothing', undefined],
    ['no object', 'text'],
    ['a session that is no text', { appDataDir: FAKE_APP_DATA_DIR, session: 5 }],
    ['a folder that is no text', { appDataDir: ['/x'], session: null }],
  ])('is not taken when it is %s: the folder is asked for as before', async (_name, given) => {
    shell = handingIn(given);
    expect(handedInSession()).toBeUndefined();
    await expect(appDataDir()).resolves.toBe(FAKE_APP_DATA_DIR);
    expect(shell.calls.map((c) => c.cmd)).toEqual(['plugin:path|resolve_directory']);
  });
});

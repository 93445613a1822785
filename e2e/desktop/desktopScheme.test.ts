// The desktop's light or dark style, told by the desktop portal's color-scheme (as GNOME and the
// desktops that use the portal set it), reaches the page's 跟随系统 theme at start and as it changes.
import { afterEach, describe, test } from 'node:test';
import { endDriven, launchDriven, Profile, type Driven } from './support/desktop.ts';
import { SchemePortal, SessionBus } from './support/sessionBus.ts';
import { waitFor } from './support/webdriver.ts';

const cleanups: (() => Promise<void> | void)[] = [];
afterEach(async () => {
  while (cleanups.length) await cleanups.pop()!();
});

/** A user whose GTK theme is the given one (GTK_THEME), as some set their dark style. */
class ThemedProfile extends Profile {
  gtkTheme: string | undefined;
  override env(display?: string): NodeJS.ProcessEnv {
    return { ...super.env(display), ...(this.gtkTheme ? { GTK_THEME: this.gtkTheme } : {}) };
  }
}

/** The program on a session bus of its own, with the portal given or none; the page in its default 跟随系统. */
async function start(scheme: number | null, gtkTheme?: string, older = false) {
  const profile = new ThemedProfile();
  profile.gtkTheme = gtkTheme;
  cleanups.push(() => profile.remove());
  const bus = await SessionBus.start(profile.root);
  cleanups.push(() => bus.stop());
  profile.sessionBus = bus.address;
  let portal: SchemePortal | undefined;
  if (scheme !== null) {
    portal = await SchemePortal.start(bus, scheme, older);
    cleanups.push(() => portal!.stop());
  }
  const driven = await launchDriven(profile);
  cleanups.push(() => endDriven(driven));
  return { driven, portal };
}

/** The page's theme and what the web view tells it of the system's; read once the page has applied a theme. */
async function pageTheme(driven: Driven) {
  return driven.session.execute<{ theme: string; systemDark: boolean }>(`
    return { theme: document.documentElement.getAttribute('data-theme') ?? 'dark',
             systemDark: matchMedia('(prefers-color-scheme: dark)').matches };`);
}

async function waitForTheme(driven: Driven, theme: 'light' | 'dark', why: string) {
  await waitFor(`the page ${theme} (${why})`, async () => {
    const now = await pageTheme(driven);
    return (now.theme === theme && now.systemDark === (theme === 'dark')) || undefined;
  }, 15000);
}

describe('the desktop\'s color scheme', () => {
  for (const older of [false, true]) {
    const which = older ? 'an older portal (Read alone)' : 'the portal';
    test(`跟随系统 starts dark when ${which} says dark, and turns light and dark again live`, async () => {
      const { driven, portal } = await start(1, undefined, older);
      // The page's root applies the 跟随系统 theme once it has mounted.
      await waitFor('the page', () => driven.session.execute<boolean>('return !!document.querySelector("#root *");'), 20000);
      await waitForTheme(driven, 'dark', 'the scheme at start');
      await portal!.set(2);
      await waitForTheme(driven, 'light', 'the scheme turned light');
      await portal!.set(1);
      await waitForTheme(driven, 'dark', 'the scheme turned dark again');
      // No preference gives the style back to GTK, which under this display has no dark one.
      await portal!.set(0);
      await waitForTheme(driven, 'light', 'no preference');
    });
  }

  test('without a portal the page keeps GTK\'s own style: light, and dark under a dark GTK_THEME', async () => {
    for (const [gtkTheme, theme] of [[undefined, 'light'], ['Adwaita:dark', 'dark']] as const) {
      const { driven } = await start(null, gtkTheme);
      await waitFor('the page', () => driven.session.execute<boolean>('return !!document.querySelector("#root *");'), 20000);
      await waitForTheme(driven, theme, `GTK_THEME ${gtkTheme ?? 'unset'}`);
      while (cleanups.length) await cleanups.pop()!();
    }
  });
});

import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell } from '../test/fakeShell';
import { isMacDesktop } from './platform';

const MAC_UA = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15';

afterEach(() => {
  vi.restoreAllMocks();
});

function pretend(platform: string, userAgent: string): void {
  vi.spyOn(navigator, 'platform', 'get').mockReturnValue(platform);
  vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(userAgent);
}

describe('isMacDesktop', () => {
  it('is false in a plain browser, even on a Mac', () => {
    pretend('MacIntel', MAC_UA);
    expect(isMacDesktop()).toBe(false);
  });

  it.each([
    ['MacIntel', MAC_UA, true],
    ['iPad', '', true],
    ['', 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_0)', true],
    ['', MAC_UA, true],
    ['Linux x86_64', MAC_UA, false],
    ['Win32', 'Mozilla/5.0 (Windows NT 10.0)', false],
    ['Linux x86_64', 'Mozilla/5.0 (X11; Linux x86_64)', false],
  ])('inside the shell: platform %j, agent %j → %s', (platform, ua, expected) => {
    const shell = installFakeShell();
    try {
      pretend(platform, ua);
      expect(isMacDesktop()).toBe(expected);
    } finally {
      shell.uninstall();
    }
  });
});

// The application root starts the background update checks once, as the page starts: inside the
// shell they run on the checker's schedule, in a browser nothing runs.
import { cleanup } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, watchBridgeWithoutShell } from '../test/fakeShell';
import { renderApp } from './test/renderApp';

const HOUR = 60 * 60 * 1000;
const captcha = JSON.stringify({ captchaId: 'c1', svg: '<svg xmlns="http://www.w3.org/2000/svg"/>' });
const net = async (input: RequestInfo | URL) =>
  new Response(String(input).endsWith('/api/auth/captcha') ? captcha : '{}', { status: 200 });

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('background update checks from the root', () => {
  it('in a browser: nothing reaches for the shell, however long the page runs', async () => {
    const bridge = watchBridgeWithoutShell();
    const warn = vi.spyOn(console, 'warn');
    vi.stubGlobal('fetch', net);
    try {
      vi.useFakeTimers();
      renderApp('/login');
      await vi.advanceTimersByTimeAsync(11 * HOUR);
      expect(bridge.posted).toEqual([]);
      expect(warn).not.toHaveBeenCalledWith(expect.stringContaining('[updater]'), expect.anything());
    } finally {
      bridge.uninstall();
    }
  });

  it('inside the shell: one set of checks, 10 s after the start and every 5 hours, though strict mode mounts twice', async () => {
    const shell = installFakeShell({ net, update: { version: '1.0.1', body: null, date: null } });
    try {
      vi.useFakeTimers();
      renderApp('/login');
      const checks = () => shell.calls.filter((c) => c.cmd === 'check_for_update').length;
      await vi.advanceTimersByTimeAsync(10_000 - 1);
      expect(checks()).toBe(0);
      await vi.advanceTimersByTimeAsync(1);
      expect(checks()).toBe(1);
      await vi.advanceTimersByTimeAsync(10 * HOUR - 10_000);
      expect(checks()).toBe(3);
    } finally {
      shell.uninstall();
    }
  });
});

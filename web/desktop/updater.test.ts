import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, shellText, watchBridgeWithoutShell, type FakeShell, type FakeShellOptions } from '../test/fakeShell';
import type { UpdateInfo } from './updater';

type UpdaterModule = typeof import('./updater');

const HOUR = 60 * 60 * 1000;
const RELEASE: UpdateInfo = { version: '1.0.1', body: '修复了若干问题\n提升了稳定性', date: '2025-06-01 8:30:00.0 +00:00:00' };
const NEWER: UpdateInfo = { version: '1.0.2', body: null, date: null };

let shell: FakeShell | null = null;

/** A fresh copy of the module (its state starts empty), loaded with or without the shell present. */
async function loadUpdater(options: FakeShellOptions | null): Promise<UpdaterModule> {
  vi.resetModules();
  if (options) shell = installFakeShell(options);
  return import('./updater');
}

const checks = () => shell!.calls.filter((c) => c.cmd === 'check_for_update');

afterEach(() => {
  vi.useRealTimers();
  shell?.uninstall();
  shell = null;
});

describe('in a browser', () => {
  it('starts no timer, checks nothing, tells nobody of an update and never asks for the dialog', async () => {
    const bridge = watchBridgeWithoutShell();
    const warn = vi.spyOn(console, 'warn');
    try {
      vi.useFakeTimers();
      const updater = await loadUpdater(null);
      const heard = vi.fn();
      updater.subscribeUpdate(heard);

      updater.startUpdateChecker();
      expect(vi.getTimerCount()).toBe(0);
      await expect(updater.silentCheckForUpdate()).resolves.toBeNull();
      updater.showUpdateDialog();
      expect(updater.isUpdateDialogRequested()).toBe(false);
      await vi.advanceTimersByTimeAsync(11 * HOUR);

      expect(heard.mock.calls.every(([update]) => update === null)).toBe(true);
      expect(updater.latestUpdate()).toBeNull();
      expect(bridge.posted).toEqual([]);
      // Not even a failed attempt to reach the shell.
      expect(warn).not.toHaveBeenCalled();
    } finally {
      bridge.uninstall();
    }
  });
});

describe('the timers', () => {
  it('check 10 s after the start, then every 5 hours counted from the start', async () => {
    vi.useFakeTimers();
    const updater = await loadUpdater({ update: RELEASE });
    updater.startUpdateChecker();

    // [time since the start, checks made by then]
    const timeline: [number, number][] = [
      [9_999, 0],
      [10_000, 1],
      [5 * HOUR - 1, 1],
      [5 * HOUR, 2],
      [5 * HOUR + 10_000, 2],
      [10 * HOUR, 3],
    ];
    let now = 0;
    for (const [at, count] of timeline) {
      await vi.advanceTimersByTimeAsync(at - now);
      now = at;
      expect([at, checks().length]).toEqual([at, count]);
    }
    expect(checks().every((c) => Object.keys(c.args).length === 0)).toBe(true);
    expect(updater.UPDATE_CHECK_INTERVAL_MS).toBe(5 * HOUR);
  });

  it('a second start adds no timers', async () => {
    vi.useFakeTimers();
    const updater = await loadUpdater({ update: RELEASE });
    updater.startUpdateChecker();
    const timers = vi.getTimerCount();
    updater.startUpdateChecker();
    expect(vi.getTimerCount()).toBe(timers);
    await vi.advanceTimersByTimeAsync(10 * HOUR);
    expect(checks()).toHaveLength(3);
  });

  it('a failing first check does not stop the periodic ones', async () => {
    vi.useFakeTimers();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const updater = await loadUpdater({ update: RELEASE });
    shell!.failNext('check_for_update', 'Could not fetch a valid release JSON from the remote');
    updater.startUpdateChecker();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(updater.latestUpdate()).toBeNull();
    await vi.advanceTimersByTimeAsync(5 * HOUR);
    expect(updater.latestUpdate()).toEqual(RELEASE);
  });
});

describe('what a check tells', () => {
  it('stores the update, tells subscribers in the order they came, and tells a late one at once', async () => {
    const updater = await loadUpdater({ update: RELEASE });
    const order: string[] = [];
    updater.subscribeUpdate((u) => order.push(`first:${u?.version ?? null}`));
    updater.subscribeUpdate((u) => order.push(`second:${u?.version ?? null}`));
    expect(order).toEqual(['first:null', 'second:null']);

    await expect(updater.silentCheckForUpdate()).resolves.toEqual(RELEASE);
    expect(updater.latestUpdate()).toEqual(RELEASE);
    expect(order).toEqual(['first:null', 'second:null', 'first:1.0.1', 'second:1.0.1']);

    const late = vi.fn();
    updater.subscribeUpdate(late);
    expect(late).toHaveBeenCalledExactlyOnceWith(RELEASE);
  });

  it('a later check that finds nothing forgets the update and tells everyone', async () => {
    const updater = await loadUpdater({ update: RELEASE });
    await updater.silentCheckForUpdate();
    const heard = vi.fn();
    updater.subscribeUpdate(heard);
    updater.showUpdateDialog();
    expect(updater.isUpdateDialogRequested()).toBe(true);

    shell!.update = null;
    await expect(updater.silentCheckForUpdate()).resolves.toBeNull();
    expect(updater.latestUpdate()).toBeNull();
    expect(heard).toHaveBeenLastCalledWith(null);
    expect(updater.isUpdateDialogRequested()).toBe(false);
  });

  it('a failed check is logged, answers null and leaves the known update and the subscribers alone', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const updater = await loadUpdater({ update: RELEASE });
    await updater.silentCheckForUpdate();
    const heard = vi.fn();
    updater.subscribeUpdate(heard);
    heard.mockClear();

    shell!.failNext('check_for_update', 'Updater does not have any endpoints set.');
    await expect(updater.silentCheckForUpdate()).resolves.toBeNull();
    expect(warn).toHaveBeenCalledWith('[updater] silent check failed:', 'Updater does not have any endpoints set.');
    expect(updater.latestUpdate()).toEqual(RELEASE);
    expect(heard).not.toHaveBeenCalled();
  });

  it('an unsubscribed listener hears nothing more', async () => {
    const updater = await loadUpdater({ update: RELEASE });
    const heard = vi.fn();
    const stop = updater.subscribeUpdate(heard);
    stop();
    await updater.silentCheckForUpdate();
    updater.showUpdateDialog();
    expect(heard).toHaveBeenCalledTimes(1);
  });
});

describe('the request for the dialog', () => {
  it('made before an update is known holds until a check finds one, and dismissing ends it', async () => {
    const updater = await loadUpdater({});
    const heard: boolean[] = [];
    updater.subscribeUpdate(() => heard.push(updater.isUpdateDialogRequested()));

    updater.showUpdateDialog();
    expect(updater.isUpdateDialogRequested()).toBe(false);
    await updater.silentCheckForUpdate();
    expect(updater.isUpdateDialogRequested()).toBe(false);

    shell!.update = RELEASE;
    await updater.silentCheckForUpdate();
    expect(updater.isUpdateDialogRequested()).toBe(true);

    // A newer release while it is requested: still requested, with the newer one known.
    shell!.update = NEWER;
    await updater.silentCheckForUpdate();
    expect([updater.isUpdateDialogRequested(), updater.latestUpdate()]).toEqual([true, NEWER]);

    updater.dismissUpdateDialog();
    expect(updater.isUpdateDialogRequested()).toBe(false);
    // Every change was told: start, request, two checks, the newer one, the dismissal.
    expect(heard).toEqual([false, false, false, true, true, false]);
  });
});

describe('installing', () => {
  it.each<[string, Partial<FakeShellOptions>, string]>([
    ['no newer release any more', { update: null }, shellText.upToDate],
    ['a read-only program folder', { installFailure: 'the program\'s folder is read-only: /opt/vyt: Permission denied (os error 13)' }, shellText.readOnlyInstall],
    ['a download answered 404', { installFailure: shellText.downloadStatus(404, 'Not Found') }, '`Download request failed with status: 404 Not Found`'],
  ])('rejects with the shell\'s text: %s', async (_case, options, text) => {
    const updater = await loadUpdater({ update: RELEASE, ...options });
    await expect(updater.installUpdateSimple()).rejects.toBe(text);
    expect(shell!.calls).toEqual([{ cmd: 'install_update_simple', args: {} }]);
  });
});

describe('a package install', () => {
  it('knows its bundle type, and passes on the download\'s answer or its failure', async () => {
    const updater = await loadUpdater({ update: RELEASE, bundleType: 'deb' });
    expect(await updater.bundleType()).toBe('deb');
    const saved = await updater.downloadUpdatePackage();
    expect(saved).toMatchObject({ fileName: 'vyt-assistant_1.0.1_amd64.deb', installCommand: 'sudo apt install ./vyt-assistant_1.0.1_amd64.deb', opened: true });
    shell!.failNext('download_update_package', '当前已是最新版本');
    await expect(updater.downloadUpdatePackage()).rejects.toThrow('当前已是最新版本');

    // Outside the shell, or when the shell cannot say, a program replaces its own file.
    shell!.failNext('plugin:app|bundle_type', 'Command plugin:app|bundle_type not found');
    expect(await updater.bundleType()).toBe('bin');
  });
});

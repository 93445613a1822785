// The package install's update download (download_update_package) in a user's Downloads folder that
// already holds things of the same name: nothing of the user's there is replaced or followed, not
// a dangling link, not a file made while the package was downloading, and the package lands under
// a free name, readable by the system's installer and not runnable.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, lstatSync, mkdirSync, readFileSync, readlinkSync, readdirSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { endDriven, launchDriven } from './support/desktop.ts';
import { installedCopy, rawCall, signature, useUpdateRig } from './support/updates.ts';
import { waitFor } from './support/webdriver.ts';

const { rig, freshProfile, answerRelease, putFile } = useUpdateRig();
const { cleanups } = rig;

/** A Debian package as the updater checks one (the archive's magic and first member), `size` bytes. */
function debianPackage(size: number): Buffer {
  const head = Buffer.from('!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n');
  const bytes = Buffer.alloc(size, 7);
  head.copy(bytes);
  for (let i = head.length; i < size; i++) bytes[i] = (i * 31) & 0xff;
  return bytes;
}

test('the package is saved under a free name beside a dangling link and a file made during its download, both kept', async () => {
  const profile = freshProfile();
  // A package install of the program: its folder's marker says so.
  const folder = join(profile.root, 'lib', 'vyt-assistant');
  const exe = installedCopy(folder);
  writeFileSync(join(folder, 'bundle-type'), 'deb\n');

  // Forty pieces a quarter second apart: ten seconds in which the download is under way.
  const pkg = debianPackage(40 * 4096);
  await putFile('next.deb', pkg);
  await fetch(`${rig.standIn.url}/__control/update-files/next.deb/serving`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ chunkSizes: [4096], chunkDelayMs: 250 }),
  }).then((r) => assert.ok(r.ok, 'the stand-in serves the package slowly'));
  const sig = join(profile.root, 'next.deb');
  writeFileSync(sig, pkg);
  await answerRelease({ manifest: {
    version: '1.0.1',
    platforms: { 'linux-x86_64-deb': { url: `${rig.standIn.url}/api/update-files/next.deb`, signature: signature(sig) } },
  } });

  const downloads = join(profile.home, 'Downloads');
  mkdirSync(downloads, { recursive: true });
  const elsewhere = join(profile.root, 'not-to-be-written.deb');
  symlinkSync(elsewhere, join(downloads, 'next.deb'));

  const driven = await launchDriven(profile, exe);
  cleanups.push(() => endDriven(driven));
  await rig.service.clearRequests();
  let settled = false;
  const saving = rawCall(driven.session, 'download_update_package').finally(() => { settled = true; });
  await waitFor('the package download to start', async () => (await rig.service.requests('/api/update-files/next.deb')).length > 0, 20000, 50);
  writeFileSync(join(downloads, 'next(1).deb'), 'the user\'s own');
  assert.equal(settled, false, 'the file was made while the package was downloading');

  const saved = await saving;
  const path = join(downloads, 'next(2).deb');
  // The command names sudo where the program's PATH has it, else su; the parentheses are quoted.
  const sudo = profile.onPath('sudo');
  const installCommand = sudo ? "sudo apt install './next(2).deb'" : "su -c 'apt install '\\''./next(2).deb'\\'''";
  assert.deepEqual(saved, ['ok', { path, folder: downloads, fileName: 'next(2).deb', installCommand, opened: true, openError: null }]);
  assert.deepEqual(readFileSync(path), pkg);
  assert.equal(lstatSync(path).mode & 0o7777, 0o644, 'readable by the installer, runnable by nobody');
  // The link is still the same link, and nothing was written where it points.
  assert.ok(lstatSync(join(downloads, 'next.deb')).isSymbolicLink());
  assert.equal(readlinkSync(join(downloads, 'next.deb')), elsewhere);
  assert.equal(existsSync(elsewhere), false);
  assert.equal(readFileSync(join(downloads, 'next(1).deb'), 'utf8'), 'the user\'s own');
  assert.deepEqual(readdirSync(downloads).sort(), ['next(1).deb', 'next(2).deb', 'next.deb']);
  await waitFor('the opener to have run', () => !profile.openerRunning() || undefined, 10000);
  assert.deepEqual(profile.opened(), [path]);
});

// The installs a user gets (scripts/package.sh), made from the test build: the Debian package's
// files, entry, metadata and checks, the program started from the unpacked package, the package
// install's update path, and a release made by scripts/release.sh with the test key, which the
// per-user install takes and refuses when tampered.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, lstatSync, mkdirSync, readFileSync, readlinkSync, readdirSync, realpathSync } from 'node:fs';
import { join } from 'node:path';
import { endDriven, IDENTIFIER, launchDriven, PRODUCT, Profile, REPO, SHELL_EXE } from './support/desktop.ts';
import { sha256File } from './support/checks.ts';
import { attach, launchInspectable, NEXT_EXE, processesOf, rawCall, SECRET_KEY, signature, useUpdateRig } from './support/updates.ts';
import { waitFor } from './support/webdriver.ts';
import { xdotool as xdotoolOn } from './support/xHelper.ts';

const NAME = 'vyt-assistant';
const SIZES = [32, 48, 64, 128, 256, 512];
const BAD_PACKAGE_TEXT = '更新包校验未通过（签名或版本不符），未安装';

const { rig, freshProfile, answerRelease, putFile } = useUpdateRig();
const { cleanups } = rig;

function run(command: string, args: string[], env: NodeJS.ProcessEnv = process.env) {
  const r = spawnSync(command, args, { encoding: 'utf8', env, maxBuffer: 64 << 20 });
  return { status: r.status, out: `${r.stdout}${r.stderr}` };
}

/** The keys of a desktop entry's main group. */
function entryKeys(text: string): Record<string, string> {
  const keys: Record<string, string> = {};
  for (const line of text.split('\n')) {
    const m = /^([A-Za-z]+)=(.*)$/.exec(line);
    if (m) keys[m[1]!] = m[2]!;
  }
  return keys;
}

function pngSize(file: string): [number, number] {
  const b = readFileSync(file);
  assert.equal(b.subarray(1, 4).toString(), 'PNG', file);
  return [b.readUInt32BE(16), b.readUInt32BE(20)];
}

/** The trusted comment of a minisign signature file (its fourth line, after "trusted comment: "). */
function trustedComment(signatureFile: string): string {
  return signatureFile.split('\n')[2]!.replace(/^trusted comment: /, '');
}

let work: string;
let deb: string;
let tarball: string;
let root: string;
let packagingOutput: string;
let filesProfile: Profile;

after(() => filesProfile?.remove());

before(() => {
  filesProfile = new Profile();
  work = join(filesProfile.root, 'work');
  mkdirSync(work);
  const started = Date.now();
  // Compressed fast: what is checked is what the packages hold, and xz took most of their making.
  // The install scripts' file packages with the users' compression.
  const made = run('bash', [join(REPO, 'scripts/package.sh'), '--program', SHELL_EXE, '--version', '1.0.0', '--out', join(work, 'pkg')],
    { ...process.env, PACKAGE_COMPRESSION: 'fast' });
  packagingOutput = made.out;
  console.log(`# packaging with the checks (lintian included) took ${((Date.now() - started) / 1000).toFixed(1)} s`);
  assert.equal(made.status, 0, `scripts/package.sh failed:\n${made.out}`);
  deb = join(work, 'pkg', `${NAME}_1.0.0_amd64.deb`);
  tarball = join(work, 'pkg', `${NAME}-1.0.0-x86_64.tar.gz`);
  root = join(work, 'root');
  execFileSync('dpkg-deb', ['-x', deb, root]);
});

describe('the Debian package', () => {
  test('holds the program, its launcher, menu entry, icons, metadata and documents, and passes its checks', () => {
    assert.doesNotMatch(packagingOutput, /^E: /m, 'lintian finds no error');
    const field = (name: string) => execFileSync('dpkg-deb', ['-f', deb, name], { encoding: 'utf8' }).trim();
    assert.equal(field('Package'), NAME);
    assert.equal(field('Version'), '1.0.0');
    assert.equal(field('Architecture'), 'amd64');
    const depends = field('Depends');
    for (const needed of ['libwebkit2gtk-4.1-0', 'libgtk-3-0', 'libsodium23', 'gstreamer1.0-plugins-good',
      'gstreamer1.0-plugins-bad', 'gstreamer1.0-libav', 'xdg-utils']) {
      assert.match(depends, new RegExp(`(^|, )${needed.replace(/[.+]/g, '\\$&')}( |,|$)`), `Depends names ${needed}: ${depends}`);
    }
    assert.match(field('Recommends'), /fonts-noto-cjk/);
    // The workspace icons are emoji.
    assert.match(field('Recommends'), /(^|, )fonts-noto-color-emoji(,|$)/);

    // The program with its launcher on PATH, and the mark that it belongs to the package manager.
    const program = join(root, 'usr/lib', NAME, NAME);
    assert.ok(lstatSync(program).isFile() && (lstatSync(program).mode & 0o777) === 0o755);
    assert.equal(readlinkSync(join(root, 'usr/bin', NAME)), `../lib/${NAME}/${NAME}`);
    assert.equal(readFileSync(join(root, 'usr/lib', NAME, 'bundle-type'), 'utf8'), 'deb\n');

    // The menu entry: its command is the launcher, its icon is in every size, drawn at that size.
    const entryFile = join(root, 'usr/share/applications', `${IDENTIFIER}.desktop`);
    const entry = entryKeys(readFileSync(entryFile, 'utf8'));
    assert.equal(entry.Name, PRODUCT);
    assert.match(entry.Comment!, /[\u4e00-\u9fff]/, 'a Chinese comment');
    assert.ok(entry.Categories, 'categories');
    assert.equal(entry.Exec, NAME);
    assert.equal(realpathSync(join(root, 'usr/bin', entry.Exec!)), realpathSync(program));
    assert.equal(entry.Icon, IDENTIFIER);
    assert.equal(entry.StartupWMClass, IDENTIFIER);
    for (const size of SIZES) {
      assert.deepEqual(pngSize(join(root, `usr/share/icons/hicolor/${size}x${size}/apps/${entry.Icon}.png`)), [size, size]);
    }
    assert.equal(run('desktop-file-validate', [entryFile]).status, 0);

    const metainfo = join(root, 'usr/share/metainfo', `${IDENTIFIER}.metainfo.xml`);
    const xml = readFileSync(metainfo, 'utf8');
    assert.match(xml, new RegExp(`<id>${IDENTIFIER}</id>`));
    assert.match(xml, new RegExp(`<launchable type="desktop-id">${IDENTIFIER}.desktop</launchable>`));
    assert.match(xml, /<release version="1\.0\.0" date="\d{4}-\d\d-\d\d"\/>/);
    assert.match(xml, /<content_rating type="oars-1\.1"\/>/);
    const validated = run('appstreamcli', ['validate', '--no-net', metainfo]);
    assert.equal(validated.status, 0, validated.out);

    for (const doc of ['copyright', 'changelog.gz']) assert.ok(existsSync(join(root, 'usr/share/doc', NAME, doc)), doc);
  });

  test('the program from the unpacked package shows its window, grouped under the entry, and knows it is a package', async () => {
    const profile = freshProfile();
    const launcher = join(root, 'usr/bin', NAME);
    const driven = await launchDriven(profile, launcher);
    cleanups.push(() => endDriven(driven));
    const env = profile.env();
    // The program's shown window: both parts of its WM_CLASS are the entry's StartupWMClass.
    const window = await waitFor('the program\'s shown window', async () => {
      const found = await xdotoolOn(profile.display, 'search', '--onlyvisible', '--class', IDENTIFIER.replace(/\./g, '\\.')).catch(() => '');
      for (const id of found.trim().split('\n').filter(Boolean)) {
        const pid = (await xdotoolOn(profile.display, 'getwindowpid', id).catch(() => '')).trim();
        if (Number(pid) === driven.pid) return id;
      }
      return undefined;
    }, 30000);
    const wmClass = spawnSync('xprop', ['-id', window, 'WM_CLASS'], { env, encoding: 'utf8' }).stdout.trim();
    assert.equal(wmClass, `WM_CLASS(STRING) = "${IDENTIFIER}", "${IDENTIFIER}"`);
    assert.deepEqual(await rawCall(driven.session, 'plugin:app|bundle_type'), ['ok', 'deb']);
    // Launch at login starts it through the launcher on PATH, not the file behind it.
    assert.deepEqual(await rawCall(driven.session, 'plugin:autostart|enable'), ['ok', null]);
    const autostart = entryKeys(readFileSync(join(profile.configHome, 'autostart', `${IDENTIFIER}.desktop`), 'utf8'));
    assert.equal(autostart.Exec, `"${launcher}" --autostart`);

    // A package install never replaces its own file: the simple install refuses before downloading,
    // and the package download saves the verified package and hands it to the system's installer.
    const debNext = join(work, 'next-deb.deb');
    execFileSync('cp', [deb, debNext]);
    const sig = signature(debNext, SECRET_KEY, 'version:1.0.1 file:next.deb');
    await putFile('next.deb', readFileSync(debNext));
    await answerRelease({ manifest: {
      version: '1.0.1',
      platforms: {
        'linux-x86_64': { url: `${rig.standIn.url}/api/update-files/none`, signature: sig },
        'linux-x86_64-deb': { url: `${rig.standIn.url}/api/update-files/next.deb`, signature: sig },
      },
    } });
    await rig.service.clearRequests();
    const refused = await rawCall(driven.session, 'install_update_simple');
    assert.equal(refused[0], 'err');
    assert.match(String(refused[1]), /^E_READONLY_INSTALL:/);
    assert.deepEqual(await rig.service.requests('/api/update-files/next.deb'), [], 'nothing was downloaded');

    const saved = await rawCall(driven.session, 'download_update_package');
    const downloads = join(profile.home, 'Downloads');
    // The command to install it names sudo where the user's PATH has it, else su.
    const sudo = profile.onPath('sudo');
    assert.deepEqual(saved, ['ok', { path: join(downloads, 'next.deb'), folder: downloads, fileName: 'next.deb',
      installCommand: sudo ? 'sudo apt install ./next.deb' : "su -c 'apt install ./next.deb'", opened: true, openError: null }]);
    assert.equal(sha256File(join(downloads, 'next.deb')), sha256File(debNext));
    assert.equal(lstatSync(join(downloads, 'next.deb')).mode & 0o7777, 0o644, 'the saved package is readable by the installer');
    await waitFor('the opener to have run', () => !profile.openerRunning() || undefined, 10000);
    assert.deepEqual(profile.opened(), [join(downloads, 'next.deb')]);

    // A tampered package is not saved.
    const tampered = readFileSync(debNext);
    tampered[tampered.length - 10] ^= 0x01;
    await putFile('next.deb', tampered);
    assert.deepEqual(await rawCall(driven.session, 'download_update_package'), ['err', BAD_PACKAGE_TEXT]);
    assert.deepEqual(readdirSync(downloads), ['next.deb']);
  });
});


describe('the per-user install and a release', () => {
  test('install.sh installs for the user, release.sh makes a release the install takes, a tampered one is refused, --uninstall removes it', async () => {
    const profile = freshProfile();
    const env = { ...profile.env(), XDG_DATA_HOME: profile.dataHome };
    const unpacked = join(work, 'tar');
    mkdirSync(unpacked, { recursive: true });
    execFileSync('tar', ['-xzf', tarball, '-C', unpacked]);
    const installed = run('sh', [join(unpacked, `${NAME}-1.0.0`, 'install.sh')], env);
    assert.equal(installed.status, 0, installed.out);
    const launcher = join(profile.home, '.local/bin', NAME);
    const program = join(profile.home, '.local/lib', NAME, NAME);
    assert.equal(realpathSync(launcher), program);
    assert.equal(readFileSync(join(profile.home, '.local/lib', NAME, 'bundle-type'), 'utf8'), 'bin\n');
    const entryFile = join(profile.dataHome, 'applications', `${IDENTIFIER}.desktop`);
    const entry = entryKeys(readFileSync(entryFile, 'utf8'));
    assert.equal(entry.Exec, `"${launcher}"`);
    assert.equal(entry.StartupWMClass, IDENTIFIER);
    assert.equal(run('desktop-file-validate', [entryFile]).status, 0);
    for (const size of SIZES) assert.ok(existsSync(join(profile.dataHome, `icons/hicolor/${size}x${size}/apps/${IDENTIFIER}.png`)));

    // The next version, packaged and released with the test key.
    const next = join(work, 'next');
    const packaged = run('bash', [join(REPO, 'scripts/package.sh'), '--program', NEXT_EXE, '--version', '1.0.1', '--out', next],
      { ...process.env, PACKAGE_LINTIAN: '0', PACKAGE_COMPRESSION: 'fast' });
    assert.equal(packaged.status, 0, packaged.out);
    const releases = join(work, 'releases');
    const base = `${rig.standIn.url}/api/update-files`;
    const release = (version: string) => run('bash', [join(REPO, 'scripts/release.sh'), version, '--key', SECRET_KEY,
      '--packages', next, '--out', releases, '--base-url', base]);
    const made = release('1.0.1');
    assert.equal(made.status, 0, made.out);
    // Not newer than the last record: refused.
    for (const version of ['1.0.1', '1.0.0']) {
      const again = release(version);
      assert.notEqual(again.status, 0, version);
      assert.match(again.out, /is not newer than the last release, 1\.0\.1/);
    }

    // The record, as the updater reads it (docs/updates.md): a signed file per bundle type.
    const recordText = readFileSync(join(releases, 'latest.json'), 'utf8');
    const record = JSON.parse(recordText);
    assert.deepEqual(Object.keys(record).sort(), ['notes', 'platforms', 'pub_date', 'version']);
    assert.equal(record.version, '1.0.1');
    assert.match(record.pub_date, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
    const files = { 'linux-x86_64': `${NAME}-1.0.1-x86_64`, 'linux-x86_64-deb': `${NAME}_1.0.1_amd64.deb` };
    assert.deepEqual(Object.keys(record.platforms).sort(), Object.keys(files));
    for (const [platform, name] of Object.entries(files)) {
      const { url, signature: sig } = record.platforms[platform];
      assert.equal(url, `${base}/${name}`);
      const sigText = Buffer.from(sig, 'base64').toString();
      assert.equal(trustedComment(sigText), `version:1.0.1 file:${name}`);
      assert.equal(sigText, readFileSync(join(releases, '1.0.1', `${name}.minisig`), 'utf8'));
      await putFile(name, readFileSync(join(releases, '1.0.1', name)));
    }
    await answerRelease({ rawManifest: recordText });

    const { app, address } = await launchInspectable(profile, launcher);
    cleanups.push(() => app.kill());
    const first = await attach(profile, address);
    cleanups.push(() => first.driver.stop());
    assert.deepEqual(await rawCall(first.session, 'plugin:app|bundle_type'), ['ok', 'bin']);
    const found = await rawCall(first.session, 'check_for_update');
    assert.equal(found[0], 'ok');
    assert.equal((found[1] as { version: string }).version, '1.0.1');

    // Tampered on the way: refused, the installed program untouched.
    const original = sha256File(program);
    const good = readFileSync(join(releases, '1.0.1', files['linux-x86_64']));
    const tampered = Buffer.from(good);
    tampered[tampered.length >> 1] ^= 0x01;
    await putFile(files['linux-x86_64'], tampered);
    assert.deepEqual(await rawCall(first.session, 'install_update_simple'), ['err', BAD_PACKAGE_TEXT]);
    assert.equal(sha256File(program), original);

    // As released: installed, and the program runs anew as 1.0.1 from the same place.
    await putFile(files['linux-x86_64'], good);
    void rawCall(first.session, 'install_update_simple').catch(() => {});
    assert.equal(await app.exitCode(60000), 0, 'the old process ends');
    const [pid] = await waitFor('the new process', () => {
      const running = processesOf(program, [app.pid]);
      return running.length > 0 && running;
    }, 20000);
    cleanups.push(() => { try { process.kill(pid!, 'SIGKILL'); } catch { /* gone */ } });
    assert.equal(sha256File(program), createHash('sha256').update(good).digest('hex'));
    await first.driver.stop();
    const second = await attach(profile, address);
    cleanups.push(() => second.driver.stop());
    assert.deepEqual(await rawCall(second.session, 'plugin:app|version'), ['ok', '1.0.1']);
    await second.driver.stop();
    process.kill(pid!, 'SIGKILL');

    const removed = run('sh', [join(unpacked, `${NAME}-1.0.0`, 'install.sh'), '--uninstall'], env);
    assert.equal(removed.status, 0, removed.out);
    for (const gone of [launcher, program, entryFile, join(profile.dataHome, `icons/hicolor/32x32/apps/${IDENTIFIER}.png`)]) {
      assert.ok(!existsSync(gone) && !isLink(gone), `${gone} is removed`);
    }
  });
});

function isLink(path: string): boolean {
  try {
    return lstatSync(path).isSymbolicLink();
  } catch {
    return false;
  }
}

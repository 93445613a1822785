// The install and release scripts where they touch folders that are not theirs, without the
// program: scripts/package.sh's output folder, its man page and install notes, scripts/install.sh
// beside a user's own files, in a home that is not its user's and in homes whose paths need quoting
// (its menu entry launched through GLib), and scripts/release.sh holding a
// release to the last release's build settings. A stand-in executable takes the program's place.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import {
  chownSync, copyFileSync, existsSync, lstatSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync,
  symlinkSync, writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { IDENTIFIER, REPO } from './support/desktop.ts';
import { waitFor } from './support/webdriver.ts';

const NAME = 'vyt-assistant';
const SIZES = [32, 48, 64, 128, 256, 512];
const PACKAGE = join(REPO, 'scripts/package.sh');
const RELEASE = join(REPO, 'scripts/release.sh');
const NOBODY = 65534;

const scratch = mkdtempSync(join(tmpdir(), 'vyt-install-scripts-'));
after(() => rmSync(scratch, { recursive: true, force: true }));

function run(command: string, args: string[], env: NodeJS.ProcessEnv = process.env, cwd?: string) {
  const r = spawnSync(command, args, { encoding: 'utf8', env, cwd, maxBuffer: 16 << 20 });
  return { status: r.status, out: `${r.stdout}${r.stderr}`, stdout: r.stdout, stderr: r.stderr };
}

/** Every path under a folder with its kind, mode, owner and content (or link target). */
function snapshot(dir: string): string[] {
  const lines: string[] = [];
  const walk = (path: string, rel: string) => {
    const st = lstatSync(path);
    const what = st.isSymbolicLink() ? `-> ${readlinkSync(path)}`
      : st.isFile() ? createHash('sha256').update(readFileSync(path)).digest('hex')
        : st.isDirectory() ? 'dir' : 'other';
    lines.push(`${rel} ${(st.mode & 0o7777).toString(8)} ${st.uid} ${what}`);
    if (st.isDirectory() && !st.isSymbolicLink()) {
      for (const name of readdirSync(path).sort()) walk(join(path, name), `${rel}/${name}`);
    }
  };
  walk(dir, '.');
  return lines;
}

/** A text matched as it is inside a regular expression. */
function literal(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

function folder(...parts: string[]): string {
  const dir = join(scratch, ...parts);
  mkdirSync(dir, { recursive: true });
  return dir;
}

/**
 * A program in a build tree as CMake leaves one: the settings files at the tree's top beside its
 * cache, the program further down (any executable does for packaging).
 */
function fakeBuild(apiBase: string): string {
  const build = folder('build');
  writeFileSync(join(build, 'CMakeCache.txt'), '# a build tree\n');
  writeFileSync(join(build, 'api-base.txt'), `${apiBase}\nhttps://works.example\n`);
  writeFileSync(join(build, 'update-settings.txt'), 'https://updates.example/{{target}}\nUHVibGljS2V5\n');
  const program = join(folder('build', 'src', 'platform', 'linux'), NAME);
  copyFileSync('/usr/bin/true', program);
  return program;
}

let program: string;
let out: string;
let made: ReturnType<typeof run>;
let unpacked: string;

before(() => {
  program = fakeBuild('https://service.example');
  out = join(scratch, 'packages');
  made = run('bash', [PACKAGE, '--program', program, '--version', '1.0.0', '--out', out], { ...process.env, PACKAGE_LINTIAN: '0' });
  assert.equal(made.status, 0, `package.sh failed:\n${made.out}`);
  unpacked = folder('unpacked');
  execFileSync('tar', ['-xzf', join(out, `${NAME}-1.0.0-x86_64.tar.gz`), '-C', unpacked]);
});

describe('package.sh --out', () => {
  test('refuses the root, the home folder, an empty value and a folder it did not make, deleting nothing', () => {
    const home = folder('home');
    mkdirSync(join(home, 'work'));
    writeFileSync(join(home, 'work', 'thesis.txt'), 'the user\'s own');
    const foreign = folder('foreign', 'work');
    writeFileSync(join(foreign, 'notes.txt'), 'someone else\'s');
    symlinkSync(home, join(scratch, 'home-link'));
    writeFileSync(join(scratch, 'a-file'), 'not a folder');
    const before = snapshot(scratch);
    const env = { ...process.env, HOME: home, PACKAGE_LINTIAN: '0' };
    // The root and the empty value (whose work folder would be /work) are tried with no program at
    // all: should the refusal ever fail, packaging stops before writing anything.
    const cases: Array<[string, string, string, RegExp]> = [
      ['an empty value', '', '/nonexistent', /--out needs a folder/],
      ['the root', '/', '/nonexistent', /--out \/ is the file system's root/],
      ['the home folder', home, program, /is the home folder/],
      ['the home folder, with a slash', `${home}/`, program, /is the home folder/],
      ['a link to the home folder', join(scratch, 'home-link'), program, /is the home folder/],
      ['a folder it did not make', join(scratch, 'foreign'), program, /is a folder package\.sh did not make/],
      ['a file', join(scratch, 'a-file'), program, /is not a folder/],
    ];
    for (const [what, value, exe, message] of cases) {
      const r = run('bash', [PACKAGE, '--program', exe, '--version', '1.0.0', '--out', value], env, scratch);
      assert.equal(r.status, 2, `${what}: ${r.out}`);
      assert.match(r.stderr, message, what);
      assert.match(r.stderr, /nothing was written or deleted/, what);
    }
    assert.deepEqual(snapshot(scratch), before, 'nothing changed');
  });

  test('writes again into a folder it made, and names the built program\'s settings beside the packages', () => {
    writeFileSync(join(out, 'work', 'left-over'), 'from the last run');
    const again = run('bash', [PACKAGE, '--program', program, '--version', '1.0.0', '--out', out], { ...process.env, PACKAGE_LINTIAN: '0' });
    assert.equal(again.status, 0, again.out);
    assert.ok(!existsSync(join(out, 'work', 'left-over')), 'its own work folder is emptied');
    const lines = again.stdout.trim().split('\n');
    assert.equal(lines.at(-1), `[package] done: ${join(out, `${NAME}_1.0.0_amd64.deb`)} and ${join(out, `${NAME}-1.0.0-x86_64.tar.gz`)}`);
    assert.equal(readFileSync(join(out, 'build-settings.txt'), 'utf8'),
      'VYT_API_BASE=https://service.example\nVYT_WORKS_ORIGIN=https://works.example\n' +
      'VYT_UPDATE_ENDPOINT=https://updates.example/{{target}}\nVYT_UPDATE_PUBKEY=UHVibGljS2V5\n');
  });
});

describe('what the package and the tarball tell', () => {
  test('the man page sets without a troff warning in the C locale, and gives the Chinese name in UTF-8', () => {
    const root = folder('deb-root');
    execFileSync('dpkg-deb', ['-x', join(out, `${NAME}_1.0.0_amd64.deb`), root]);
    const page = join(root, 'usr/share/man/man1', `${NAME}.1.gz`);
    const plain = run('man', ['--warnings', '-l', page], { ...process.env, LANG: 'C', LC_ALL: 'C', MANWIDTH: '80' });
    assert.equal(plain.status, 0, plain.out);
    assert.equal(plain.stderr, '', 'no troff warning');
    assert.match(plain.stdout, /^ +--help\b/m);
    assert.match(plain.stdout, /^ +--version\b/m);
    assert.match(plain.stdout, /Lanxu Xiaozhu/);
    const utf8 = run('man', ['--warnings', '-l', page], { ...process.env, LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8', MANWIDTH: '80' });
    assert.equal(utf8.stderr, '', 'no troff warning');
    assert.match(utf8.stdout, /岚序小助\s+\(Lanxu Xiaozhu\)/);
  });

  test('the tarball\'s notes name every package the program depends on, its libraries and the recommended fonts', () => {
    const notes = readFileSync(join(unpacked, `${NAME}-1.0.0`, 'README.txt'), 'utf8');
    const depends = execFileSync('dpkg-deb', ['-f', join(out, `${NAME}_1.0.0_amd64.deb`), 'Depends'], { encoding: 'utf8' });
    const packages = depends.split(',').map((d) => d.split('|')[0]!.replace(/\(.*\)/, '').trim());
    assert.ok(packages.includes('libc6') && packages.includes('gstreamer1.0-libav'), depends);
    const aptLine = notes.split('\n').find((line) => line.trim().startsWith('apt install lib'));
    assert.ok(aptLine, notes);
    assert.deepEqual(aptLine!.trim().split(/\s+/).slice(2), packages);
    assert.match(notes, /apt install fonts-noto-cjk fonts-noto-color-emoji/);
    const needed = execFileSync('objdump', ['-p', program], { encoding: 'utf8' }).split('\n')
      .map((line) => /^\s*NEEDED\s+(\S+)/.exec(line)?.[1]).filter(Boolean);
    assert.ok(needed.length > 0);
    for (const library of needed) assert.match(notes, new RegExp(`^  ${literal(library!)}$`, 'm'));
  });
});

describe('install.sh', () => {
  const installer = () => join(unpacked, `${NAME}-1.0.0`, 'install.sh');
  let homes = 0;
  function freshHome() {
    const home = folder(`install-home-${++homes}`);
    const env: NodeJS.ProcessEnv = { ...process.env, HOME: home };
    delete env.XDG_DATA_HOME;
    delete env.XDG_CONFIG_HOME;
    return { home, env, launcher: join(home, '.local/bin', NAME), program: join(home, '.local/lib', NAME, NAME),
      entry: join(home, '.local/share/applications', `${IDENTIFIER}.desktop`),
      icon: (size: number) => join(home, `.local/share/icons/hicolor/${size}x${size}/apps/${IDENTIFIER}.png`) };
  }

  test('a launcher, entry or icon of its names that it did not install stops it, named, with nothing changed; --replace replaces it', () => {
    const cases: Array<[string, (h: ReturnType<typeof freshHome>) => string]> = [
      ['the user\'s own launcher', (h) => { mkdirSync(join(h.home, '.local/bin'), { recursive: true }); writeFileSync(h.launcher, '#!/bin/sh\necho mine\n', { mode: 0o755 }); return h.launcher; }],
      ['a launcher leading elsewhere', (h) => { mkdirSync(join(h.home, '.local/bin'), { recursive: true }); symlinkSync('/usr/bin/env', h.launcher); return h.launcher; }],
      ['an entry of that name', (h) => { mkdirSync(join(h.home, '.local/share/applications'), { recursive: true }); writeFileSync(h.entry, '[Desktop Entry]\nName=mine\n'); return h.entry; }],
      ['an icon of that name', (h) => { mkdirSync(join(h.icon(64), '..'), { recursive: true }); writeFileSync(h.icon(64), 'my own picture'); return h.icon(64); }],
      // Replaced, the link goes: the user's picture it leads to stays as it is.
      ['an icon linking to the user\'s picture', (h) => {
        mkdirSync(join(h.icon(64), '..'), { recursive: true });
        writeFileSync(join(h.home, 'picture.png'), 'my own picture');
        symlinkSync(join(h.home, 'picture.png'), h.icon(64));
        return h.icon(64);
      }],
    ];
    for (const [what, place] of cases) {
      const h = freshHome();
      const theirs = place(h);
      const before = snapshot(h.home);
      const refused = run('sh', [installer()], h.env);
      assert.equal(refused.status, 1, `${what}: ${refused.out}`);
      assert.match(refused.stderr, new RegExp(`^  ${literal(theirs)}$`, 'm'), `${what}: the file is named`);
      assert.match(refused.stderr, /install\.sh' --replace/, what);
      assert.deepEqual(snapshot(h.home), before, `${what}: nothing changed`);

      const replaced = run('sh', [installer(), '--replace'], h.env);
      assert.equal(replaced.status, 0, `${what}: ${replaced.out}`);
      assert.equal(readlinkSync(h.launcher), h.program, what);
      assert.equal(readFileSync(h.icon(64)).toString('hex'), readFileSync(join(unpacked, `${NAME}-1.0.0/icons/hicolor/64x64/apps/${IDENTIFIER}.png`)).toString('hex'), what);
      assert.match(readFileSync(h.entry, 'utf8'), new RegExp(`^Exec="${literal(h.launcher)}"$`, 'm'), what);
      if (existsSync(join(h.home, 'picture.png'))) assert.equal(readFileSync(join(h.home, 'picture.png'), 'utf8'), 'my own picture', what);
    }
  });

  test('the menu entry starts the installed program through GLib wherever the home folder is', async () => {
    for (const name of ['plain', 'with space', '100%', 'q"uote `tick` $dollar \\back', '%% and %f']) {
      const h = freshHome();
      const home = join(h.home, name);
      mkdirSync(home);
      const env = { ...h.env, HOME: home };
      const installed = run('sh', [installer()], env);
      assert.equal(installed.status, 0, `${name}: ${installed.out}`);
      const entry = join(home, '.local/share/applications', `${IDENTIFIER}.desktop`);
      assert.equal(run('desktop-file-validate', [entry]).status, 0, name);
      // The installed program, swapped for one that says where it ran from and with what.
      const marker = join(h.home, 'started');
      writeFileSync(join(home, '.local/lib', NAME, NAME), `#!/bin/sh\nprintf '%s|%s' "$0" "$#" > '${marker}'\n`, { mode: 0o755 });
      const launched = run('gio', ['launch', entry], env);
      assert.equal(launched.status, 0, `${name}: ${launched.out}`);
      const started = await waitFor(`the program started from the entry (${name})`,
        () => (existsSync(marker) && readFileSync(marker, 'utf8')) || undefined, 20000);
      assert.equal(started, `${join(home, '.local/bin', NAME)}|0`, name);
    }
  });

  test('a folder in the launcher\'s place stops it even with --replace', () => {
    const h = freshHome();
    mkdirSync(join(h.launcher, 'inside'), { recursive: true });
    const before = snapshot(h.home);
    for (const args of [[], ['--replace']]) {
      const r = run('sh', [installer(), ...args], h.env);
      assert.equal(r.status, 1, r.out);
      assert.match(r.stderr, new RegExp(`${literal(h.launcher)} is a folder`));
    }
    assert.deepEqual(snapshot(h.home), before);
  });

  test('installs again over its own install, after the program has updated itself', () => {
    const h = freshHome();
    assert.equal(run('sh', [installer()], h.env).status, 0);
    // An update replaces the program's file with another.
    writeFileSync(h.program, 'an updated program', { mode: 0o755 });
    const again = run('sh', [installer()], h.env);
    assert.equal(again.status, 0, again.out);
    assert.equal(readFileSync(h.program).toString('hex'), readFileSync(join(unpacked, `${NAME}-1.0.0`, NAME)).toString('hex'));
  });

  test('run as root with a home that belongs to another user, it refuses and names the command to run, changing nothing', () => {
    assert.equal(process.getuid?.(), 0, 'the desktop tests run as root, which can give a folder to another user');
    const h = freshHome();
    chownSync(h.home, NOBODY, NOBODY);
    const before = snapshot(h.home);
    const r = run('sh', [installer()], h.env);
    assert.equal(r.status, 1, r.out);
    assert.match(r.stderr, new RegExp(`HOME is ${literal(h.home)}, which belongs to nobody, but this runs as root`));
    assert.match(r.stderr, new RegExp(`Run it as nobody instead, without sudo or su:\\n  sh '${literal(installer())}'`));
    assert.deepEqual(snapshot(h.home), before, 'nothing made in the home');
  });

  test('--uninstall takes out what it installed and the folders it made, and keeps what the user has beside it', () => {
    const h = freshHome();
    // The user already has icons of another program, and a folder of icons of this size.
    const otherIcon = join(h.home, '.local/share/icons/hicolor/48x48/apps/other.png');
    mkdirSync(join(otherIcon, '..'), { recursive: true });
    writeFileSync(otherIcon, 'another program\'s icon');
    assert.equal(run('sh', [installer()], h.env).status, 0);
    // Made after the install: the user's own script in the launcher's folder.
    const script = join(h.home, '.local/bin/my-script');
    writeFileSync(script, '#!/bin/sh\n', { mode: 0o755 });

    const removed = run('sh', [installer(), '--uninstall'], h.env);
    assert.equal(removed.status, 0, removed.out);
    const left = snapshot(h.home).map((line) => line.split(' ')[0]);
    assert.deepEqual(left, [
      '.', './.local', './.local/bin', './.local/bin/my-script', './.local/share', './.local/share/icons',
      './.local/share/icons/hicolor', './.local/share/icons/hicolor/48x48', './.local/share/icons/hicolor/48x48/apps',
      './.local/share/icons/hicolor/48x48/apps/other.png',
    ]);
  });
});

describe('release.sh', () => {
  test('holds a release to the last release\'s build settings, unless told the change is meant', () => {
    const keys = folder('release-key');
    execFileSync('minisign', ['-G', '-W', '-p', join(keys, 'release.pub'), '-s', join(keys, 'release.key')], { stdio: 'ignore' });
    const releases = join(scratch, 'releases');
    const settings = (pubkey: string) =>
      `VYT_API_BASE=https://service.example\nVYT_WORKS_ORIGIN=https://works.example\nVYT_UPDATE_ENDPOINT=https://updates.example\nVYT_UPDATE_PUBKEY=${pubkey}\n`;
    const ours = Buffer.from(readFileSync(join(keys, 'release.pub'))).toString('base64');
    const another = Buffer.from('untrusted comment: minisign public key 0000\nRWQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n').toString('base64');
    // Packages as package.sh leaves them: only their names and the tarball's program matter here.
    const packages = (version: string, buildSettings: string) => {
      const dir = folder(`release-packages-${version}`);
      writeFileSync(join(dir, `${NAME}_${version}_amd64.deb`), `package ${version}`);
      const top = folder(`release-packages-${version}`, 'tar', `${NAME}-${version}`);
      writeFileSync(join(top, NAME), `program ${version}`);
      execFileSync('tar', ['-czf', join(dir, `${NAME}-${version}-x86_64.tar.gz`), '-C', join(dir, 'tar'), `${NAME}-${version}`]);
      writeFileSync(join(dir, 'build-settings.txt'), buildSettings);
      return dir;
    };
    const release = (version: string, dir: string, ...more: string[]) => run('bash', [RELEASE, version, '--key', join(keys, 'release.key'),
      '--packages', dir, '--out', releases, '--base-url', 'https://files.example', ...more]);

    const first = release('1.0.0', packages('1.0.0', settings(ours)));
    assert.equal(first.status, 0, first.out);
    assert.equal(readFileSync(join(releases, 'release-settings.txt'), 'utf8'), settings(ours));
    assert.equal(release('1.0.1', packages('1.0.1', settings(ours))).status, 0, 'the same settings');

    // Built with another key (a forgotten -D): refused, nothing released.
    const otherKey = packages('1.0.2', settings(another));
    const before = snapshot(releases);
    const refused = release('1.0.2', otherKey);
    assert.equal(refused.status, 1, refused.out);
    assert.match(refused.stderr, /this build's settings differ from the last release's/);
    assert.match(refused.stderr, /^ {2}VYT_UPDATE_PUBKEY: the last release's /m);
    assert.doesNotMatch(refused.stderr, /VYT_API_BASE|VYT_UPDATE_ENDPOINT/, 'only what differs is named');
    assert.ok(!refused.stderr.includes(another), 'the key is not echoed whole');
    assert.match(refused.stderr, /--new-settings/);
    assert.deepEqual(snapshot(releases), before, 'nothing released');
    const record = JSON.parse(readFileSync(join(releases, 'latest.json'), 'utf8'));
    assert.equal(record.version, '1.0.1');

    // A missing settings file is no pass either.
    const unknown = packages('1.0.3', '');
    const missing = release('1.0.3', unknown);
    assert.notEqual(missing.status, 0, missing.out);
    assert.match(missing.stderr, /no build settings beside the packages/);

    const meant = release('1.0.2', otherKey, '--new-settings');
    assert.equal(meant.status, 0, meant.out);
    assert.match(meant.stdout, /VYT_UPDATE_PUBKEY/);
    assert.equal(readFileSync(join(releases, 'release-settings.txt'), 'utf8'), settings(another));
    assert.equal(JSON.parse(readFileSync(join(releases, 'latest.json'), 'utf8')).version, '1.0.2');
  });
});

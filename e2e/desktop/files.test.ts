// The file commands of the program, called raw from a page of its origin: contents streamed
// through one-time addresses of the app scheme in both directions, names reserved for new files,
// writes kept to the user's folders and to what the user chose in the file chooser.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { endDriven, Profile, Screen, type Driven } from './support/desktop.ts';
import { launchWithWindow } from './support/program.ts';
import { waitFor, type Session } from './support/webdriver.ts';
import { APP_SIGN_IN } from './support/signIn.ts';
import { xdotool as xdotoolOn } from './support/xHelper.ts';

const MiB = 1024 * 1024;

/**
 * A profile with a system temporary folder of its own: the program's temporary folder is made in
 * it, and another run on the machine, which clears its scratch folders at start, never shares it.
 */
class FilesProfile extends Profile {
  readonly tmp = join(this.root, 'tmp');
  constructor() {
    super();
    mkdirSync(this.tmp, { mode: 0o700 });
  }
  override env(display?: string): NodeJS.ProcessEnv {
    return { ...super.env(display), TMPDIR: this.tmp };
  }
}

let profile: FilesProfile;
let driven: Driven;
let session: Session;
let screen: Screen;
let main: { id: string };

/** A page of the application's origin that does not run the application: the test takes its call function. */
const BARE_PAGE = 'vytapp://app/logo.png';

before(async () => {
  profile = new FilesProfile();
  screen = new Screen();
  ({ driven, session, main } = await launchWithWindow(profile, screen));
  // The application's page first, as it loads at start; then the bare page, whose call function
  // nobody has taken yet.
  await waitFor('the sign-in form', () => session.find(APP_SIGN_IN));
  await session.navigate(BARE_PAGE);
  await waitFor('the bare page', async () => (await session.url()).startsWith('vytapp://app/logo'));
});
after(async () => {
  await endDriven(driven);
  profile.remove();
});

type Answer = ['ok', unknown] | ['err', string];

// The page's call function, taken once and kept on the page for the calls below.
const TAKE_CALL = `if (!window.__testCall) window.__testCall = window.__VYT_SHELL__.connect();`;

function call(cmd: string, args: object = {}): Promise<Answer> {
  return session.executeAsync(`const done = arguments[arguments.length - 1];
    ${TAKE_CALL}
    window.__testCall(arguments[0], arguments[1])
      .then((v) => done(['ok', v === undefined ? null : v]), (e) => done(['err', e instanceof Error ? e.message : String(e)]));`,
  cmd, args);
}

async function ok<T>(cmd: string, args: object = {}): Promise<T> {
  const answer = await call(cmd, args);
  assert.equal(answer[0], 'ok', `${cmd} ${JSON.stringify(args)}: ${String(answer[1])}`);
  return answer[1] as T;
}

/**
 * The bytes of piece `index` of a test file, made the same way here and in the page: a
 * xorshift stream seeded by the index, so that a piece out of place or out of order shows.
 */
const PIECE_SOURCE = `function piece(index, size) {
  const out = new Uint8Array(size);
  let x = (index + 1) * 2654435761 >>> 0;
  for (let i = 0; i < size; i++) {
    x ^= x << 13; x >>>= 0; x ^= x >>> 17; x ^= x << 5; x >>>= 0;
    out[i] = x & 255;
  }
  return out;
}`;
const piece = new Function(`${PIECE_SOURCE}; return piece;`)() as (index: number, size: number) => Uint8Array;

function sha256(data: Uint8Array | Buffer) { return createHash('sha256').update(data).digest('hex'); }

function pieces(count: number, size: number): string {
  const hash = createHash('sha256');
  for (let i = 0; i < count; i++) hash.update(piece(i, size));
  return hash.digest('hex');
}

/** Posts piece `index` to a write address from the page: the status and the body's text. */
function postPiece(url: string, index: number, size: number): Promise<[number, string]> {
  return session.executeAsync(`const done = arguments[arguments.length - 1];
    ${PIECE_SOURCE}
    fetch(arguments[0], { method: 'POST', body: piece(arguments[1], arguments[2]) })
      .then(async (r) => done([r.status, await r.text()]), (e) => done([0, String(e)]));`, url, index, size);
}

interface Opened { rid: number; path: string; url: string }

function residentMiB(pid: number): number {
  const kb = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
  return kb ? Number(kb[1]) / 1024 : 0;
}

/**
 * How far the program's own resident memory (not its web processes') rose above where it stood
 * while `work` ran, sampled every few milliseconds.
 */
async function growthWhile(work: () => Promise<void>): Promise<number> {
  const start = residentMiB(driven.pid);
  let peak = start;
  const timer = setInterval(() => { peak = Math.max(peak, residentMiB(driven.pid)); }, 5);
  try {
    await work();
  } finally {
    clearInterval(timer);
  }
  return Math.max(peak, residentMiB(driven.pid)) - start;
}

describe('reading', () => {
  test('read_file answers a one-time address that streams the file while the program keeps answering', async () => {
    const file = join(profile.home, 'big.bin');
    const size = 40 * MiB;
    const bytes = Buffer.alloc(size);
    for (let i = 0; i < size / MiB; i++) bytes.set(piece(i, MiB), i * MiB);
    writeFileSync(file, bytes);

    const offer = await ok<{ url: string; size: number }>('plugin:fs|read_file', { path: file });
    assert.equal(offer.size, size);
    assert.match(offer.url, /^vytapp:\/\/app\/__io\/[0-9a-f]{64}$/);

    const seen = await session.executeAsync<{ status: number; length: number; hash: string; answeredFirst: boolean; folder: string }>(
      `const done = arguments[arguments.length - 1];
      ${TAKE_CALL}
      (async () => {
        const response = await fetch(arguments[0]);
        const reader = response.body.getReader();
        const parts = [];
        let length = 0;
        let bodyDone = false;
        const first = await reader.read();
        parts.push(first.value); length += first.value.length;
        // Another call while the rest of the body is still to come: the page reads no further until
        // it is answered (or twenty seconds have passed, within the script's limit), so the answer
        // comes with the transfer still open. Read on at once, a busy machine let the whole body in
        // before the answer had its turn.
        const asked = window.__testCall('plugin:path|resolve_directory', { directory: 'AppData' })
          .then((folder) => ({ folder, answeredFirst: !bodyDone }));
        await Promise.race([asked, new Promise((resolve) => setTimeout(resolve, 20000))]);
        for (;;) {
          const { value, done: end } = await reader.read();
          if (end) break;
          parts.push(value); length += value.length;
        }
        bodyDone = true;
        const whole = new Uint8Array(length);
        let at = 0;
        for (const p of parts) { whole.set(p, at); at += p.length; }
        const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', whole));
        const hash = Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
        const other = await asked;
        done({ status: response.status, length, hash, ...other });
      })().catch((e) => done({ status: 0, length: 0, hash: String(e), answeredFirst: false, folder: '' }));`,
      offer.url);
    assert.equal(seen.status, 200);
    assert.equal(seen.length, size);
    assert.equal(seen.hash, sha256(bytes));
    assert.equal(seen.folder, profile.appDataDir);
    assert.ok(seen.answeredFirst, 'the other call was answered before the body had arrived');

    const again = await session.executeAsync<number>(`const done = arguments[arguments.length - 1];
      fetch(arguments[0]).then((r) => done(r.status), () => done(0));`, offer.url);
    assert.equal(again, 404, 'the address is used up');
  });

  test('a folder, a missing file and an unknown address are refused', async () => {
    assert.deepEqual(await call('plugin:fs|read_file', { path: profile.home }),
      ['err', `${profile.home}: Is a directory (os error 21)`]);
    const missing = join(profile.home, 'missing.bin');
    assert.deepEqual(await call('plugin:fs|read_file', { path: missing }),
      ['err', `${missing}: No such file or directory (os error 2)`]);
    const status = await session.executeAsync<number>(`const done = arguments[arguments.length - 1];
      fetch('vytapp://app/__io/' + '0'.repeat(64)).then((r) => done(r.status), () => done(0));`);
    assert.equal(status, 404);
  });

  test('a read address answers pieces until the first short one, and refuses a malformed piece', async () => {
    const file = join(profile.home, 'pieces.txt');
    writeFileSync(file, 'abcdefghij');
    const offer = await ok<{ url: string; size: number }>('plugin:fs|read_file', { path: file });
    const answers = await session.executeAsync<string[]>(`const done = arguments[arguments.length - 1];
      (async () => {
        const seen = [];
        for (const query of arguments[0]) {
          const r = await fetch(arguments[1] + query);
          seen.push(r.status + ' ' + await r.text());
        }
        return seen;
      })().then(done, (e) => done([String(e)]));`,
    ['?offset=4&length=4', '?offset=0&length=0', '?offset=x&length=4', '?offset=0&length=4', '?offset=8&length=4', '?offset=0&length=4'],
    offer.url);
    assert.deepEqual(answers, [
      '200 efgh',
      '400 bad piece: length must be 1 to 16777216',
      '400 bad piece: offset=x',
      '200 abcd',
      '200 ij',
      '404 ',
    ]);
  });
});

describe('writing', () => {
  test('a 100 MiB file posted in 8 MiB pieces arrives byte for byte and only at close', async () => {
    const target = join(profile.appDataDir, 'exports', 'big.bin');
    await ok('plugin:fs|mkdir', { path: join(profile.appDataDir, 'exports'), recursive: true });
    writeFileSync(target, 'previous', { mode: 0o640 });
    const opened = await ok<Opened>('plugin:fs|open', { path: target, options: { write: true, create: true, truncate: true } });
    assert.equal(opened.path, target);
    const count = 13;
    const size = 8 * MiB;
    const last = 100 * MiB - (count - 1) * size;
    const growth = await growthWhile(async () => {
      for (let i = 0; i < count; i++) {
        assert.deepEqual(await postPiece(opened.url, i, i === count - 1 ? last : size), [204, ''], `piece ${i}`);
        if (i === 0) assert.equal(readFileSync(target, 'utf8'), 'previous', 'the file is replaced only at close');
      }
    });
    // The program holds a piece of a body at a time, never the upload (about 24 MiB is usual: WebKit's
    // copy of one 8 MiB body and the pieces in flight).
    assert.ok(growth < 64, `the program's memory grew by ${growth.toFixed(1)} MiB during a 100 MiB upload`);
    assert.equal(await ok('plugin:fs|close', { rid: opened.rid }), null);
    const written = readFileSync(target);
    assert.equal(written.length, 100 * MiB);
    const hash = createHash('sha256');
    for (let i = 0; i < count; i++) hash.update(piece(i, i === count - 1 ? last : size));
    assert.equal(sha256(written), hash.digest('hex'));
    assert.deepEqual(readdirSync(join(profile.appDataDir, 'exports')), ['big.bin'], 'no private file is left');
    assert.equal(statSync(target).mode & 0o777, 0o640, 'a replaced file keeps its mode');
    // The address is gone with the handle.
    assert.equal((await postPiece(opened.url, 0, 16))[0], 404);
  });

  test('two new files of one name at once get two names, and discarding leaves nothing', async () => {
    const dir = join(profile.appDataDir, 'race');
    await ok('plugin:fs|mkdir', { path: dir, recursive: true });
    const asked = join(dir, '报告.txt');
    const both = await session.executeAsync<[Answer, Answer]>(`const done = arguments[arguments.length - 1];
      ${TAKE_CALL}
      const open = () => window.__testCall('plugin:fs|open',
        { path: arguments[0], options: { write: true, createNew: true, nextFreeName: true } })
        .then((v) => ['ok', v], (e) => ['err', String(e)]);
      Promise.all([open(), open()]).then(done);`, asked);
    const opened = both.map(([kind, value]) => {
      assert.equal(kind, 'ok', String(value));
      return value as Opened;
    });
    assert.deepEqual(opened.map((o) => o.path).sort(), [asked, join(dir, '报告(1).txt')].sort());
    for (const [i, o] of opened.entries()) {
      assert.deepEqual(await postPiece(o.url, i, 1000), [204, '']);
      assert.equal(await ok('plugin:fs|close', { rid: o.rid }), null);
      assert.equal(sha256(readFileSync(o.path)), sha256(piece(i, 1000)));
    }
    // A third is refused its exact name, and moves on with nextFreeName.
    assert.deepEqual(await call('plugin:fs|open', { path: asked, options: { write: true, createNew: true } }),
      ['err', `${asked}: File exists (os error 17)`]);
    const third = await ok<Opened>('plugin:fs|open', { path: asked, options: { write: true, createNew: true, nextFreeName: true } });
    assert.equal(third.path, join(dir, '报告(2).txt'));
    assert.ok(existsSync(third.path), 'the name is reserved at once');
    assert.deepEqual(await postPiece(third.url, 9, 10), [204, '']);
    assert.equal(await ok('plugin:fs|close', { rid: third.rid, discard: true }), null);
    assert.deepEqual(readdirSync(dir).sort(), ['报告(1).txt', '报告.txt'].sort(), 'the discarded file and its name are gone');
  });

  test('writes outside the user folders and choices are refused', async () => {
    const home = profile.home;
    for (const path of [join(home, '.bashrc'), join(profile.configHome, 'autostart', 'x.desktop'), join(home, 'notes.txt'),
      join(profile.appDataDir, '..', 'elsewhere.txt')]) {
      assert.deepEqual(await call('plugin:fs|open', { path, options: { write: true, create: true } }), ['err', `forbidden path: ${path}`]);
      assert.deepEqual(await call('plugin:fs|write_text_file', { path, contents: 'x' }), ['err', `forbidden path: ${path}`]);
    }
    assert.ok(!existsSync(join(home, '.bashrc')) && !existsSync(join(profile.configHome, 'autostart')));
    // Reads still reach the whole disk.
    assert.equal((await call('plugin:fs|exists', { path: '/etc/hostname' }))[0], 'ok');
  });

  test("the temporary folder is the user's own", async () => {
    const temp = await ok<string>('plugin:path|resolve_directory', { directory: 'Temp' });
    assert.equal(temp, join(profile.tmp, `vyt-${process.getuid!()}`));
    assert.equal(statSync(temp).mode & 0o777, 0o700);
    const file = join(temp, 'vyt-share', `files-test-${driven.pid}.txt`);
    await ok('plugin:fs|mkdir', { path: join(temp, 'vyt-share'), recursive: true });
    const opened = await ok<Opened>('plugin:fs|open', { path: file, options: { write: true, createNew: true } });
    assert.deepEqual(await postPiece(opened.url, 3, 64), [204, '']);
    assert.equal(await ok('plugin:fs|close', { rid: opened.rid }), null);
    assert.equal(statSync(file).mode & 0o777, 0o600);
    assert.equal(await ok('plugin:fs|remove', { path: file }), null);
  });
});

describe('the save dialog', () => {
  async function xdotool(...args: string[]) {
    await xdotoolOn(screen.display, ...args);
  }

  /** Starts a save dialog from the page; the call's answer arrives when the dialog ends. */
  function startSave(args: object): Promise<Answer> {
    return call('plugin:dialog|save', args);
  }

  async function dialog() {
    return waitFor('the save dialog', async () => {
      for (const w of (await screen.parts(driven.pid)).big) {
        if (w.id !== main.id && (await screen.name(w.id)) === '保存文件') return w;
      }
      return undefined;
    }, 20000);
  }

  test('the typed path is answered and becomes writable for this run', async () => {
    const folder = join(profile.root, 'chosen');
    mkdirSync(folder);
    const chosen = join(folder, 'saved.txt');
    assert.deepEqual(await call('plugin:fs|write_text_file', { path: chosen, contents: 'x' }), ['err', `forbidden path: ${chosen}`]);

    const answer = startSave({ defaultPath: '导出.txt' });
    const box = await dialog();
    await screen.focus(box.id);
    await xdotool('key', '--clearmodifiers', 'ctrl+a');
    await xdotool('type', '--delay', '20', chosen);
    await xdotool('key', '--clearmodifiers', 'Return');
    assert.deepEqual(await answer, ['ok', chosen]);

    const opened = await ok<Opened>('plugin:fs|open', { path: chosen, options: { write: true, create: true } });
    assert.deepEqual(await postPiece(opened.url, 5, 4096), [204, '']);
    assert.equal(await ok('plugin:fs|close', { rid: opened.rid }), null);
    assert.equal(sha256(readFileSync(chosen)), sha256(piece(5, 4096)));
    const other = join(folder, 'other.txt');
    assert.deepEqual(await call('plugin:fs|write_text_file', { path: other, contents: 'x' }), ['err', `forbidden path: ${other}`]);
  });

  test('cancelling answers null', async () => {
    const answer = startSave({ defaultPath: join(profile.home, 'a.txt'), title: '另存为' });
    const box = await waitFor('the titled dialog', async () => {
      for (const w of (await screen.parts(driven.pid)).big) {
        if (w.id !== main.id && (await screen.name(w.id)) === '另存为') return w;
      }
      return undefined;
    }, 20000);
    await screen.focus(box.id);
    await xdotool('key', '--clearmodifiers', 'Escape');
    assert.deepEqual(await answer, ['ok', null]);
    await waitFor('the dialog to close', async () => !(await screen.isVisible(driven.pid, box.id)), 5000);
  });
});

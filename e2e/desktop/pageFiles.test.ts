// The page's desktop functions inside the program, called on the check page as the application
// calls them, judged by what lands on disk and what the user is told: saves through the save
// dialog and into the save folders, a large file in pieces, files dropped onto the window, launch
// at login, opening addresses and sharing.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, realpathSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  inPage, launchOnCheckPage, makeBlobInPage, MiB, notices, openCheckPage, PageProfile, patternHash, PeakResident,
  readIntoPage, sha256File, startInPage, writePatternFile, type Notice,
} from './support/checks.ts';
import { endDriven, IDENTIFIER, PRODUCT, Screen, SHELL_EXE, type Driven, type Geometry } from './support/desktop.ts';
import { DragSource, Hand, middleOf } from './support/drag.ts';
import { waitFor, type Session } from './support/webdriver.ts';
import { xdotool as xdotoolOn } from './support/xHelper.ts';


let profile: PageProfile;
let driven: Driven;
let session: Session;
let screen: Screen;
let main: Geometry & { id: string };
let hand: Hand;

before(async () => {
  profile = new PageProfile();
  screen = new Screen();
  hand = new Hand(screen);
  driven = await launchOnCheckPage(profile);
  session = driven.session;
  main = await screen.mainWindow(driven.pid);
});
afterEach(async () => {
  if (hand.held) await hand.letGo();
  await closeDialogs();
});
after(async () => {
  await endDriven(driven);
  profile.remove();
});

async function xdotool(...args: string[]) {
  await xdotoolOn(screen.display, ...args);
}

/**
 * Types `path` over the name in the focused save dialog. ASCII only: xdotool types other
 * characters through a key map it changes on the fly, which a busy program can read late. GTK
 * completes a name that begins an existing file's name ("table.csv" of "table.csv.txt") as it is
 * typed; one character more that begins none, taken back, leaves the path as typed.
 */
async function typePath(path: string) {
  assert.match(path, /^[\x20-\x7e]+$/, 'a typed path is ASCII');
  await xdotool('key', '--clearmodifiers', 'ctrl+a');
  await xdotool('type', '--delay', '20', `${path}~`);
  await xdotool('key', '--clearmodifiers', 'BackSpace');
}

/**
 * Answers an open file chooser as a user does by keyboard: a path typed over the name, or the
 * folder it shows taken as it is; then Return. Or Escape.
 */
async function answerChooser(title: string, answer: { type: string } | 'accept' | 'cancel') {
  const box = await screen.windowTitled(driven.pid, title);
  await screen.focus(box.id);
  if (answer === 'cancel') {
    await xdotool('key', '--clearmodifiers', 'Escape');
  } else {
    if (answer !== 'accept') await typePath(answer.type);
    await xdotool('key', '--clearmodifiers', 'Return');
  }
  await waitFor(`the dialog ${title} to close`, async () => !(await screen.isVisible(driven.pid, box.id)), 10000);
}

const closeDialogs = () => screen.closeDialogs(driven.pid, main.id);

/** The notices shown from now on. */
async function noticesFrom<T>(work: () => Promise<T>): Promise<{ result: T; shown: Notice[] }> {
  const before = (await notices(session)).length;
  const result = await work();
  return { result, shown: (await notices(session)).slice(before) };
}

const list = (dir: string) => readdirSync(dir).sort();

/** Small content with every byte value, different for each `seed`; made alike in the page. */
const BYTES_SOURCE = `const bytesOf = (seed) => Uint8Array.from({ length: 1024 + seed }, (_, k) => (k * 7 + seed) & 255);`;
const bytesOf = new Function(`${BYTES_SOURCE}; return bytesOf;`)() as (seed: number) => Uint8Array;

/** Base64 of a text's UTF-8, in the page. */
const BASE64_SOURCE = `const base64 = (text) => {
  let s = '';
  for (const b of new TextEncoder().encode(text)) s += String.fromCharCode(b);
  return btoa(s);
};`;

describe('saving through the save dialog', () => {
  let folder: string;
  before(() => {
    // Outside the user's folders: only the dialog's answer makes it writable.
    folder = join(profile.home, 'archive');
    mkdirSync(folder);
  });

  test('the typed path is saved byte for byte, with the name\'s extension where it lacks one, never onto another file', async () => {
    const cases: { name: string; typed: string; existing?: string; saved: string }[] = [
      { name: 'no extension typed: the name\'s is appended', typed: 'quarterly', saved: 'quarterly.txt' },
      { name: 'the name\'s extension in other letters: kept', typed: 'monthly.TXT', saved: 'monthly.TXT' },
      { name: 'another extension: the name\'s is appended', typed: 'data.csv', saved: 'data.csv.txt' },
      { name: 'another extension whose appended form exists: kept as typed', typed: 'table.csv', existing: 'table.csv.txt', saved: 'table.csv' },
    ];
    for (const [seed, c] of cases.entries()) {
      if (c.existing) writeFileSync(join(folder, c.existing), '已有的文件');
      const before = list(folder);
      const { shown } = await noticesFrom(async () => {
        const saving = await startInPage(session, `${BYTES_SOURCE}
          await checks.saveBlob(new Blob([bytesOf(args[0])]), '报告.txt');`, seed);
        await answerChooser('保存文件', { type: join(folder, c.typed) });
        await saving.value();
      });
      assert.deepEqual(shown, [{ type: 'success', text: `已保存：${c.saved}` }], c.name);
      assert.deepEqual(readFileSync(join(folder, c.saved)), Buffer.from(bytesOf(seed)), c.name);
      assert.deepEqual(list(folder), [...before, c.saved].sort(), `${c.name}: nothing else is written`);
      if (c.existing) assert.equal(readFileSync(join(folder, c.existing), 'utf8'), '已有的文件', `${c.name}: the existing file is untouched`);
    }
  });

  test('cancelling writes nothing and says nothing', async () => {
    const places = [folder, profile.folders.downloads, profile.home];
    const before = places.map(list);
    const { result, shown } = await noticesFrom(async () => {
      const saving = await startInPage(session, `return checks.saveBlob(new Blob(['不要保存']), '取消.txt');`);
      await answerChooser('保存文件', 'cancel');
      return saving.settled();
    });
    assert.deepEqual(result, { ok: true, value: false });
    assert.deepEqual(shown, []);
    assert.deepEqual(places.map(list), before);
  });

  test('a 100 MiB file made in the page is saved in pieces, whole, without the program holding it', async () => {
    const count = 100;
    await makeBlobInPage(session, count);
    const target = join(folder, 'big.bin');
    let memory: { before: number; peak: number } | undefined;
    try {
      const { shown } = await noticesFrom(async () => {
        const saving = await startInPage(session, `await checks.saveBlob(window.__bigBlob, '大文件.bin');`);
        const box = await screen.windowTitled(driven.pid, '保存文件');
        // From the dialog on: what the program needs to write, not what it had before.
        const peak = new PeakResident(driven.pid);
        try {
          await screen.focus(box.id);
          await typePath(target);
          await xdotool('key', '--clearmodifiers', 'Return');
          await saving.value(180000);
        } finally {
          memory = peak.stop();
        }
      });
      assert.deepEqual(shown, [{ type: 'success', text: '已保存：big.bin' }]);
    } finally {
      await session.execute('delete window.__bigBlob');
    }
    assert.equal(statSync(target).size, count * MiB);
    assert.equal(sha256File(target), patternHash(count));
    const growth = memory!.peak - memory!.before;
    assert.ok(growth < 1.5 * count * MiB,
      `the program's memory grew by ${(growth / MiB).toFixed(1)} MiB while saving ${count} MiB`);
    rmSync(target);
  });
});

describe('reading a file into the page', () => {
  // Big enough that a piece or two on their way stay well within the half allowed,
  // while a second copy adds a whole file, and so does a body WebKit took in whole while the page
  // was slow to copy it out (a busy machine).
  test('a 100 MiB file arrives whole, without the web process holding it more than once and a half', async () => {
    const count = 100;
    const path = join(profile.home, '读取.bin');
    writePatternFile(path, count);
    try {
      const read = await readIntoPage(session, driven.pid, path);
      assert.equal(read.hash, patternHash(count));
      const growth = read.peak - read.before;
      assert.ok(growth < 1.5 * count * MiB,
        `the web process grew by ${(growth / MiB).toFixed(1)} MiB while reading ${count} MiB`);
    } finally {
      rmSync(path, { force: true });
    }
  });

  // WebKit queues a body for the page on the channel that also carries the answers to its calls,
  // so an answer comes after whatever of the file was queued before it. The page counts the bytes
  // that reach it and makes a call each time another 3.7 MiB are there (in the middle of a piece
  // of any size of a power of two); no answer may come after megabytes more of the file (8 MiB
  // pieces kept calls waiting for seconds on a busy machine). How long they waited is the
  // page-read bench's figure.
  test('calls made during a 40 MiB read are answered before much more of the file arrives', async () => {
    const count = 40;
    const path = join(profile.home, '边读边问.bin');
    writePatternFile(path, count);
    try {
      const run = await startInPage(session, `
        const [path, every] = args;
        const pageFetch = window.fetch;
        let received = 0;
        let reading = true;
        const asked = [];
        const ask = () => {
          const at = received;
          asked.push(checks.resolveSaveDir('desktop').then((folder) => ({ folder, at, during: received - at, reading })));
        };
        window.fetch = async (input, init) => {
          const res = await pageFetch(input, init);
          if (!String(input).includes('/__io/') || !res.body) return res;
          const counted = res.body.pipeThrough(new TransformStream({
            transform(chunk, out) {
              received += chunk.byteLength;
              out.enqueue(chunk);
              if (received >= (asked.length + 1) * every) ask();
            },
          }));
          return new Response(counted, { status: res.status, statusText: res.statusText, headers: res.headers });
        };
        let bytes;
        try {
          bytes = await checks.readFile(path);
        } finally {
          reading = false;
          window.fetch = pageFetch;
        }
        const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
        const hash = Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
        return { calls: await Promise.all(asked), hash, length: bytes.byteLength };`, path, Math.round(3.7 * MiB));
      // Slow is not wrong on a busy machine: what arrived meanwhile is what is judged.
      const seen = await run.value<{ hash: string; length: number; calls: { folder: string; at: number; during: number; reading: boolean }[] }>(180_000);
      assert.equal(seen.length, count * MiB);
      assert.equal(seen.hash, patternHash(count), 'the bytes read are the file\'s');
      assert.deepEqual(seen.calls.map((c) => [c.folder, c.reading]), Array(10).fill([profile.folders.desktop, true]),
        'a call at every 3.7 MiB, each answered while the file was still being read');
      const late = seen.calls.filter((c) => c.during >= 2 * MiB)
        .map((c) => `${(c.during / MiB).toFixed(2)} MiB after the call at ${(c.at / MiB).toFixed(2)} MiB`);
      assert.deepEqual(late, [], 'answers that came after megabytes more of the file');
    } finally {
      rmSync(path, { force: true });
    }
  });
});

describe('automatic saves', () => {
  let picked: string;
  before(() => {
    picked = join(profile.home, '项目', '输出');
    mkdirSync(picked, { recursive: true });
  });

  /** Saves `text` under `name` into `target` without a dialog: the path written, or null. */
  function autoSave(text: string, name: string, target?: string) {
    return inPage<string | null>(session, `${BASE64_SOURCE}
      return checks.autoSaveBase64(base64(args[0]), args[1], args[2]);`, text, name, target);
  }
  const setSaveDir = (dir: string) => session.execute('window.__desktopChecks.setSaveDir(arguments[0])', dir);

  test('the save folder takes files only once the user picked it', async () => {
    await setSaveDir(picked);
    // Not picked yet: the shell refuses the folder, and the file goes to Downloads instead.
    const refused = await noticesFrom(() => autoSave('早了', '早.txt'));
    assert.equal(refused.result, join(profile.folders.downloads, '早.txt'));
    assert.deepEqual(refused.shown, [{ type: 'success', text: '已保存到默认目录：早.txt' }]);
    assert.deepEqual(list(picked), []);
    rmSync(join(profile.folders.downloads, '早.txt'));

    // The chooser starts in the folder the settings hold, and the user takes it.
    const picking = await startInPage(session, 'return checks.pickSaveDirectory(args[0]);', picked);
    await answerChooser('选择文件保存目录', 'accept');
    assert.equal(await picking.value(), picked);
  });

  test('each target saves into its folder under the given name and says which folder', async () => {
    const cases: { target?: string; saveDir?: string; folder: () => string; place: string }[] = [
      { folder: () => picked, place: '默认目录' },
      { target: 'downloads', folder: () => profile.folders.downloads, place: '下载目录' },
      { target: ' Desktop ', folder: () => profile.folders.desktop, place: '桌面目录' },
      { target: 'documents', folder: () => profile.folders.documents, place: '文档目录' },
      { target: 'pictures', folder: () => profile.folders.pictures, place: '图片目录' },
      { target: 'videos', folder: () => profile.folders.videos, place: '视频目录' },
      { target: 'elsewhere', folder: () => picked, place: '默认目录' },
      { saveDir: '', folder: () => profile.folders.downloads, place: '默认目录' },
    ];
    for (const [i, c] of cases.entries()) {
      const what = `target ${JSON.stringify(c.target)}, save folder ${JSON.stringify(c.saveDir ?? 'picked')}`;
      await setSaveDir(c.saveDir ?? picked);
      const name = `自动保存 ${i}.txt`;
      const text = `第 ${i} 份：${what}`;
      const { result, shown } = await noticesFrom(() => autoSave(text, name, c.target));
      const path = join(c.folder(), name);
      assert.equal(result, path, what);
      assert.equal(readFileSync(path, 'utf8'), text, what);
      assert.deepEqual(shown, [{ type: 'success', text: `已保存到${c.place}：${name}` }], what);
    }
  });

  test('a taken name is numbered, and the file that has it stays', async () => {
    await setSaveDir(picked);
    writeFileSync(join(picked, 'a.txt'), '原来的');
    for (const [n, saved] of [[1, 'a(1).txt'], [2, 'a(2).txt']] as const) {
      const { result, shown } = await noticesFrom(() => autoSave(`新的 ${n}`, 'a.txt'));
      assert.equal(result, join(picked, saved));
      assert.equal(readFileSync(join(picked, saved), 'utf8'), `新的 ${n}`);
      assert.deepEqual(shown, [{ type: 'success', text: `已保存到默认目录：${saved}` }]);
    }
    assert.equal(readFileSync(join(picked, 'a.txt'), 'utf8'), '原来的');
  });

  test('a name with folders in it lands in the save folder as a plain file', async () => {
    await setSaveDir(picked);
    const { result, shown } = await noticesFrom(() => autoSave('[Desktop Entry]\nExec=true\n', '../../.config/autostart/x.desktop'));
    assert.equal(result, join(picked, 'x.desktop'));
    assert.deepEqual(shown, [{ type: 'success', text: '已保存到默认目录：x.desktop' }]);
    assert.equal(readFileSync(join(picked, 'x.desktop'), 'utf8'), '[Desktop Entry]\nExec=true\n');
    // The user's files and settings (the web view's own folders change under a listing meanwhile).
    const named = [profile.home, profile.configHome].flatMap((dir) =>
      readdirSync(dir, { recursive: true, encoding: 'utf8' }).filter((p) => p.endsWith('x.desktop')).map((p) => join(dir, p)));
    assert.deepEqual(named, [join(picked, 'x.desktop')], 'no other x.desktop');
    for (const dir of [join(profile.home, '.config', 'autostart'), join(profile.configHome, 'autostart')]) {
      assert.ok(!existsSync(join(dir, 'x.desktop')), `nothing in ${dir}`);
    }
  });

  test('two saves of one name at once give two files with both contents', async () => {
    await setSaveDir(picked);
    const { result, shown } = await noticesFrom(() => inPage<(string | null)[]>(session, `${BASE64_SOURCE}
      return Promise.all(args[0].map((text) => checks.autoSaveBase64(base64(text), '并发.txt')));`, ['甲的内容', '乙的内容']));
    assert.deepEqual([...result].sort(), [join(picked, '并发(1).txt'), join(picked, '并发.txt')]);
    assert.equal(readFileSync(result[0]!, 'utf8'), '甲的内容');
    assert.equal(readFileSync(result[1]!, 'utf8'), '乙的内容');
    assert.deepEqual(shown.map((n) => n.text).sort(), ['已保存到默认目录：并发(1).txt', '已保存到默认目录：并发.txt']);
  });
});

describe('files dropped onto the window', () => {
  let source: DragSource;
  let box: Geometry;
  let file: string;

  before(async () => {
    const dir = join(profile.home, '拖入 文件');
    mkdirSync(dir);
    file = join(dir, '季度 报告#1.txt');
    writeFileSync(file, 'x');
    ({ source, box } = await DragSource.start(profile.env(), screen, [file], { x: Math.max(0, main.x - 260), y: main.y + 100 }));
    assert.ok(box.x + box.width < main.x, 'the source is beside the window, not over it');
  });
  after(() => source?.stop());

  const dragging = () => session.execute<string>(`return document.getElementById('drop-zone').dataset.dragging`);
  const drops = () => session.execute<string[][]>('return window.__desktopChecks.drops');

  test('a drag over the window and out again shows while it lasts and drops nothing', async () => {
    await openCheckPage(session);
    assert.equal(await dragging(), 'false');
    const mark = source.lines.length;
    const into = { x: main.x + 300, y: main.y + 300 };
    const away = { x: box.x + 20, y: box.y + box.height + 120 };
    await hand.glide(await hand.pickUp(middleOf(box), () => source.saw('begin', mark).length > 0), into);
    await hand.hoverUntil('the drop zone to show the drag', into, async () => (await dragging()) === 'true');
    await hand.glide(into, away);
    await hand.hoverUntil('the drop zone to show the drag has gone', away, async () => (await dragging()) === 'false');
    await hand.letGo();
    await waitFor('the drag to end at the source', () => source.saw('end', mark).length > 0 || undefined);
    assert.deepEqual(await drops(), []);
  });

  test('a drop reaches the hook once with the absolute path, and the zone stops showing the drag', async () => {
    await openCheckPage(session);
    const mark = source.lines.length;
    const into = { x: main.x + 300, y: main.y + 300 };
    await hand.glide(await hand.pickUp(middleOf(box), () => source.saw('begin', mark).length > 0), into);
    await hand.hoverUntil('the drop zone to show the drag', into, async () => (await dragging()) === 'true');
    assert.deepEqual(await drops(), [], 'nothing dropped while dragging');
    await hand.letGo();
    await waitFor('the drop at the hook', async () => (await drops()).length > 0 || undefined);
    await waitFor('the drag to end at the source', () => source.saw('end', mark).length > 0 || undefined);
    // The zone clears on the frame after the drop, not with it.
    await waitFor('the drop zone to stop showing the drag', async () => (await dragging()) === 'false' || undefined);
    assert.deepEqual(await drops(), [[file]]);
  });
});

describe('launch at login', () => {
  const entry = () => join(profile.configHome, 'autostart', `${IDENTIFIER}.desktop`);
  const enabled = () => inPage<boolean>(session, 'return checks.isAutoStartEnabled();');
  const setAutoStart = (on: boolean) => inPage(session, 'await checks.setAutoStart(args[0]);', on);

  /** The program and arguments an entry's Exec line starts (quoted as desktop entries quote). */
  function execOf(text: string): string[] {
    const line = text.split('\n').find((l) => l.startsWith('Exec='));
    assert.ok(line, `an Exec line in:\n${text}`);
    const words = line.slice(5).match(/"(?:[^"\\]|\\.)*"|\S+/g) ?? [];
    return words.map((w) => (w.startsWith('"') ? w.slice(1, -1).replace(/\\(.)/g, '$1') : w).replace(/%%/g, '%'));
  }

  test('turning it on writes the entry that starts the program, off removes it, and a fresh page sees which', async () => {
    await openCheckPage(session);
    assert.equal(await enabled(), false);
    assert.ok(!existsSync(entry()));

    await setAutoStart(true);
    const text = readFileSync(entry(), 'utf8');
    assert.deepEqual(execOf(text), [realpathSync(SHELL_EXE), '--autostart']);
    assert.match(text, /^\[Desktop Entry\]\n/);
    assert.ok(text.split('\n').includes(`Name=${PRODUCT}`), text);
    assert.equal(await enabled(), true);
    await openCheckPage(session);
    assert.equal(await enabled(), true, 'asked right after the page loaded');

    await setAutoStart(false);
    assert.ok(!existsSync(entry()));
    assert.equal(await enabled(), false);
    await openCheckPage(session);
    assert.equal(await enabled(), false, 'asked right after the page loaded');
  });

  test('the answer is the entry on disk, whoever wrote or removed it', async () => {
    mkdirSync(join(profile.configHome, 'autostart'), { recursive: true });
    writeFileSync(entry(), '[Desktop Entry]\nType=Application\nExec=true\n');
    await openCheckPage(session);
    assert.equal(await enabled(), true);
    rmSync(entry());
    assert.equal(await enabled(), false);
  });
});

describe('opening addresses', () => {
  test('an https address goes to the system opener; javascript: and file: addresses open nothing', async () => {
    await openCheckPage(session);
    const page = await session.url();
    const handles = await session.windowHandles();
    const windows = (await screen.windowsOf(driven.pid)).sort();
    const opened = profile.opened().length;
    for (const url of ['javascript:alert(document.domain)', 'JavaScript:void 0', 'file:///etc/passwd', `file://${profile.home}`]) {
      // Refused by the page before the shell: the answer says so.
      assert.equal(await inPage(session, 'return checks.openUrl(args[0]);', url), 'refused', `${url} is refused`);
    }
    // Last an address that opens: an opener call started wrongly above was started before it, and
    // has written its line once no opener call runs any more.
    const https = 'https://example.com/docs?id=42&lang=zh-CN#part';
    assert.equal(await inPage(session, 'return checks.openUrl(args[0]);', https), 'opened');
    await waitFor('the opener call', () => profile.opened().length > opened || undefined, 5000);
    await waitFor('the opener calls to end', () => !profile.openerRunning(), 5000);
    assert.deepEqual(profile.opened().slice(opened), [https]);
    assert.deepEqual(await session.windowHandles(), handles, 'no new web view');
    assert.deepEqual((await screen.windowsOf(driven.pid)).sort(), windows, 'no new window');
    assert.equal(await session.url(), page, 'the page stayed where it was');
  });
});

describe('sharing', () => {
  // No share sheet on this desktop: the program does what a browser does instead.
  const shareTemp = () => join(profile.tmp, `vyt-${process.getuid!()}`, 'vyt-share');
  const shareIn = (request: { title?: string; url?: string; file?: string }) =>
    startInPage(session, `const { file, ...rest } = args[0];
      await checks.systemShare(file ? { ...rest, file: new File([file], file + '.txt', { type: 'text/plain' }) } : rest);`, request);

  test('a file is offered to the save dialog; only a saved one gets the hint', async () => {
    await openCheckPage(session);
    const folder = join(profile.home, 'shared');
    mkdirSync(folder, { recursive: true });
    const saved = await noticesFrom(async () => {
      const sharing = await shareIn({ title: '纪要', file: 'minutes' });
      await answerChooser('保存文件', { type: join(folder, 'minutes.txt') });
      await sharing.value();
    });
    assert.deepEqual(saved.shown, [
      { type: 'success', text: '已保存：minutes.txt' },
      { type: 'success', text: '已下载文件，可从下载目录发送' },
    ]);
    assert.equal(readFileSync(join(folder, 'minutes.txt'), 'utf8'), 'minutes');

    const cancelled = await noticesFrom(async () => {
      const sharing = await shareIn({ file: 'draft' });
      await answerChooser('保存文件', 'cancel');
      await sharing.value();
    });
    assert.deepEqual(cancelled.shown, [], 'a cancelled save claims nothing');
    assert.deepEqual(list(folder), ['minutes.txt']);
  });

  test('a link is copied or the failure is said; nothing else is shared, written or opened', async () => {
    await openCheckPage(session);
    const opened = profile.opened().length;
    const link = await noticesFrom(async () => (await shareIn({ title: '链接', url: 'https://example.com/a?b=1' })).value());
    // A script's copy without a user's gesture may be refused by the web view; either way the
    // notice must tell the truth about it.
    const copied = await inPage(session, `try { return await navigator.clipboard.readText(); } catch { return null; }`);
    assert.equal(link.shown.length, 1);
    if (link.shown[0].type === 'success') {
      assert.equal(link.shown[0].text, '已复制链接，可直接粘贴发送');
      if (copied !== null) assert.equal(copied, 'https://example.com/a?b=1');
    } else {
      assert.deepEqual(link.shown[0], { type: 'error', text: '复制链接失败' });
    }
    const nothing = await noticesFrom(async () => (await shareIn({ url: 'data:text/plain,x' })).value());
    assert.deepEqual(nothing.shown, [{ type: 'error', text: '当前环境不支持系统分享' }]);
    assert.ok(!existsSync(shareTemp()) || readdirSync(shareTemp()).length === 0, 'no file was put aside for sharing');
    assert.equal(profile.opened().length, opened);
  });
});

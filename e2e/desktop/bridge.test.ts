// What the page asks of the program: native message boxes for alert and confirm, links for the
// system's opener, the program's own commands, and nothing at all for pages of other origins or
// for frames inside the application's page.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import { join } from 'node:path';
import { endDriven, PRODUCT, Profile, Screen, type Driven } from './support/desktop.ts';
import { launchWithWindow } from './support/program.ts';
import { waitFor, type Session } from './support/webdriver.ts';
import { APP_SIGN_IN } from './support/signIn.ts';

let profile: Profile;
let driven: Driven;
let session: Session;
let screen: Screen;
let main: { id: string };

before(async () => {
  profile = new Profile();
  screen = new Screen();
  ({ driven, session, main } = await launchWithWindow(profile, screen));
  await waitFor('the sign-in form', () => session.find(APP_SIGN_IN));
});
after(async () => {
  await endDriven(driven);
  profile.remove();
});

type Answer = ['ok', unknown] | ['err', string];

const APP_PAGE = 'vytapp://app/index.html';
/**
 * A page of the application's origin that does not run the application. The application's page
 * takes its call function from the shell as it starts, and nobody gets it after that; here the
 * test's script is the first to ask.
 */
const BARE_PAGE = 'vytapp://app/logo.png';

async function openPage(url: string) {
  await session.navigate(url);
  await waitFor(`the page ${url}`, async () => (await session.url()).startsWith(url.slice(0, 10)));
}

async function openApp() {
  await openPage(APP_PAGE);
  await waitFor('the application', () => session.find(APP_SIGN_IN));
}

/** Posts one call with the page's call function; 'unavailable' when the page has none to give. */
function call(cmd: string, args: object = {}): Promise<Answer | 'unavailable'> {
  return session.executeAsync(`const done = arguments[arguments.length - 1];
    const marker = window.__VYT_SHELL__;
    if (!window.__testCall && marker && marker.connect) window.__testCall = marker.connect();
    if (!window.__testCall) return done('unavailable');
    window.__testCall(arguments[0], arguments[1])
      .then((v) => done(['ok', v === undefined ? null : v]), (e) => done(['err', e instanceof Error ? e.message : String(e)]));`,
  cmd, args);
}

/** Posts one call straight to the message handler, as a script of any frame can; 'unavailable' without one. */
function post(cmd: string, args: object = {}): Promise<Answer | 'unavailable'> {
  return session.executeAsync(`const done = arguments[arguments.length - 1];
    const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vyt;
    if (!handler) return done('unavailable');
    handler.postMessage({ cmd: arguments[0], args: arguments[1] })
      .then((v) => done(['ok', v === undefined ? null : v]), (e) => done(['err', e instanceof Error ? e.message : String(e)]));`,
  cmd, args);
}

const refused = (cmd: string): Answer => ['err', `Command ${cmd} not allowed by ACL`];

/** The one window of the program besides the main window and the icon: a message box. */
function messageBox() {
  return waitFor('a message box', async () => (await screen.parts(driven.pid)).big.find((w) => w.id !== main.id), 10000);
}

async function answerBox(key: 'Return' | 'Escape') {
  const box = await messageBox();
  assert.equal(await screen.name(box.id), PRODUCT, 'the box is titled with the product name');
  await screen.answerBox(driven.pid, box, key);
}

describe('message boxes', () => {
  test('alert shows a native box and returns before it is closed', async () => {
    const returned = await session.execute<string>(`return String(window.alert('你好，世界'))`);
    assert.equal(returned, 'undefined');
    // the page is not held while the box is open
    assert.equal(await session.execute<number>('return 6 * 7'), 42);
    await answerBox('Return');
  });

  test('confirm shows a native question and resolves with the answer', async () => {
    for (const [key, expected] of [['Return', true], ['Escape', false]] as const) {
      const pending = session.executeAsync<{ promise: boolean; answer: unknown }>(`const done = arguments[0];
        const p = window.confirm('删除这个文件？');
        p.then((answer) => done({ promise: p instanceof Promise, answer }));`);
      await answerBox(key);
      assert.deepEqual(await pending, { promise: true, answer: expected }, key);
    }
  });
});

describe('links', () => {
  const LINKS = `
    <a id="blank" href="https://example.com/a?b=1&c=%E4%BD%A0" target="_blank">blank</a>
    <a id="nested" href="https://example.com/nested" target="_blank"><span id="inner">nested</span></a>
    <a id="tel" href="tel:+8613800000000" target="_blank">tel</a>
    <a id="plain" href="https://example.com/plain">plain</a>
    <a id="mail" href="mailto:someone@example.com?subject=hi">mail</a>
    <a id="js" href="javascript:void 0" target="_blank">js</a>
    <a id="empty" href="" target="_blank">empty</a>
    <a id="prevented" href="https://example.com/prevented" target="_blank" data-prevent="1">prevented</a>`;

  before(async () => {
    await session.execute(`const box = document.createElement('div');
      box.id = 'test-links';
      box.style.cssText = 'position:fixed;top:0;left:0;z-index:99999;background:#fff;display:flex;gap:24px;padding:8px';
      box.innerHTML = arguments[0];
      document.body.appendChild(box);
      // an earlier handler of the page that takes some clicks over itself
      document.addEventListener('click', (e) => { if (e.target.closest('[data-prevent]')) e.preventDefault(); });
      // after the shell's listener: records its decision and keeps the test page where it is
      window.__clicks = [];
      window.addEventListener('click', (e) => { window.__clicks.push(e.defaultPrevented); e.preventDefault(); });`, LINKS);
  });

  /**
   * A real click on the X server: modifiers go down, the button is clicked, modifiers come up.
   * Meta has no key of its own on this X keymap (it shares Alt's modifier), so its click is
   * dispatched by the page itself.
   */
  async function clickWith(id: string, modifiers: string[] = [], button = 1) {
    if (modifiers.includes('meta')) {
      await session.execute(`document.getElementById(arguments[0]).dispatchEvent(
        new MouseEvent('click', { bubbles: true, cancelable: true, composed: true, button: 0, metaKey: true }));`, id);
      return;
    }
    const rect = await session.execute<{ x: number; y: number }>(`const r = document.getElementById(arguments[0]).getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`, id);
    const win = await screen.geometry(main.id); // the web view fills the undecorated window
    await screen.moveTo(win.x + rect.x, win.y + rect.y);
    await screen.clickWithKeys(button, modifiers);
  }

  test('links meant for a new window go to the system opener; the rest stay with the page', async () => {
    const cases: { name: string; id: string; modifiers?: string[]; button?: number; opens?: string }[] = [
      { name: 'target _blank, https', id: 'blank', opens: 'https://example.com/a?b=1&c=%E4%BD%A0' },
      { name: 'a click inside the link', id: 'inner', opens: 'https://example.com/nested' },
      { name: 'tel: with target _blank', id: 'tel', opens: 'tel:+8613800000000' },
      { name: 'Ctrl on a plain link', id: 'plain', modifiers: ['ctrl'], opens: 'https://example.com/plain' },
      { name: 'Shift on a mailto link', id: 'mail', modifiers: ['shift'], opens: 'mailto:someone@example.com?subject=hi' },
      { name: 'a plain link', id: 'plain' },
      { name: 'a plain mailto link', id: 'mail' },
      { name: 'the middle button', id: 'blank', button: 2 },
      { name: 'Alt held', id: 'blank', modifiers: ['alt'] },
      { name: 'Meta held', id: 'blank', modifiers: ['meta'] },
      { name: 'a javascript: link', id: 'js' },
      { name: 'an empty href', id: 'empty' },
      { name: 'a click the page prevented first', id: 'prevented' },
    ];
    const before = await session.url();
    const expected: string[] = [];
    for (const c of cases) {
      await clickWith(c.id, c.modifiers, c.button);
      if (c.opens) {
        expected.push(c.opens);
        await waitFor(`the opener for ${c.name}`, () => profile.opened().length === expected.length || undefined, 5000);
      }
    }
    // A last link that opens: anything a case above wrongly opened was started before it, and has
    // written its line once no opener call runs any more.
    await clickWith('nested');
    expected.push('https://example.com/nested');
    await waitFor('the last opener call', () => profile.opened().length >= expected.length || undefined, 5000);
    await waitFor('the opener calls to end', () => !profile.openerRunning(), 5000);
    assert.deepEqual(profile.opened(), expected);
    assert.equal(await session.url(), before, 'the page stayed where it was');
    const decisions = await session.execute<boolean[]>('return window.__clicks');
    const left = cases.filter((c) => (c.button ?? 1) === 1);
    assert.deepEqual(decisions.slice(0, left.length), left.map((c) => c.opens !== undefined || c.id === 'prevented'),
      'the shell took over exactly the clicks it opened');
  });
});

describe('page calls', () => {
  test('the program\'s own commands answer the application\'s pages', async () => {
    await openPage(BARE_PAGE);
    const cases: { cmd: string; args?: object; answer: Answer }[] = [
      { cmd: 'read_clipboard_files', answer: ['ok', { paths: [], notUtf8: [] }] },
      { cmd: 'set_new_chat_enabled', args: { enabled: true }, answer: ['ok', null] },
      { cmd: 'plugin:window|is_fullscreen', answer: ['ok', false] },
      { cmd: 'Read_clipboard_files', answer: ['err', 'Command Read_clipboard_files not found'] },
      { cmd: 'plugin:path|resolve_directory', args: { directory: 'AppData' }, answer: ['ok', profile.appDataDir] },
    ];
    for (const c of cases) assert.deepEqual(await call(c.cmd, c.args), c.answer, c.cmd);

    assert.deepEqual(await call('hide_main_window'), ['ok', null]);
    await waitFor('the window to hide', async () => !(await screen.isVisible(driven.pid, main.id)), 5000);
    assert.deepEqual(await call('show_main_window'), ['ok', null]);
    await waitFor('the window to show', () => screen.isVisible(driven.pid, main.id), 5000);
    await waitFor('the window to have the focus', async () => (await screen.focused()) === main.id, 5000);

    // The handler alone is not enough, even for the top frame: a call needs the page's key.
    assert.deepEqual(await post('read_clipboard_files'), refused('read_clipboard_files'));
    // The call function is handed out once per page.
    assert.equal(await session.execute('return window.__VYT_SHELL__.connect()'), null);
  });

  describe('from a page of another origin', () => {
    let server: Server;
    let foreign: string;
    before(async () => {
      server = createServer((_req, res) => {
        res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
        res.end('<!doctype html><title>elsewhere</title><p>elsewhere</p>');
      });
      await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
      const address = server.address();
      foreign = `http://127.0.0.1:${typeof address === 'object' && address ? address.port : 0}/page.html`;
    });
    after(async () => {
      await new Promise((resolve) => server.close(resolve));
    });

    test('nothing can be called, and the application\'s own page can call again once it is back', async () => {
      const written = join(profile.appDataDir, 'planted.txt');
      const attempts: { cmd: string; args?: object }[] = [
        { cmd: 'plugin:path|resolve_directory', args: { directory: 'AppData' } },
        { cmd: 'plugin:fs|write_text_file', args: { path: written, contents: 'x' } },
        { cmd: 'plugin:opener|open_url', args: { url: 'https://example.com/from-elsewhere' } },
        { cmd: 'hide_main_window' },
        { cmd: 'read_clipboard_files' },
      ];
      const opened = profile.opened().length;
      for (const page of [foreign, 'data:text/html,<p>data page</p>']) {
        await openPage(page);
        // The page script is the application's alone: no marker, no call function, the browser's
        // own alert and confirm.
        assert.deepEqual(await session.execute(`return [typeof window.__VYT_SHELL__,
          /\\[native code\\]/.test(String(window.alert)), /\\[native code\\]/.test(String(window.confirm))]`),
        ['undefined', true, true], `the page script in ${page}`);
        for (const a of attempts) {
          for (const [how, answer] of [['call', await call(a.cmd, a.args)], ['post', await post(a.cmd, a.args)]] as const) {
            if (answer !== 'unavailable') assert.deepEqual(answer, refused(a.cmd), `${a.cmd} from ${page} (${how})`);
          }
        }
      }
      assert.ok(!existsSync(written), 'no file was written');
      assert.equal(profile.opened().length, opened, 'nothing was opened');
      assert.ok(await screen.isVisible(driven.pid, main.id), 'the window was not hidden');

      await openApp();
      await openPage(BARE_PAGE);
      assert.deepEqual(await call('plugin:path|resolve_directory', { directory: 'AppData' }), ['ok', profile.appDataDir]);
    });
  });

  describe('from frames inside the application\'s page', () => {
    const FRAMES = [
      { id: 'frame-srcdoc', make: `const f = document.createElement('iframe');
        f.srcdoc = '<!doctype html><title>srcdoc</title><p>srcdoc</p>';
        return f;` },
      { id: 'frame-blob', make: `const f = document.createElement('iframe');
        f.src = URL.createObjectURL(new Blob(['<!doctype html><title>blob</title><p>blob</p>'], { type: 'text/html' }));
        return f;` },
    ];

    before(async () => {
      await openApp();
      for (const frame of FRAMES) {
        await session.execute(`const f = (() => { ${frame.make} })();
          f.id = arguments[0];
          document.body.appendChild(f);`, frame.id);
        await waitFor(`the frame ${frame.id}`, () => session.execute<boolean>(`const d = document.getElementById(arguments[0]).contentDocument;
          return !!d && d.readyState === 'complete' && !!d.querySelector('p');`, frame.id));
      }
    });
    after(async () => {
      await session.switchToFrame(null);
    });

    test('a same-origin frame can call nothing, whichever way it tries, and the page still can', async () => {
      const written = join(profile.appDataDir, 'from-frame.txt');
      const attempts: { cmd: string; args?: object }[] = [
        { cmd: 'plugin:path|resolve_directory', args: { directory: 'AppData' } },
        { cmd: 'plugin:fs|write_text_file', args: { path: written, contents: 'x' } },
        { cmd: 'plugin:opener|open_url', args: { url: 'https://example.com/from-a-frame' } },
        { cmd: 'hide_main_window' },
      ];
      const opened = profile.opened().length;
      for (const frame of FRAMES) {
        await session.switchToFrame(await session.find(`#${frame.id}`));
        const seen = await session.executeAsync<{
          origin: string;
          ownMarker: string;
          parentConnect: string;
          keyLike: string[];
          answers: Record<string, Answer>;
        }>(`const done = arguments[arguments.length - 1];
          const attempts = arguments[0];
          // An error of the top page's realm is no instance of this frame's Error.
          const settle = (f) => new Promise((resolve) => resolve(f()))
            .then((v) => ['ok', v === undefined ? null : v], (e) => ['err', e && typeof e.message === 'string' ? e.message : String(e)]);
          (async () => {
            const top = parent;
            // Everything of the top page that could show its key: the source text of the functions
            // the shell's script gave it, and the text values of its globals.
            const texts = [top.alert, top.confirm, ...Object.values(top.__VYT_SHELL__)]
              .filter((v) => typeof v === 'function').map((f) => Function.prototype.toString.call(f));
            for (const name of Object.getOwnPropertyNames(top)) {
              try { if (typeof top[name] === 'string') texts.push(top[name]); } catch {}
            }
            const keyLike = [...new Set(texts.flatMap((t) => t.match(/[0-9a-f]{32,}/gi) || []))];
            const ways = {
              'own handler': (cmd, args) => window.webkit.messageHandlers.vyt.postMessage({ cmd, args }),
              'own handler, made-up key': (cmd, args) =>
                window.webkit.messageHandlers.vyt.postMessage({ cmd, args, key: '0'.repeat(64) }),
              "the top page's handler": (cmd, args) => top.webkit.messageHandlers.vyt.postMessage({ cmd, args }),
              "the top page's call function": (cmd, args) => top.__VYT_SHELL__.connect()(cmd, args),
            };
            for (const key of keyLike) {
              ways['key-like text ' + key] = (cmd, args) => window.webkit.messageHandlers.vyt.postMessage({ cmd, args, key });
            }
            const answers = {};
            for (const a of attempts) {
              for (const [way, send] of Object.entries(ways)) answers[a.cmd + ' via ' + way] = await settle(() => send(a.cmd, a.args));
            }
            done({
              origin: window.origin,
              ownMarker: typeof window.__VYT_SHELL__,
              parentConnect: typeof top.__VYT_SHELL__.connect(),
              keyLike,
              answers,
            });
          })().catch((e) => done({ error: String(e) }));`, attempts);

        assert.equal(seen.origin, 'vytapp://app', `${frame.id} is of the application's origin`);
        assert.equal(seen.ownMarker, 'undefined', `${frame.id} gets no marker of its own`);
        assert.equal(seen.parentConnect, 'undefined', `${frame.id} cannot take the page's call function`);
        assert.deepEqual(seen.keyLike, [], `${frame.id} finds nothing like a key`);
        for (const [what, answer] of Object.entries(seen.answers)) {
          const cmd = what.slice(0, what.indexOf(' via '));
          // The page's call function is not handed out twice: calling what the frame got throws.
          if (what.endsWith('call function')) assert.equal(answer[0], 'err', `${what} from ${frame.id}`);
          else assert.deepEqual(answer, refused(cmd), `${what} from ${frame.id}`);
        }
        await session.switchToFrame(null);
      }
      assert.ok(!existsSync(written), 'no file was written');
      assert.equal(profile.opened().length, opened, 'nothing was opened');
      assert.ok(await screen.isVisible(driven.pid, main.id), 'the window was not hidden');

      // The application's page itself still reaches the shell with its key.
      const pending = session.executeAsync<boolean>(`const done = arguments[0];
        window.confirm('框架之后的确认').then(done);`);
      await answerBox('Return');
      assert.equal(await pending, true);
    });
  });
});

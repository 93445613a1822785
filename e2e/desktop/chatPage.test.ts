// The chat page's main path inside the program: sign in, send, read the streamed reply, drop a
// file from another program onto the window, where it waits as an attachment and goes with the
// next message, and paste files copied in a file manager.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import type { StandIn } from '../../stand-in/src/server.ts';
import { StandInControl } from '../support/standIn.ts';
import { Profile, Screen, type Driven, type Geometry } from './support/desktop.ts';
import { endProgram, launchWithWindow, startStandIn } from './support/program.ts';
import { DragSource, Hand, middleOf } from './support/drag.ts';
import { ClipboardOwner } from './support/clipboard.ts';
import { waitFor, type Session } from './support/webdriver.ts';
import { APP_SIGN_IN, signInAsDemo } from './support/signIn.ts';
import { standInControl } from '../support/chat.ts';

let standIn: StandIn;
let service: StandInControl;
let profile: Profile;
let driven: Driven;
let session: Session;
let screen: Screen;
let main: Geometry & { id: string };

const INPUT = 'textarea[placeholder^="输入消息"]';
// WebKit's driver types "\n" as a key named "\n"; a person's Enter key is the WebDriver Enter code.
const ENTER = '\uE007';

const control = <T>(method: string, path: string, body?: unknown) => standInControl<T>(standIn.url, method, path, body);

// The workers the page starts, and its socket lines on the console that warn: where no worker can
// run, the agent sockets stay on the page and one such line says so.
const WATCH_WORKERS = `
  window.__workers = [];
  window.__socketWarnings = [];
  const Made = window.Worker;
  window.Worker = class extends Made {
    constructor(url, options) {
      super(url, options);
      window.__workers.push(String(url));
    }
  };
  const warn = console.warn;
  console.warn = (...args) => {
    if (String(args[0]).startsWith('[WS]')) window.__socketWarnings.push(args.join(' '));
    warn.apply(console, args);
  };
`;

before(async () => {
  ({ standIn, service } = await startStandIn());
  profile = new Profile();
  screen = new Screen();
  ({ driven, session, main } = await launchWithWindow(profile, screen));
});
after(async () => {
  await endProgram(driven, profile, standIn);
});

describe('the chat page in the program', () => {
  test('signs in, sends a message and shows the streamed reply, its socket in a worker', async () => {
    await waitFor('the sign-in form', () => session.find(APP_SIGN_IN), 30000);
    await session.execute(WATCH_WORKERS);
    await signInAsDemo(session, service);

    const words = ['第一句话。', '第二句话。', '第三句话。'];
    // The rest of the reply waits at the gate until the first words are seen, so a slow machine
    // cannot fold the whole reply into one drawing.
    await control('POST', '/__control/agent/script', {
      steps: [
        { send: { type: 'agent_start' } },
        { send: { type: 'message_start' } },
        { text: words[0], chunk: 2 },
        { hold: true },
        ...words.slice(1).map((text) => ({ text, chunk: 2, after: 200 })),
        { send: { type: 'agent_end' } },
      ],
    });
    const reply = async () => (await session.innerTexts('.msg-row[data-role="assistant"] .msg-bubble')).slice(-1)[0]?.replace(/\s+/g, '') ?? '';
    await session.type(await session.find(INPUT), '你好，程序' + ENTER);
    await waitFor('the user message', async () => (await session.innerTexts('.msg-row[data-role="user"]')).some((t) => t.includes('你好，程序')) || undefined, 15000);
    // The reply grows piece by piece: its first words show before the rest is sent.
    await waitFor('the first words', async () => (await reply()) === words[0] || undefined, 15000);
    await control('POST', '/__control/agent/go', {});
    await waitFor('the whole reply', async () => (await reply()) === words.join('') || undefined, 15000);
    assert.deepEqual(await session.innerTexts('.sidebar-item-title'), ['你好，程序']);
    // The conversation's socket went through the socket worker, which WebKit ran under the page's policy.
    const watched = await session.execute<{ workers: string[]; warnings: string[] }>('return { workers: window.__workers, warnings: window.__socketWarnings };');
    assert.equal(watched.workers.filter((url) => url.includes('socketWorker')).length, 1, watched.workers.join(' '));
    assert.deepEqual(watched.warnings, []);
  });

  test('a file dropped onto the window from another program waits as an attachment and goes with the next message', async () => {
    const folder = join(profile.home, '资料');
    mkdirSync(folder, { recursive: true });
    const file = join(folder, '会议纪要.txt');
    writeFileSync(file, '本周会议：确定方案。\n');
    const hand = new Hand(screen);
    const { source, box } = await DragSource.start(profile.env(), screen, [file], { x: Math.max(0, main.x - 260), y: main.y + 100 });
    try {
      const into = { x: main.x + Math.round(main.width * 0.6), y: main.y + Math.round(main.height * 0.45) };
      const mark = source.lines.length;
      await hand.glide(await hand.pickUp(middleOf(box), () => source.saw('begin', mark).length > 0), into);
      await hand.hoverUntil('the list to show the drop zone', into, async () =>
        session.execute<boolean>('return document.querySelector(".chat-messages.dragging") !== null'),
      );
      await hand.letGo();
      await waitFor('the waiting attachment', async () => (await session.innerTexts('.chat-attachment-name')).includes('会议纪要.txt') || undefined, 15000);
      assert.equal(await session.execute<boolean>('return document.querySelector(".chat-messages.dragging") !== null'), false);
    } finally {
      if (hand.held) await hand.letGo();
      source.stop();
    }

    await control('POST', '/__control/agent/script', { steps: [{ text: '已收到文件。' }, { send: { type: 'agent_end' } }] });
    await session.type(await session.find(INPUT), '请看附件' + ENTER);
    const [sent] = await waitFor('the file frame', async () => {
      const frames = await control<{ message: { filename?: string; content?: string; description?: string } }[]>('GET', '/__control/agent/frames?type=file');
      return frames.length > 0 ? frames : undefined;
    }, 15000);
    assert.equal(sent.message.filename, '会议纪要.txt');
    assert.equal(sent.message.description, '请看附件');
    assert.equal(Buffer.from(sent.message.content ?? '', 'base64').toString('utf8'), '本周会议：确定方案。\n');
    await waitFor('the reply to the file', async () => (await session.innerTexts('.msg-row[data-role="assistant"] .msg-bubble')).some((t) => t.includes('已收到文件。')) || undefined, 15000);
  });

  test('files copied in a file manager paste as attachments with Ctrl+V, copied text as text, and a file whose name is not UTF-8 is told', async () => {
    const folder = join(profile.home, '复制的 文件');
    mkdirSync(folder, { recursive: true });
    const files = [join(folder, '周报 #3.md'), join(folder, '100% 数据.csv')];
    writeFileSync(files[0], '# 周报\n');
    writeFileSync(files[1], 'a,b\n1,2\n');
    const attachments = () => session.innerTexts('.chat-attachment-name');
    const inputValue = () => session.execute<string>(`return document.querySelector(${JSON.stringify(INPUT)}).value`);
    const paste = async () => {
      await screen.focus(main.id);
      await session.execute(`document.querySelector(${JSON.stringify(INPUT)}).focus()`);
      await screen.key('ctrl+v');
    };
    assert.deepEqual(await attachments(), []);

    const copied = await ClipboardOwner.hold(profile.env(), files);
    try {
      await paste();
      await waitFor('the pasted files as attachments', async () => (await attachments()).length === 2 || undefined, 15000);
      assert.deepEqual(await attachments(), ['周报 #3.md', '100% 数据.csv']);
      assert.equal(await inputValue(), '', 'the copied paths are not pasted as text');
    } finally {
      copied.stop();
    }

    const text = await ClipboardOwner.hold(profile.env(), { text: '剪贴板里的文字' });
    try {
      await paste();
      await waitFor('the pasted text', async () => (await inputValue()) === '剪贴板里的文字' || undefined, 15000);
      assert.deepEqual(await attachments(), ['周报 #3.md', '100% 数据.csv'], 'text adds no attachment');
    } finally {
      text.stop();
    }

    // A file whose name is not UTF-8 (Latin-1 "café.txt") cannot be attached: the user is told
    // which, by its name with the byte shown as a replacement character, and nothing is pasted.
    writeFileSync(Buffer.concat([Buffer.from(join(folder, 'caf')), Buffer.from([0xe9]), Buffer.from('.txt')]), 'x\n');
    const unnamable = await ClipboardOwner.hold(profile.env(), [`--uri=${pathToFileURL(folder).href}/caf%E9.txt`]);
    try {
      await paste();
      const told = 'caf\uFFFD.txt：文件名含有无法识别的字符，无法添加为附件';
      await waitFor('the notice naming the file', async () => (await session.innerTexts('.toast-message')).includes(told) || undefined, 15000);
      assert.deepEqual(await attachments(), ['周报 #3.md', '100% 数据.csv']);
      assert.equal(await inputValue(), '剪贴板里的文字', 'nothing is pasted as text');
    } finally {
      unnamable.stop();
    }
  });
});

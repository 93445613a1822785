// Pictures of the mended screens in the program: both themes (told by the desktop portal), the page
// at 1000×680, the largest 字体大小, the window as the X server holds it. The program's half of
// scripts/shoot-fixed-screens.sh, run on a display of its own (display.sh):
//
//   node --import tsx desktop/fixedScreens.ts <out-dir>
import { execFile } from 'node:child_process';
import { mkdirSync, rmSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';
import { standInControl } from '../support/chat.ts';
import { DEMO } from '../support/session.ts';
import { LONG_TOOL_STEPS } from '../visual/fixedScreens.ts';
import { Profile, Screen, type Driven, type Geometry } from './support/desktop.ts';
import { mainScreens, resizePage } from './support/mainScreens.ts';
import { endProgram, launchWithWindow, startStandIn } from './support/program.ts';
import { SchemePortal, SessionBus } from './support/sessionBus.ts';
import { APP_SIGN_IN } from './support/signIn.ts';
import { waitFor, type Session } from './support/webdriver.ts';

const run = promisify(execFile);
const THEMES = ['dark', 'light'] as const;
const SCHEME = { dark: 1, light: 2 } as const;
const LARGEST_FONT = 1.15;

/**
 * A user with no browser at all: the PATH is the profile's own folder, and the fake opener is
 * taken out of it, so the pay page's opener finds nothing to open with.
 */
class NoBrowserProfile extends Profile {
  override env(display?: string): NodeJS.ProcessEnv {
    return { ...super.env(display), PATH: this.bin };
  }
}

let session: Session;
const screens = mainScreens(() => session);
const { clickXPath, waitShown, xpathText } = screens;
const scene = (name: string) => screens.scenes.find((s) => s.name === name)!.open();

interface Shot {
  name: string;
  /** Brings the page to the state to shoot, from the chat page. */
  open(): Promise<void>;
}

const SHOTS: Shot[] = [
  { name: 'works-sort', open: () => scene('works') },
  {
    name: 'media-player',
    async open() {
      await scene('works');
      await clickXPath('视频 1.mp4', '//*[@data-work-id][.//*[normalize-space()="视频 1.mp4"]]');
      await waitShown('.media-preview-name');
      await waitFor('the video\'s first frame', () => session.execute<boolean>(
        'const v = document.querySelector("video"); return !!v && v.readyState >= 2;'), 20000);
    },
  },
  { name: 'knowledge-upload-folder', open: () => scene('knowledge-files') },
  { name: 'knowledge-trash-tab', open: () => scene('knowledge-trash') },
  {
    name: 'tool-progress',
    async open() {
      await standInControl(serviceUrl, 'POST', '/__control/agent/script', { steps: LONG_TOOL_STEPS });
      await session.type(await session.find('textarea[placeholder^="输入消息"]'), '查一下资料\uE007');
      await waitShown('.process-elapsed', 20000);
    },
  },
  {
    name: 'account-password-hint',
    async open() {
      await scene('settings-account');
      await session.execute<null>('document.querySelector(\'input[placeholder^="至少8位"]\').scrollIntoView({ block: "nearest" }); return null;');
    },
  },
  { name: 'tasks-edit-time', open: () => scene('tasks-edit-time') },
  {
    name: 'recharge-flagship',
    async open() {
      await scene('member-recharge');
      await session.execute<null>(`Array.from(document.querySelectorAll('[role="radio"]')).find((r) => r.textContent.includes('旗舰包'))
        .scrollIntoView({ block: 'nearest' }); return null;`);
    },
  },
  {
    name: 'pay-no-browser',
    async open() {
      await screens.memberCenter('积分充值');
      await clickXPath('基础包', '//*[@role="radio"][contains(normalize-space(), "基础包")]');
      await clickXPath('立即充值', xpathText('button', '立即充值 ¥29.9'));
      await clickXPath('支付宝', '//button[contains(normalize-space(), "支付宝")]');
      await waitFor('the failure told', () => session.findXPath('//p[normalize-space()="无法打开系统浏览器，请复制下面的地址到浏览器中完成支付"]'), 20000);
    },
  },
];

let serviceUrl = '';

async function main(outDir: string) {
  mkdirSync(outDir, { recursive: true });
  const { standIn, service } = await startStandIn({ works: true });
  serviceUrl = standIn.url;
  await service.reset();
  const profile = new NoBrowserProfile();
  rmSync(join(profile.bin, 'xdg-open'));
  const screen = new Screen();
  const bus = await SessionBus.start(profile.root);
  profile.sessionBus = bus.address;
  const portal = await SchemePortal.start(bus, SCHEME.dark);
  let driven: Driven | undefined;
  try {
    let main: Geometry & { id: string };
    ({ driven, session, main } = await launchWithWindow(profile, screen));
    await resizePage(session, screen, main.id, { width: 1000, height: 680 });

    const look = async (theme: (typeof THEMES)[number]) => {
      await portal.set(SCHEME[theme]);
      await waitFor(`the ${theme} theme`, () => session.execute<boolean>(
        `return (document.documentElement.getAttribute('data-theme') ?? 'dark') === arguments[0];`, theme), 10000);
      await session.execute<null>("document.documentElement.style.setProperty('--app-font-scale', String(arguments[0])); return null;", LARGEST_FONT);
      // Two frames for the new look, and no transition half-way.
      await session.executeAsync<null>(`const done = arguments[arguments.length - 1];
        const step = () => new Promise((r) => requestAnimationFrame(() => r()));
        (async () => {
          await step(); await step();
          for (let i = 0; i < 100 && document.getAnimations().some((a) => a.playState === 'running' && a.effect.getTiming().iterations !== Infinity); i++) await step();
          done(null);
        })();`);
    };
    const take = async (name: string) => {
      for (const theme of THEMES) {
        await look(theme);
        const file = join(outDir, `program-${name}-${theme}.png`);
        await run('import', ['-window', main.id, file], { env: { ...process.env, DISPLAY: screen.display } });
        console.log(`shot ${file}`);
      }
    };

    // The sign-in: typing after an error hides the line and keeps its room.
    await waitFor('the sign-in form', () => session.find(APP_SIGN_IN), 30000);
    await waitShown('.login-captcha-img img');
    await clickXPath('登录', xpathText('button', '登录'));
    await waitShown('.login-error');
    await session.type(await session.find(APP_SIGN_IN), '138');
    // Its room stays, kept empty.
    await waitShown('.login-error.kept');
    await take('signin-error-typed');

    await session.clear(await session.find(APP_SIGN_IN));
    await session.type(await session.find(APP_SIGN_IN), DEMO.account);
    await session.type(await session.find('input[placeholder="请输入密码"]'), DEMO.password);
    await session.type(await session.find('input[placeholder="请输入验证码"]'), (await service.latestCaptcha()).code);
    await clickXPath('登录', xpathText('button', '登录'));
    await clickXPath('进入空间', '//button[normalize-space()="进入空间" and not(@disabled)]');
    await waitFor('the chat page', () => session.findXPath(xpathText('button', '新工作任务')), 20000);
    const chatUrl = await session.execute<string>('return new URL("/chat", location.href).href;');

    for (const shot of SHOTS) {
      await session.navigate(chatUrl);
      await waitFor('the chat page', () => session.findXPath(xpathText('button', '新工作任务')), 20000);
      await shot.open();
      await take(shot.name);
    }
  } finally {
    if (driven) await endProgram(driven, profile, standIn);
    else await standIn.close();
    await portal.stop();
    await bus.stop();
  }
}

const out = process.argv[2];
if (!out) {
  console.error('usage: fixedScreens.ts <out-dir>');
  process.exitCode = 2;
} else {
  await main(resolve(out));
}

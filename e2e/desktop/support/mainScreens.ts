// The main screens of the visual set (e2e/visual/screens.ts) as the program opens them, through
// WebKit's driver: shared by the screen check in the program and the script that shoots the fixed
// screens.
import type { Screen } from './desktop.ts';
import { waitFor, type Session } from './webdriver.ts';

/** Sizes the window `id` so that the page gets `size`: the program's window holds nothing but the page. */
export async function resizePage(session: Session, screen: Screen, id: string, size: { width: number; height: number }) {
  const pageSize = () => session.execute<[number, number]>('return [innerWidth, innerHeight];');
  const now = await pageSize();
  if (now[0] === size.width && now[1] === size.height) return;
  const win = await screen.geometry(id);
  await screen.resize(id, win.width + size.width - now[0], win.height + size.height - now[1]);
  await waitFor(`the page at ${size.width}x${size.height}`, async () => {
    const got = await pageSize();
    return (got[0] === size.width && got[1] === size.height) || undefined;
  }, 10000);
}

export interface ProgramScene {
  /** The visual set's scene it stands for. */
  name: string;
  /** Brings the page, from the chat page, to the state to look at. */
  open(): Promise<void>;
}

/** The ways to the screens of the program that `driver` gives the session of (once it runs). */
export function mainScreens(driver: () => Session) {
  const session = () => driver();
  const xpathText = (tag: string, text: string) => `//${tag}[normalize-space()=${JSON.stringify(text)}]`;
  const xpathStarts = (tag: string, text: string) => `//${tag}[starts-with(normalize-space(), ${JSON.stringify(text)})]`;
  const shown = (css: string) => session().execute<boolean>(
    'const e = document.querySelector(arguments[0]); return !!e && e.getClientRects().length > 0;', css);

  async function waitShown(css: string, timeoutMs = 15000) {
    await waitFor(css, async () => (await shown(css)) || undefined, timeoutMs);
  }
  async function clickXPath(what: string, xpath: string) {
    await session().click(await waitFor(what, () => session().findXPath(xpath), 15000));
  }
  async function clickCss(css: string) {
    await session().click(await waitFor(css, () => session().find(css), 15000));
  }
  async function fromAccountMenu(item: string) {
    await clickCss('.account-btn');
    await clickXPath(`${item} in the account menu`, `//*[@role="menuitem" and starts-with(normalize-space(), ${JSON.stringify(item)})]`);
  }
  async function settingsTab(tab: string, ready: string) {
    await fromAccountMenu('设置');
    await clickXPath(`the ${tab} tab`, `//*[contains(@class, "settings-frame")]//*[@role="tab" and normalize-space()=${JSON.stringify(tab)}]`);
    await waitFor(ready, () => session().findXPath(`//*[contains(@class, "settings-frame")]//*[contains(normalize-space(text()), ${JSON.stringify(ready)})]`), 15000);
  }
  async function memberCenter(tab: string) {
    await clickCss('.account-btn');
    await clickXPath('会员中心 / 充值', xpathStarts('*[@role="menuitem"]', '会员中心'));
    await waitFor('the member center', () => session().findXPath(xpathText('h2', '会员中心')), 15000);
    if (tab !== '积分充值') await clickXPath(tab, `//*[@role="tab" and starts-with(normalize-space(), ${JSON.stringify(tab)})]`);
    await waitFor(`${tab} selected`, () => session().findXPath(`//*[@role="tab" and @aria-selected="true" and starts-with(normalize-space(), ${JSON.stringify(tab)})]`), 15000);
  }
  const kbRow = (name: string) =>
    `//*[contains(@class, "kb-panel")]//*[contains(@class, "kb-list-row") or contains(@class, "kb-tile")][.//*[normalize-space()=${JSON.stringify(name)}]]`;

  // The visual set's main screens past the sign-in, each opened from the chat page.
  const scenes: ProgramScene[] = [
    { name: 'chat', open: async () => {} },
    {
      name: 'confirm',
      async open() {
        await clickCss('.account-btn');
        await clickXPath('退出', xpathText('*[@role="menuitem"]', '退出'));
        await waitShown('[role="dialog"]');
      },
    },
    {
      name: 'knowledge-files',
      async open() {
        await fromAccountMenu('知识库');
        await waitFor('周报.txt', () => session().findXPath(kbRow('周报.txt')), 15000);
        await waitFor('the folder path loaded', async () => !(await shown('.kb-crumb-loading')) || undefined);
      },
    },
    {
      name: 'knowledge-trash',
      async open() {
        await fromAccountMenu('知识库');
        await waitFor('周报.txt', () => session().findXPath(kbRow('周报.txt')), 15000);
        await clickXPath('回收站', '//*[contains(@class, "kb-panel")]//*[@role="tab" and contains(normalize-space(), "回收站")]');
        await waitFor('旧方案.txt', () => session().findXPath(kbRow('旧方案.txt')), 15000);
      },
    },
    {
      name: 'works',
      async open() {
        await fromAccountMenu('我的作品');
        await waitShown('.works-page [data-work-id]');
      },
    },
    {
      name: 'works-list',
      async open() {
        await fromAccountMenu('我的作品');
        await waitShown('.works-page [data-work-id]');
        await clickCss('.works-page [title="列表"]');
        await waitShown('.works-page .works-row-name');
      },
    },
    {
      name: 'notifications',
      async open() {
        await fromAccountMenu('通知');
        await waitShown('.ntf-row');
      },
    },
    {
      name: 'tasks',
      async open() {
        await clickCss('button[aria-label="定时任务"], button[title="定时任务"]');
        await waitShown('.st-card');
      },
    },
    {
      name: 'tasks-edit-time',
      async open() {
        await clickCss('button[aria-label="定时任务"], button[title="定时任务"]');
        await clickXPath('修改时间', '//*[contains(@class, "st-card")][contains(normalize-space(), "每日行业简报")]//button[normalize-space()="修改时间"]');
        await waitFor('保存修改', () => session().findXPath(xpathText('button', '保存修改')), 15000);
      },
    },
    {
      name: 'skills',
      async open() {
        await clickXPath('技能', xpathText('button', '技能 · SKILLS'));
        await waitShown('.sk-card');
      },
    },
    { name: 'settings-general', open: () => settingsTab('通用', '文件保存目录') },
    { name: 'settings-account', open: () => settingsTab('账户', '个人资料') },
    { name: 'settings-workspace', open: () => settingsTab('工作空间', '默认') },
    { name: 'settings-about', open: () => settingsTab('关于岚序', '开源组件声明') },
    {
      name: 'connectors-credentials',
      async open() {
        await clickXPath('连接器', xpathText('button', '连接器'));
        await waitShown('.secrets-platform');
      },
    },
    { name: 'member-recharge', open: () => memberCenter('积分充值') },
    { name: 'member-orders', open: () => memberCenter('订单记录') },
    {
      name: 'payment-channels',
      async open() {
        await memberCenter('积分充值');
        await clickXPath('新人体验包', '//*[@role="radio"][contains(normalize-space(), "新人体验包")]');
        await clickXPath('立即充值', xpathText('button', '立即充值 ¥0.01'));
        await waitShown('.bl-pay-layer');
      },
    },
  ];
  return { xpathText, xpathStarts, shown, waitShown, clickXPath, clickCss, fromAccountMenu, settingsTab, memberCenter, kbRow, scenes };
}

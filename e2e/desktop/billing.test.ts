// The member center inside the program: the page channel's pay page goes to the system browser
// through the opener (the page policy frames nothing from another origin) while the dialog keeps
// polling and announces the payment once; the QR picture shows under the program's page policy;
// an invoice's PDF opens through the opener.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import type { StandIn } from '../../stand-in/src/server.ts';
import { StandInControl } from '../support/standIn.ts';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchDriven, Profile, type Driven } from './support/desktop.ts';
import { endProgram, startStandIn } from './support/program.ts';
import { waitFor, type Session } from './support/webdriver.ts';
import { signInAsDemo } from './support/signIn.ts';
import { standInControl } from '../support/chat.ts';
import { shotsDir } from '../support/shots.ts';

let standIn: StandIn;
let service: StandInControl;
let profile: Profile;
let driven: Driven;
let session: Session;

const control = <T>(method: string, path: string, body?: unknown) => standInControl<T>(standIn.url, method, path, body);

const clickText = async (text: string, tag = 'button') =>
  session.click(await waitFor(`"${text}"`, () => session.findXPath(`//${tag}[normalize-space()=${JSON.stringify(text)}]`), 15000));
const count = (text: string) =>
  session.execute<number>(`return Array.from(document.querySelectorAll('.toast-message')).filter((e) => e.textContent.includes(${JSON.stringify(text)})).length;`);

/**
 * A user whose PATH is the profile's own folder alone: without the fake xdg-open there is none at
 * all (the system's would start a real browser on the test's display).
 */
class OwnPathProfile extends Profile {
  override env(display?: string): NodeJS.ProcessEnv {
    return { ...super.env(display), PATH: this.bin };
  }
}

before(async () => {
  ({ standIn, service } = await startStandIn());
  profile = new OwnPathProfile();
  driven = await launchDriven(profile);
  session = driven.session;
  await signInAsDemo(session, service);
  await session.click(await session.find('.account-btn'));
  await clickText('会员中心 / 充值', 'span');
  await waitFor('the member center', () => session.findXPath('//h2[normalize-space()="会员中心"]'), 15000);
});
after(async () => {
  await endProgram(driven, profile, standIn);
});

/** Pictures of the page in both themes for people to look at (build/billing-desktop-shots/); never a verdict. */
async function shootBothThemes(name: string) {
  const dir = shotsDir('billing-desktop');
  const theme = await session.execute<string | null>('return document.documentElement.getAttribute("data-theme");');
  try {
    mkdirSync(dir, { recursive: true });
    for (const shown of ['light', 'dark']) {
      await session.execute('document.documentElement.setAttribute("data-theme", arguments[0]);', shown);
      writeFileSync(join(dir, `${name}-${shown}.png`), Buffer.from(await session.screenshot(), 'base64'));
    }
  } catch {
    // Left without the picture.
  } finally {
    await session.execute('document.documentElement.setAttribute("data-theme", arguments[0]);', theme ?? 'light');
  }
}

describe('the member center in the program', () => {
  test('the page channel opens the pay page in the system browser, keeps polling and announces the payment once', async () => {
    await session.click(await waitFor('the basic package', () => session.findXPath('//div[@role="radio"][.//text()[contains(., "基础包")]]'), 15000));
    await clickText('立即充值 ¥29.9');
    await session.click(await waitFor('the Alipay button', () => session.findXPath('//button[contains(normalize-space(), "支付宝")]'), 15000));
    const [opened] = await waitFor('the opener call', () => (profile.opened().length > 0 ? profile.opened() : undefined), 15000);
    assert.match(opened!, new RegExp(`^${standIn.contentUrl}/pay/[0-9a-f]+$`));
    assert.equal(await session.execute<number>('return document.querySelectorAll("iframe").length;'), 0);
    await clickText('重新打开支付页面');
    await waitFor('the second opener call', () => profile.opened().length === 2 || undefined, 15000);
    // The user pays on the page the browser shows.
    const done = await fetch(`${opened}/confirm`, { method: 'POST', redirect: 'manual' });
    assert.equal(done.status, 303);
    await waitFor('the announcement', async () => (await count('充值成功，3,000 积分已到账')) === 1 || undefined, 15000);
    await waitFor('the dialog to close', async () => (await session.execute<number>('return document.querySelectorAll(".bl-pay-layer").length;')) === 0 || undefined, 15000);
    await waitFor('the new balance', () => session.findXPath('//div[contains(@class, "bl-hero-balance")]//b[normalize-space()="11,888"]'), 15000);
    assert.equal(await count('充值成功'), 1);
  });

  test('the QR picture shows under the program\'s page policy', async () => {
    await clickText('立即充值 ¥29.9');
    await session.click(await waitFor('the WeChat button', () => session.findXPath('//button[contains(normalize-space(), "微信支付")]'), 15000));
    const size = await waitFor('the QR picture', () => session.execute<number>(
      'const img = document.querySelector(\'img[alt="微信扫码支付"]\'); return img && img.complete ? img.naturalWidth : 0;') .then((w) => w || undefined), 15000);
    assert.ok(size > 0);
    await session.click(await session.find('.bl-pay-layer .settings-close'));
  });

  // xdg-open that ends non-zero ("no method available", no browser), then none at all: nothing
  // says the page is open, and the address is there to copy.
  test('with no browser to open, the pay page and a link say so in Chinese, with the address', async () => {
    const fake = join(profile.bin, 'xdg-open');
    const working = readFileSync(fake);
    try {
      for (const [what, arrange] of [
        ['a failing xdg-open', () => writeFileSync(fake, '#!/bin/sh\nexit 3\n')],
        ['no xdg-open', () => rmSync(fake)],
      ] as const) {
        arrange();
        // An address of its own each time: the last one's notice may still show.
        const link = `https://example.com/help?from=reply&case=${encodeURIComponent(what)}`;
        await clickText('立即充值 ¥29.9');
        await session.click(await waitFor('the Alipay button', () => session.findXPath('//button[contains(normalize-space(), "支付宝")]'), 15000));
        await waitFor(`the failure told (${what})`, () => session.findXPath('//p[normalize-space()="无法打开系统浏览器，请复制下面的地址到浏览器中完成支付"]'), 20000);
        const address = await session.execute<string>('return document.querySelector(\'[aria-label="支付页面地址"]\').value;');
        assert.match(address, new RegExp(`^${standIn.contentUrl}/pay/[0-9a-f]+$`), what);
        assert.equal(await session.execute<number>('return Array.from(document.querySelectorAll("p")).filter((p) => p.textContent.includes("已在系统浏览器中打开")).length;'), 0, what);
        if (what === 'no xdg-open') await shootBothThemes('pay-no-browser');
        await session.click(await session.find('.bl-pay-layer .settings-close'));
        // A link meant for a new window, as a reply's links are, goes to the opener through the page script.
        await session.execute(`const a = document.createElement('a'); a.id = 'outside-link'; a.href = arguments[0]; a.target = '_blank';
          a.textContent = '帮助文档'; a.style.cssText = 'position:fixed;left:8px;bottom:8px;z-index:99999;background:#fff;padding:4px';
          document.body.append(a);`, link);
        await session.click(await session.find('#outside-link'));
        await waitFor(`the link's failure told (${what})`, async () => (await count(`无法打开系统浏览器，请复制链接到浏览器中打开：${link}`)) > 0 || undefined, 20000);
        await session.execute('document.getElementById("outside-link").remove();');
      }
    } finally {
      writeFileSync(fake, working, { mode: 0o755 });
    }
  });

  test('the PDF of an issued invoice opens through the opener', async () => {
    const { orders } = await control<{ orders: { id: string; status: string }[] }>('GET', '/__control/pay/orders');
    assert.ok(orders.some((o) => o.status === 'paid'));
    // The last test's toast may still lie over the tabs: a click it intercepts never happened,
    // so it is tried again until it lands.
    await waitFor('the invoices tab clicked', async () => {
      await session.click(await session.findXPath('//button[@role="tab"][normalize-space()="发票管理"]'));
      return true;
    }, 15000);
    await session.click(await waitFor('全选', () => session.findXPath('//label[normalize-space()="全选"]/input'), 15000));
    await clickText('提交开票申请');
    await waitFor('the record', () => session.findXPath('//*[normalize-space()="1 条记录"]'), 15000);
    const { invoices } = await control<{ invoices: { id: string }[] }>('GET', '/__control/pay/invoices');
    await control('POST', `/__control/pay/invoices/${invoices[0]!.id}/advance`, { status: 'issued' });
    await session.click(await session.findXPath('//button[@role="tab"][normalize-space()="订单记录"]'));
    await session.click(await session.findXPath('//button[@role="tab"][normalize-space()="发票管理"]'));
    const before = profile.opened().length;
    await clickText('下载 PDF');
    const opened = await waitFor('the opener call', () => (profile.opened().length > before ? profile.opened() : undefined), 15000);
    assert.match(opened.at(-1)!, new RegExp(`^${standIn.contentUrl}/invoice-pdf/[0-9a-f]+\\.pdf$`));
  });
});

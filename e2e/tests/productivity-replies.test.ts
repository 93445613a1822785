// Replies the scheduled tasks dialog, the skills page and the notification center cannot use, in
// Chromium against the stand-in: a body that is no JSON or holds no list, a request without an
// answer, unusable elements, a huge list, names with controls that reorder them and a megabyte
// field. Each screen says in Chinese that its list failed and offers 重试; what it can use it shows.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'playwright-core';
import { chatAsUser } from '../support/chat.ts';
import { useEnv } from '../support/env.ts';
import { shooter } from '../support/shots.ts';

const env = useEnv();
const shoot = shooter('productivity');

const BAD_REPLY = '服务返回的数据无效，请稍后重试';
const NETWORK_FAILED = '网络连接失败，请检查网络后重试';
// What a browser or parser says; none of it may reach a screen.
const FOREIGN = /Unexpected token|not valid JSON|Failed to fetch|JSON\.parse|NetworkError|HTTP \d/;

interface Screen {
  name: string;
  path: string;
  /** The reply holding `elements`. */
  reply: (elements: unknown[]) => unknown;
  /** An element the screen shows, named `name`. */
  element: (i: number, name: string, workspaceId: string) => Record<string, unknown>;
  open: (page: Page) => Promise<void>;
  /** The screen's own area, the cards or rows in it, and a card's name. */
  area: (page: Page) => ReturnType<Page['locator']>;
  cards: string;
  names: string;
  failed: string;
  /** The seeded entry a retry brings back. */
  seeded: string;
  /** Where the service leaves out an empty list: the empty list's words a reply without it shows. */
  emptyWhenAbsent?: string;
}

const SCREENS: Screen[] = [
  {
    name: 'the scheduled tasks dialog',
    path: '/api/scheduled-tasks',
    reply: (tasks) => ({ tasks }),
    element: (i, name, workspaceId) => ({ id: `t${i}`, name, prompt: '每天做一件事', kind: 'daily', enabled: true, time: '09:00', workspaceId, sessionId: 'sess-1' }),
    open: async (page) => {
      await page.getByRole('button', { name: '定时任务' }).click();
      await page.getByRole('dialog', { name: '定时任务' }).waitFor();
    },
    area: (page) => page.getByRole('dialog', { name: '定时任务' }),
    cards: '.st-card',
    names: '.st-card-name',
    failed: '定时任务加载失败',
    seeded: '每日行业简报',
    emptyWhenAbsent: '还没有定时任务',
  },
  {
    name: 'the skills page',
    path: '/api/user/skills',
    reply: (skills) => ({ skills, level: 'pro', limit: 30, used: skills.length }),
    element: (i, name) => ({ dir: `skill-${i}`, name, description: '一个技能', origin: 'created', files: 1, size: 10 }),
    open: async (page) => {
      await page.getByRole('button', { name: '技能 · SKILLS' }).click();
      await page.locator('.sk-page').waitFor();
    },
    area: (page) => page.locator('.sk-page'),
    cards: '.sk-card',
    names: '.st-card-name',
    failed: '技能加载失败',
    seeded: '周报助手',
  },
  {
    name: 'the notification center',
    path: '/api/user/notifications',
    reply: (notifications) => ({ notifications, hasMore: false }),
    element: (i, name) => ({ id: `n${i}`, type: 'system', title: name, content: '正文', createdAt: new Date(Date.UTC(2026, 0, 1) - i * 60_000).toISOString(), read: false }),
    open: async (page) => {
      await page.locator('.account-btn').click();
      await page.getByRole('menuitem', { name: /通知/ }).click();
      await page.getByRole('heading', { name: '通知中心' }).waitFor();
    },
    area: (page) => page.locator('.ntf-page'),
    cards: '.ntf-row',
    names: '.ntf-row-title',
    failed: '通知加载失败',
    seeded: '系统维护通知',
  },
];

const BAD_BODIES: [string, string][] = [
  ['an HTML page', '<html>oops</html>'],
  ['cut JSON', '{"tasks": [{"id": "t1", "name": "周'],
  ['an empty body', ''],
  ['a reply without a list', '{}'],
  ['a list that is no list', '{"tasks": "none", "skills": "none", "notifications": "none"}'],
];

/** The screen with every ask for its list answered by `body` (status 200) until it is cleared. */
async function openAnswered(screen: Screen, body: string): Promise<Page> {
  const { page } = await chatAsUser(env);
  await env.service.fail({ method: 'GET', path: screen.path, status: 200, rawBody: body });
  await screen.open(page);
  return page;
}

async function assertFailed(page: Page, screen: Screen, message: string): Promise<void> {
  const alert = screen.area(page).getByRole('alert');
  await alert.getByText(screen.failed).waitFor();
  await alert.getByText(message).waitFor();
  assert.equal(await screen.area(page).locator(screen.cards).count(), 0, 'no list beside the failure');
  assert.doesNotMatch(await page.locator('body').innerText(), FOREIGN);
  // Nor the empty list's words: the list is not known to be empty.
  assert.equal(await screen.area(page).getByText(/还没有|暂无通知/).count(), 0);
}

describe('a list reply the screen cannot use', () => {
  for (const screen of SCREENS) {
    for (const [what, body] of BAD_BODIES) {
      if (body === '{}' && screen.emptyWhenAbsent) {
        test(`${screen.name}: ${what} is an empty list`, async () => {
          const page = await openAnswered(screen, body);
          await screen.area(page).getByText(screen.emptyWhenAbsent!).waitFor();
          assert.equal(await screen.area(page).getByText(screen.failed).count(), 0);
        });
        continue;
      }
      test(`${screen.name}: ${what} says the reply was unusable and 重试 loads the list`, async () => {
        const page = await openAnswered(screen, body);
        await assertFailed(page, screen, BAD_REPLY);
        await env.service.clearFailures();
        await screen.area(page).getByRole('button', { name: '重试' }).click();
        await screen.area(page).locator(screen.cards).filter({ hasText: screen.seeded }).waitFor();
      });
    }

    test(`${screen.name}: a request without an answer says the network failed`, async () => {
      const { page } = await chatAsUser(env);
      const pattern = new RegExp(`${screen.path.replace(/\//g, '\\/')}(\\?|$)`);
      await page.route(pattern, (route) => route.abort('connectionfailed'));
      await screen.open(page);
      await assertFailed(page, screen, NETWORK_FAILED);
      await page.unroute(pattern);
      await screen.area(page).getByRole('button', { name: '重试' }).click();
      await screen.area(page).locator(screen.cards).filter({ hasText: screen.seeded }).waitFor();
    });
  }

  test('the failed lists in both themes', async () => {
    const { page } = await chatAsUser(env);
    for (const theme of ['dark', 'light'] as const) {
      await page.emulateMedia({ colorScheme: theme });
      for (const screen of SCREENS) {
        await env.service.fail({ method: 'GET', path: screen.path, status: 200, rawBody: '<html>oops</html>' });
        await screen.open(page);
        await screen.area(page).getByRole('alert').waitFor();
        await shoot(page, `failed-${screen.path.split('/').pop()}-${theme}`);
        await env.service.clearFailures();
        await page.keyboard.press('Escape');
        if (await screen.area(page).count()) await screen.area(page).getByRole('button', { name: '关闭' }).first().click();
      }
    }
  });
});

describe('the elements of a list', () => {
  for (const screen of SCREENS) {
    test(`${screen.name}: unusable elements are left out with a console line, the rest shown`, async () => {
      const { page, reply } = await chatAsUser(env);
      const ws = reply.workspaces[0]!.id;
      const warnings: string[] = [];
      page.on('console', (line) => {
        if (line.type() === 'warning') warnings.push(line.text());
      });
      const good = [screen.element(1, '第一个', ws), screen.element(2, '第二个', ws)];
      const bad = [null, 7, '文本', [], {}, { name: '无编号', title: '无编号' }];
      await env.service.fail({ method: 'GET', path: screen.path, status: 200, rawBody: JSON.stringify(screen.reply([good[0], ...bad, good[1]])) });
      await screen.open(page);
      await screen.area(page).locator(screen.cards).nth(1).waitFor();
      assert.deepEqual((await screen.area(page).locator(screen.names).allTextContents()).sort(), ['第一个', '第二个'].sort());
      assert.ok(warnings.some((w) => w.includes(`left out ${bad.length} unusable element(s) of ${bad.length + 2}`)), warnings.join('\n'));
    });

    test(`${screen.name}: a name with controls that reorder text is shown without them`, async () => {
      const { page, reply } = await chatAsUser(env);
      const ws = reply.workspaces[0]!.id;
      const names = ['报告\u202Efdp.exe', '\u2067隔离\u2069名', '\u202A嵌入\u202C'];
      await env.service.fail({ method: 'GET', path: screen.path, status: 200, rawBody: JSON.stringify(screen.reply(names.map((n, i) => screen.element(i, n, ws)))) });
      await screen.open(page);
      await screen.area(page).locator(screen.cards).nth(2).waitFor();
      assert.deepEqual((await screen.area(page).locator(screen.names).allTextContents()).sort(), ['报告fdp.exe', '隔离名', '嵌入'].sort());
      assert.doesNotMatch(await screen.area(page).innerText(), /[\u202a-\u202e\u2066-\u2069]/);
    });
  }
});

describe('a huge list', () => {
  const HUGE = 1_000;
  for (const [screen, unit] of [[SCREENS[0]!, '个任务'], [SCREENS[1]!, '个技能']] as const) {
    test(`${screen.name} draws at most 100 cards and says how many more there are`, async () => {
      const { page, reply } = await chatAsUser(env);
      const ws = reply.workspaces[0]!.id;
      const elements = Array.from({ length: HUGE }, (_, i) => screen.element(i, `条目 ${i}`, ws));
      await env.service.fail({ method: 'GET', path: screen.path, status: 200, rawBody: JSON.stringify(screen.reply(elements)) });
      await screen.open(page);
      await screen.area(page).getByText(`另有 ${HUGE - 100} ${unit}未显示`).waitFor();
      // The cards may come a few per task: the hundredth shows, and no more follow it.
      await screen.area(page).locator(screen.cards).nth(99).waitFor();
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50))));
      assert.equal(await screen.area(page).locator(screen.cards).count(), 100);
    });
  }

  test('the notification center draws the rows in view, and the last one when scrolled there', async () => {
    const screen = SCREENS[2]!;
    const { page } = await chatAsUser(env);
    const elements = Array.from({ length: HUGE }, (_, i) => screen.element(i, `通知 ${i}`, ''));
    await env.service.fail({ method: 'GET', path: screen.path, status: 200, rawBody: JSON.stringify(screen.reply(elements)) });
    await screen.open(page);
    await page.locator('.ntf-row').first().waitFor();
    assert.ok((await page.locator('.ntf-row').count()) < 40);
    await page.locator('.ntf-list-area').evaluate((el) => el.scrollTo({ top: el.scrollHeight }));
    await page.locator('.ntf-row-title').getByText(`通知 ${HUGE - 1}`, { exact: true }).waitFor();
  });

  test('the notes under cut lists in both themes', async () => {
    const { page, reply } = await chatAsUser(env);
    const ws = reply.workspaces[0]!.id;
    for (const theme of ['dark', 'light'] as const) {
      await page.emulateMedia({ colorScheme: theme });
      for (const screen of SCREENS.slice(0, 2)) {
        const elements = Array.from({ length: 150 }, (_, i) => screen.element(i, `条目 ${i}`, ws));
        await env.service.fail({ method: 'GET', path: screen.path, status: 200, rawBody: JSON.stringify(screen.reply(elements)) });
        await screen.open(page);
        const note = screen.area(page).getByRole('note');
        await note.waitFor();
        await note.scrollIntoViewIfNeeded();
        // Cards out of view are drawn a frame after they come into it (content-visibility): the
        // picture waits for the last card's contents, or it shows empty cards.
        await page.waitForFunction((names) => {
          const all = document.querySelectorAll(names);
          return all.length > 0 && all[all.length - 1]!.checkVisibility({ contentVisibilityAuto: true });
        }, screen.names, { polling: 100 });
        await shoot(page, `more-${screen.path.split('/').pop()}-${theme}`);
        await env.service.clearFailures();
        await page.keyboard.press('Escape');
        if (await screen.area(page).count()) await screen.area(page).getByRole('button', { name: '关闭' }).first().click();
      }
    }
  });
});

describe('a megabyte field', () => {
  test('a notice of 1 MB is cut in its row and in its detail', async () => {
    const screen = SCREENS[2]!;
    const { page } = await chatAsUser(env);
    const content = '很长的正文'.repeat(210_000);
    const body = JSON.stringify(screen.reply([{ ...screen.element(1, '长通知', ''), content }]));
    // Past what the stand-in's controls take in one body: the browser is given the reply instead,
    // with the service's own headers.
    await page.route(/\/api\/user\/notifications(\?|$)/, async (route) => route.fulfill({ response: await route.fetch(), body }));
    await screen.open(page);
    const row = page.locator('.ntf-row-content');
    await row.waitFor();
    const shown = (await row.textContent())!;
    assert.ok(shown.length <= 301 && shown.endsWith('…'), `row holds ${shown.length} characters`);
    await page.locator('.ntf-row').click();
    const detail = (await page.locator('.ntf-detail-content').textContent())!;
    assert.ok(detail.length <= 20_001 && detail.endsWith('…') && content.startsWith(detail.slice(0, -1)), `detail holds ${detail.length} characters`);
  });
});

describe('exporting a skill', () => {
  test('a request without an answer says the network failed', async () => {
    const { page } = await chatAsUser(env);
    await SCREENS[1]!.open(page);
    await page.route(/\/api\/user\/skills\/weekly-report\/export$/, (route) => route.abort('connectionfailed'));
    await page.locator('.sk-card').filter({ hasText: '周报助手' }).getByRole('button', { name: '导出 ZIP' }).click();
    await page.locator('.toast-stack').getByText(NETWORK_FAILED).waitFor();
    assert.doesNotMatch(await page.locator('.toast-stack').innerText(), FOREIGN);
  });
});

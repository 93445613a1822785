// Pictures of the notification center, the scheduled tasks dialog and the skills page in both
// themes, to look at (build/productivity-shots/), with the frame's inset checked on the way.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { chatShown } from '../support/chat.ts';
import { useEnv } from '../support/env.ts';
import { apiSignIn, storeSession } from '../support/session.ts';

const env = useEnv({ resetEach: false, afterStart: (started) => started.service.reset() });

const SHOTS = fileURLToPath(new URL('../../build/productivity-shots/', import.meta.url));

async function shoot(page: Page, name: string): Promise<void> {
  mkdirSync(SHOTS, { recursive: true });
  await page.screenshot({ path: join(SHOTS, `${name}.png`), animations: 'disabled' });
}

test('the three screens in both themes', async () => {
  const reply = await apiSignIn(env.service);
  const { context, page } = await env.newPage();
  await storeSession(context, reply, reply.workspaces[0]!.id);
  await page.goto(`${env.app}/chat`);
  await chatShown(page);
  await page.getByRole('button', { name: '新工作任务' }).click();
  for (const theme of ['dark', 'light'] as const) {
    await page.emulateMedia({ colorScheme: theme });
    await page.waitForFunction((t) => (document.documentElement.getAttribute('data-theme') ?? 'dark') === t, theme);

    await page.locator('.account-btn').click();
    await page.getByRole('menuitem', { name: /通知/ }).click();
    await page.locator('.ntf-row').first().waitFor();
    assert.equal(await page.locator('.ntf-page .settings-header').evaluate((el) => getComputedStyle(el).paddingLeft), '20px');
    await shoot(page, `notifications-${theme}`);
    await page.locator('.ntf-row').nth(1).click();
    await page.locator('.ntf-detail').waitFor();
    await shoot(page, `notification-detail-${theme}`);
    await page.getByRole('button', { name: '关闭' }).click();

    await page.getByRole('button', { name: '定时任务' }).click();
    await page.locator('.st-card').first().waitFor();
    await page.locator('.st-card').filter({ hasText: '每日行业简报' }).getByRole('button', { name: '修改时间' }).click();
    await shoot(page, `tasks-${theme}`);
    await page.getByRole('button', { name: '新建任务' }).click();
    await shoot(page, `tasks-template-${theme}`);
    await page.getByRole('dialog', { name: '定时任务' }).getByRole('button', { name: '关闭' }).click();

    await page.getByRole('button', { name: '技能 · SKILLS' }).click();
    await page.locator('.sk-card').first().waitFor();
    await shoot(page, `skills-${theme}`);
    await page.locator('.sk-card').first().getByRole('button', { name: '重命名' }).click();
    await shoot(page, `skills-rename-${theme}`);
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: '新建技能' }).click();
    await shoot(page, `skills-template-${theme}`);
    await page.locator('.sk-page').getByRole('button', { name: '关闭' }).click();
  }
});

// The chat page as a user meets it: the marks that it is shown, and signing out from its account menu.
import type { Page } from 'playwright-core';

/** Waits until the chat page shows its sidebar. */
export async function chatShown(page: Page): Promise<void> {
  await page.getByRole('button', { name: '新工作任务' }).waitFor();
}

/** Signs out through the sidebar's account menu, confirming the question. */
export async function signOutFromChat(page: Page): Promise<void> {
  await page.locator('.account-btn').click();
  await page.getByRole('menuitem', { name: '退出' }).click();
  await page.getByRole('button', { name: '确认' }).click();
}

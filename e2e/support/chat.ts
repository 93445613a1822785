// The chat page as a user meets it: the marks that it is shown, and signing out from its account menu.
import type { Page } from 'playwright-core';
import type { Env } from './env.ts';
import { apiSignIn, storeSession, type LoginReply } from './session.ts';

/** Waits until the chat page shows its sidebar. */
export async function chatShown(page: Page): Promise<void> {
  await page.getByRole('button', { name: '新工作任务' }).waitFor();
}

/** Signs out through the sidebar's account menu, confirming the question. */
/** A new page of a user signed in through the API (the demo user unless told), on the chat page of its first workspace. */
export async function chatAsUser(env: Env, account?: string, password?: string): Promise<{ page: Page; reply: LoginReply }> {
  const reply = await apiSignIn(env.service, account, password);
  const { context, page } = await env.newPage();
  await storeSession(context, reply, reply.workspaces[0]!.id);
  await page.goto(`${env.app}/chat`);
  await chatShown(page);
  return { page, reply };
}

export async function signOutFromChat(page: Page): Promise<void> {
  await page.locator('.account-btn').click();
  await page.getByRole('menuitem', { name: '退出' }).click();
  await page.getByRole('button', { name: '确认' }).click();
}

/** A call to the stand-in's control API; fails on an error status. */
export async function standInControl<T = unknown>(serviceUrl: string, method: string, path: string, body?: unknown): Promise<T> {
  const res = await fetch(serviceUrl + path, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${await res.text()}`);
  return (await res.json()) as T;
}

/** Polls until `holds` is true, with a generous deadline; for state outside the page. */
export async function eventually(holds: () => Promise<boolean>, what: string, timeoutMs = 30_000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!(await holds())) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

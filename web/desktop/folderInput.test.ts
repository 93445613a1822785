import { afterEach, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '../test/fakeShell';

let shell: FakeShell | null = null;

afterEach(() => {
  shell?.uninstall();
  shell = null;
});

async function load(inShell: boolean) {
  vi.resetModules();
  if (inShell) shell = installFakeShell();
  return import('./folderInput');
}

it('posts its word to the shell before it returns, so the click that follows comes after it', async () => {
  const { prepareFolderInput } = await load(true);
  prepareFolderInput();
  expect(shell!.calls.map((c) => c.cmd)).toEqual(['prepare_folder_input']);
});

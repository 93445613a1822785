import { afterEach, describe, expect, it } from 'vitest';
import { installFakeShell, shellText, type FakeShell } from '../test/fakeShell';
import { openPath } from './opener';

let shell: FakeShell | null = null;

afterEach(() => {
  shell?.uninstall();
  shell = null;
});

describe('openPath', () => {
  it('opens an existing file through the opener plug-in', async () => {
    shell = installFakeShell({ files: { '/tmp/vyt/report.pdf': '%PDF' } });
    await expect(openPath('/tmp/vyt/report.pdf')).resolves.toBeUndefined();
    expect(shell.calls).toEqual([{ cmd: 'plugin:opener|open_path', args: { path: '/tmp/vyt/report.pdf' } }]);
    expect(shell.openedPaths).toEqual(['/tmp/vyt/report.pdf']);
  });

  it.each([
    ['a relative path', 'report.pdf', shellText.notAbsolute('report.pdf')],
    ['a path with a control character', '/tmp/vyt/a\nb.pdf', shellText.notAllowedPath('/tmp/vyt/a\nb.pdf')],
    ['a file that does not exist', '/tmp/vyt/none.pdf', shellText.osError('/tmp/vyt/none.pdf', 'ENOENT')],
  ])('passes on the shell\'s refusal of %s', async (_what, path, text) => {
    shell = installFakeShell({ files: { '/tmp/vyt/report.pdf': '%PDF' } });
    await expect(openPath(path)).rejects.toBe(text);
    expect(shell.openedPaths).toEqual([]);
  });

  it('fails outside the shell without calling anything', async () => {
    await expect(openPath('/tmp/x.pdf')).rejects.toMatch(/不在桌面客户端中运行/);
  });
});

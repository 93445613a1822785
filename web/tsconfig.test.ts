// @vitest-environment node
// Every source file under web/ is type-checked, whatever folder it is in; only the lint
// fixtures, which break the rules on purpose, and what is built or installed stay out.
import { readdirSync } from 'node:fs';
import path from 'node:path';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';

const WEB = import.meta.dirname;
const OUTSIDE = ['node_modules', 'dist', 'lint/fixtures'];

function sourceFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(dir, entry.name);
    const rel = path.relative(WEB, full).split(path.sep).join('/');
    if (entry.isDirectory()) return OUTSIDE.includes(rel) ? [] : sourceFiles(full);
    return /\.tsx?$/.test(entry.name) ? [rel] : [];
  });
}

function checkedFiles(): string[] {
  const parsed = ts.getParsedCommandLineOfConfigFile(path.join(WEB, 'tsconfig.json'), {}, {
    ...ts.sys,
    onUnRecoverableConfigFileDiagnostic: (d) => {
      throw new Error(ts.flattenDiagnosticMessageText(d.messageText, '\n'));
    },
  });
  if (!parsed) throw new Error('tsconfig.json did not parse');
  return parsed.fileNames.map((f) => path.relative(WEB, f).split(path.sep).join('/'));
}

describe('tsconfig.json', () => {
  it('takes in every source file of every folder', () => {
    const checked = new Set(checkedFiles());
    expect(sourceFiles(WEB).filter((f) => !checked.has(f))).toEqual([]);
  });

  it('leaves out the lint fixtures and what is built or installed', () => {
    expect(checkedFiles().filter((f) => OUTSIDE.some((dir) => f.startsWith(`${dir}/`)))).toEqual([]);
  });
});

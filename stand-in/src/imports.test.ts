// The stand-in's modules import one another one way round only: a ring of imports, even of types
// alone, ties modules that a reader wants to take one at a time (the store and its routes, the
// agent and its demo reply). The check reads the sources as they are on disk.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, it } from 'node:test';
import ts from 'typescript';

const SRC = import.meta.dirname;

/** Relative module names a source imports: imports, `import type`, re-exports and `import()`. */
function importsOf(name: string, text: string): string[] {
  const found: string[] = [];
  const visit = (node: ts.Node): void => {
    if ((ts.isImportDeclaration(node) || ts.isExportDeclaration(node)) && node.moduleSpecifier && ts.isStringLiteral(node.moduleSpecifier)) {
      found.push(node.moduleSpecifier.text);
    } else if (ts.isCallExpression(node) && node.expression.kind === ts.SyntaxKind.ImportKeyword && node.arguments[0] && ts.isStringLiteralLike(node.arguments[0])) {
      found.push(node.arguments[0].text);
    }
    ts.forEachChild(node, visit);
  };
  visit(ts.createSourceFile(name, text, ts.ScriptTarget.Latest, false, ts.ScriptKind.TS));
  return found.filter((spec) => spec.startsWith('./') || spec.startsWith('../'));
}

/** Every cycle of the import graph of `sources` (path → text), each once, from its least path. */
function importCycles(sources: Map<string, string>): string[][] {
  const graph = new Map<string, string[]>();
  for (const [file, text] of sources) {
    const targets = importsOf(file, text).map((spec) => path.posix.join(path.posix.dirname(file), spec));
    graph.set(file, [...new Set(targets.filter((t) => sources.has(t)))].sort());
  }
  const cycles = new Map<string, string[]>();
  const onPath: string[] = [];
  const done = new Set<string>();
  const walk = (file: string): void => {
    const at = onPath.indexOf(file);
    if (at >= 0) {
      const ring = onPath.slice(at);
      const start = ring.indexOf([...ring].sort()[0]!);
      const rotated = [...ring.slice(start), ...ring.slice(0, start)];
      cycles.set(rotated.join(' → '), rotated);
      return;
    }
    if (done.has(file)) return;
    onPath.push(file);
    for (const next of graph.get(file) ?? []) walk(next);
    onPath.pop();
    done.add(file);
  };
  for (const file of [...graph.keys()].sort()) walk(file);
  return [...cycles.values()];
}

function sourcesUnder(dir: string, rel = ''): [string, string][] {
  return readdirSync(path.join(dir, rel), { withFileTypes: true }).flatMap((entry) => {
    const name = rel ? `${rel}/${entry.name}` : entry.name;
    if (entry.isDirectory()) return sourcesUnder(dir, name);
    return entry.name.endsWith('.ts') ? [[name, readFileSync(path.join(dir, name), 'utf8')] as [string, string]] : [];
  });
}

describe('import cycles', () => {
  const cases: [what: string, sources: Record<string, string>, cycles: string[][]][] = [
    ['two modules', { 'a.ts': "import { b } from './b.ts';", 'b.ts': "import { a } from './a.ts';" }, [['a.ts', 'b.ts']]],
    [
      'a ring of three, one side a type, one a re-export',
      { 'a.ts': "import type { B } from './b.ts';", 'b.ts': "export { c } from './c.ts';", 'c.ts': "const a = await import('./a.ts');" },
      [['a.ts', 'b.ts', 'c.ts']],
    ],
    [
      'across folders',
      { 'store.ts': "import { routes } from './routes/pay.ts';", 'routes/pay.ts': "import type { Store } from '../store.ts';" },
      [['routes/pay.ts', 'store.ts']],
    ],
    [
      'one way only, through a shared module',
      { 'agent.ts': "import { Step } from './steps.ts';\nimport { demo } from './demo.ts';", 'demo.ts': "import type { Step } from './steps.ts';", 'steps.ts': "import { x } from 'ws';" },
      [],
    ],
  ];
  for (const [what, sources, cycles] of cases) {
    it(`finds ${cycles.length === 0 ? 'none' : 'the cycle'}: ${what}`, () => {
      assert.deepEqual(importCycles(new Map(Object.entries(sources))), cycles);
    });
  }

  it('the stand-in has none', () => {
    const sources = new Map(sourcesUnder(SRC));
    assert.ok(sources.has('store.ts') && sources.has('routes/auth.ts'), 'the sources were read');
    assert.deepEqual(importCycles(sources).map((ring) => ring.join(' → ')), []);
  });
});

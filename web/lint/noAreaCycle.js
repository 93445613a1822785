// Areas import one another one way round only: an area that another area reaches may not reach
// back, however long the way (chat → knowledge → chat, works → settings → billing → works).
// ESLint lints one file at a time, so the rule reads the whole tree itself: every source file
// under the root, parsed once, gives the area graph, in which an area imports another when any of
// its files does. The file being linted is then checked import by import: one into an area that
// leads back to the file's own area closes a cycle. Tests import test helpers and their own area's
// insides, and only tests and test helpers import a test helper (the layer rules see to that), so
// the imports of a test or of a file in a test/ folder are no edges of the graph.
import fs from 'node:fs';
import path from 'node:path';
import process from 'node:process';
import ts from 'typescript';

const SOURCE = /\.(?:[cm]?[jt]s|[jt]sx)$/;
const TEST = /\.test\.[cm]?[jt]sx?$/;
// web/test, or an area's own test/ folder.
const HELPER = /(?:^|\/)test\//;
/** A test or a test helper, seen from the root: product code reaches neither. */
const forTestsOnly = (root, file) => TEST.test(file) || HELPER.test(path.relative(root, file).split(path.sep).join('/'));
// The lint test points the layer rules at its fixture trees with this variable; the areas are
// those of the layer rules, so this rule takes the same root.
const ROOT_OVERRIDE = 'ESLINT_PLUGIN_BOUNDARIES_ROOT_PATH';
// A long-lived lint process (an editor's) sees other files change; a lint run takes the graph
// it built at most this long ago, re-reading only the files whose time stamp changed.
const FRESH_MS = 5000;

const scriptKind = (file) =>
  file.endsWith('.tsx') ? ts.ScriptKind.TSX
    : file.endsWith('.jsx') ? ts.ScriptKind.JSX
      : /\.[cm]?js$/.test(file) ? ts.ScriptKind.JS
        : ts.ScriptKind.TS;

/** The module names a source imports: imports, `import type`, re-exports, `import()` and `import('…')` types. */
function importsOf(file, text) {
  const found = [];
  const literal = (node) => node && ts.isStringLiteralLike(node) && found.push(node.text);
  const visit = (node) => {
    if (ts.isImportDeclaration(node) || ts.isExportDeclaration(node)) literal(node.moduleSpecifier);
    else if (ts.isImportEqualsDeclaration(node) && ts.isExternalModuleReference(node.moduleReference)) {
      literal(node.moduleReference.expression);
    } else if (ts.isCallExpression(node) && node.expression.kind === ts.SyntaxKind.ImportKeyword) {
      literal(node.arguments[0]);
    } else if (ts.isImportTypeNode(node) && ts.isLiteralTypeNode(node.argument)) literal(node.argument.literal);
    ts.forEachChild(node, visit);
  };
  visit(ts.createSourceFile(file, text, ts.ScriptTarget.Latest, false, scriptKind(file)));
  return found;
}

/** One tree's source files ({ mtimeMs, size, imports } by path), area folders and area graph, by root. */
const trees = new Map();

function scan(root, ignored) {
  let tree = trees.get(root);
  if (tree && Date.now() - tree.at < FRESH_MS) return tree;
  const before = tree?.files ?? new Map();
  tree = { at: Date.now(), files: new Map(), areas: new Set() };
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      const rel = path.relative(root, full).split(path.sep).join('/');
      if (entry.isDirectory()) {
        if (entry.name === 'node_modules' || ignored.includes(rel)) continue;
        if (dir === root) tree.areas.add(entry.name);
        walk(full);
      } else if (entry.isFile() && SOURCE.test(entry.name) && !forTestsOnly(root, full)) {
        const { mtimeMs, size } = fs.statSync(full);
        const known = before.get(full);
        const fresh = known && known.mtimeMs === mtimeMs && known.size === size;
        tree.files.set(full, fresh ? known : { mtimeMs, size, imports: importsOf(full, fs.readFileSync(full, 'utf8')) });
      }
    }
  };
  walk(root);
  tree.graph = areaGraph(tree, root);
  trees.set(root, tree);
  return tree;
}

/** The area a module name imported from `file` lands in, or null: a package, a root file, outside the root. */
function areaOf(tree, root, file, name) {
  if (!/^\.\.?(?:\/|$)/.test(name)) return null;
  const target = path.relative(root, path.resolve(path.dirname(file), name.replace(/[?#].*$/, '')));
  // "../knowledge" is that area's entry; "../main" a file at the root, which is no area.
  const first = target.split(path.sep)[0];
  return tree.areas.has(first) ? first : null;
}

/** Area → the other areas its files import. */
function areaGraph(tree, root) {
  const graph = new Map();
  for (const [file, { imports }] of tree.files) {
    const from = areaOf(tree, root, file, './');
    if (!from) continue;
    for (const name of imports) {
      const to = areaOf(tree, root, file, name);
      if (!to || to === from) continue;
      if (!graph.has(from)) graph.set(from, new Set());
      graph.get(from).add(to);
    }
  }
  return graph;
}

/** The shortest way from one area to another, both ends included, or null. */
function way(graph, from, to) {
  const previous = new Map([[from, null]]);
  const queue = [from];
  while (queue.length > 0) {
    const area = queue.shift();
    if (area === to) {
      const steps = [];
      for (let at = to; at !== null; at = previous.get(at)) steps.unshift(at);
      return steps;
    }
    for (const next of [...(graph.get(area) ?? [])].sort()) {
      if (!previous.has(next)) {
        previous.set(next, area);
        queue.push(next);
      }
    }
  }
  return null;
}

/** @type {import('eslint').Rule.RuleModule} */
export const noAreaCycle = {
  meta: {
    type: 'problem',
    docs: { description: 'Areas import one another one way round only' },
    schema: [{
      type: 'object',
      properties: { ignores: { type: 'array', items: { type: 'string' } } },
      additionalProperties: false,
    }],
    messages: { cycle: 'import cycle between areas: {{cycle}}' },
  },
  create(context) {
    const file = context.filename;
    const root = path.resolve(context.cwd, process.env[ROOT_OVERRIDE] || context.settings['boundaries/root-path'] || '.');
    if (forTestsOnly(root, file)) return {};
    const ignored = context.options[0]?.ignores ?? [];
    let tree = null;
    const check = (node) => {
      if (!node || typeof node.value !== 'string') return;
      tree ??= scan(root, ignored);
      const from = areaOf(tree, root, file, './');
      const to = areaOf(tree, root, file, node.value);
      if (!from || !to || from === to) return;
      const back = way(tree.graph, to, from);
      if (back) context.report({ node, messageId: 'cycle', data: { cycle: [from, ...back].join(' → ') } });
    };
    return {
      ImportDeclaration: (node) => check(node.source),
      ExportNamedDeclaration: (node) => check(node.source),
      ExportAllDeclaration: (node) => check(node.source),
      ImportExpression: (node) =>
        check(node.source.type === 'TemplateLiteral' && node.source.expressions.length === 0
          ? { ...node.source, value: node.source.quasis[0].value.cooked }
          : node.source),
      TSImportEqualsDeclaration: (node) => check(node.moduleReference.expression),
      TSImportType: (node) => check(node.argument?.literal),
    };
  },
};

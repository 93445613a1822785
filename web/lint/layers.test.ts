// @vitest-environment node
// The layer rules, run through the real eslint.config.js over a small tree laid out like web/.
import path from 'node:path';
import { ESLint } from 'eslint';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

const WEB = path.resolve(import.meta.dirname, '..');
const CONFIG = path.join(WEB, 'eslint.config.js');
// Laid out like the repository: web/ and, beside it, the shell's config and the stand-in.
const FIXTURES = path.join(import.meta.dirname, 'fixtures', 'web');
// The zones are matched from the plug-in's root; this override makes the fixture tree the root.
const ROOT_OVERRIDE = 'ESLINT_PLUGIN_BOUNDARIES_ROOT_PATH';

const ZONES = 'boundaries/dependencies';
const BRIDGE = 'layers/no-shell-bridge';

// Every fixture file, with the one rule it breaks, or null where all it does is allowed.
const CASES: [file: string, rule: string | null, what: string][] = [
  ['desktop/shell.ts', null, 'desktop reaches the bridge'],
  ['desktop/importsCore.ts', ZONES, 'desktop imports nothing of ours'],
  ['desktop/importsShellConfig.ts', ZONES, "only the bridge's fake reads the shell's permission set"],

  ['core/settings.ts', null, 'core imports desktop'],
  ['core/session.test.ts', null, 'a core test imports a test helper and its own module'],
  ['core/importsScreenEntry.ts', ZONES, 'core imports no screen, not even its entry'],
  ['core/importsEngineEntry.ts', ZONES, 'core imports no engine'],
  ['core/importsApp.ts', ZONES, 'core imports not the application root'],
  ['core/importsTestHelper.ts', ZONES, 'only tests import test helpers'],
  ['core/loadsScreenLater.ts', ZONES, 'a dynamic import obeys the zones'],
  ['core/reExportsScreen.ts', ZONES, 'a re-export obeys the zones'],
  ['core/importsLooseFile.ts', ZONES, 'a file in no area is not allowed'],
  ['core/importsOutsideWeb.ts', ZONES, 'nothing outside web/ is ours to import'],
  ['core/importsPackages.ts', null, 'packages and Node built-ins are free'],
  ['core/bridgeInTest.test.ts', BRIDGE, 'a test outside desktop uses the fake, not the bridge'],
  ['loose.ts', null, 'a file in no area'],

  ['core/bridge/windowMember.ts', BRIDGE, 'window.webkit'],
  ['core/bridge/selfMarker.ts', BRIDGE, 'self.__VYT_SHELL__'],
  ['core/bridge/globalThisMember.ts', BRIDGE, 'globalThis.webkit'],
  ['core/bridge/computedKey.ts', BRIDGE, "window['webkit']"],
  ['core/bridge/templateKey.ts', BRIDGE, 'window[`__VYT_SHELL__`]'],
  ['core/bridge/destructured.ts', BRIDGE, 'const { webkit } = window'],
  ['core/bridge/aliased.ts', BRIDGE, 'an alias of globalThis'],
  ['core/bridge/inOperator.ts', BRIDGE, "'__VYT_SHELL__' in window"],
  ['core/bridge/reflected.ts', BRIDGE, "Reflect.get(window, 'webkit')"],
  ['core/bridge/bareGlobal.ts', BRIDGE, 'the bare global'],
  ['core/bridge/handlerTable.ts', BRIDGE, 'the handler table on any object'],
  ['chat/bridgeReflected.ts', BRIDGE, 'a screen reaches no bridge either'],

  ['chat/index.ts', null, 'an entry re-exports its own area'],
  ['chat/badge.ts', null, 'an area file'],
  ['chat/ChatPage.tsx', null, 'a screen imports core, desktop, an engine entry and a screen entry'],
  ['chat/ChatPage.test.tsx', null, 'a screen test imports a test helper and its own internals'],
  ['chat/loadsEngineLater.ts', null, 'a dynamic import of an engine entry'],
  ['chat/importsEngineInside.ts', ZONES, "a screen imports no engine's inside"],
  ['chat/importsScreenInside.ts', ZONES, "a screen imports no other screen's inside"],
  ['chat/importsScreenPage.ts', ZONES, "a screen imports no other screen's page"],
  ['chat/typeFromScreenInside.ts', ZONES, 'a type-only import obeys the zones'],
  ['chat/loadsScreenInsideLater.ts', ZONES, "a dynamic import of another screen's inside"],
  ['chat/importsApp.ts', ZONES, 'a screen imports not the application root'],
  ['chat/importsTestHelper.ts', ZONES, 'only tests import test helpers'],
  ['knowledge/index.ts', null, 'an entry'],
  ['knowledge/search.ts', null, 'an area file'],
  ['knowledge/KnowledgePage.tsx', null, "a screen imports another screen's entry"],
  ['billing/index.ts', ZONES, 'an entry hands out no page'],
  ['billing/BillingPage.tsx', null, 'a page'],

  ['conversation/index.ts', null, 'an engine entry'],
  ['conversation/stream.ts', null, 'an engine imports core and desktop'],
  ['conversation/importsEngineEntry.ts', null, "an engine imports another engine's entry"],
  ['conversation/importsEngineInside.ts', ZONES, "an engine imports no other engine's inside"],
  ['conversation/importsScreenEntry.ts', ZONES, 'an engine imports no screen'],
  ['file-viewer/index.ts', null, 'an engine entry'],
  ['file-viewer/formats.ts', null, 'an engine file'],
  ['preview/index.ts', null, "an engine imports another engine's entry"],

  ['app/routes.tsx', null, 'the root imports pages, entries, core and desktop'],
  ['app/loadsPageLater.ts', null, 'the root loads a page later'],
  ['app/importsScreenInside.ts', ZONES, "the root imports no screen's inside but its pages"],
  ['app/importsEngineInside.ts', ZONES, "the root imports no engine's inside"],
  ['main.tsx', null, 'main.tsx belongs to the root'],

  ['test/fakeShell.ts', null, "a test helper imports desktop and the shell's permission set, and installs the bridge"],
  ['test/importsScreenEntry.ts', ZONES, 'a test helper imports core and desktop only'],
];

/** Rule ids reported per fixture file (relative path); a parse failure shows as "fatal: …". */
let reported: Map<string, string[]>;
const savedRoot = process.env[ROOT_OVERRIDE];

beforeAll(async () => {
  process.env[ROOT_OVERRIDE] = FIXTURES;
  const eslint = new ESLint({ cwd: FIXTURES, overrideConfigFile: CONFIG });
  const results = await eslint.lintFiles(['.']);
  reported = new Map(
    results.map((r) => [
      path.relative(FIXTURES, r.filePath).split(path.sep).join('/'),
      [...new Set(r.messages.map((m) => m.ruleId ?? `fatal: ${m.message}`))].sort(),
    ]),
  );
}, 120_000);

afterAll(() => {
  if (savedRoot === undefined) delete process.env[ROOT_OVERRIDE];
  else process.env[ROOT_OVERRIDE] = savedRoot;
});

describe('layer rules', () => {
  it.each(CASES)('%s: %s (%s)', (file, rule) => {
    expect(reported.get(file)).toEqual(rule ? [rule] : []);
  });

  it('has a case for every fixture, so no verdict goes unchecked', () => {
    expect([...reported.keys()].sort()).toEqual(CASES.map(([file]) => file).sort());
  });
});

describe('the real lint run', () => {
  it('skips the fixtures and lints the tree', async () => {
    const eslint = new ESLint({ cwd: WEB });
    expect(await eslint.isPathIgnored(path.join(FIXTURES, 'core/importsApp.ts'))).toBe(true);
    expect(await eslint.isPathIgnored(path.join(WEB, 'core/config.ts'))).toBe(false);
  });
});

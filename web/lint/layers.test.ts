// @vitest-environment node
// The layer rules, run through the real eslint.config.js over a small tree laid out like web/.
import path from 'node:path';
import { ESLint, type Linter } from 'eslint';
import { beforeAll, describe, expect, it } from 'vitest';

const WEB = path.resolve(import.meta.dirname, '..');
const CONFIG = path.join(WEB, 'eslint.config.js');
// Laid out like the repository: web/ and, beside it, the shell's config and the stand-in.
const FIXTURES = path.join(import.meta.dirname, 'fixtures', 'web');
// A tree of screens and two engines, which import one another through their entries.
const CYCLES = path.join(import.meta.dirname, 'fixtures', 'cycles');
// The zones are matched from the plug-in's root; this override makes the fixture tree the root.
const ROOT_OVERRIDE = 'ESLINT_PLUGIN_BOUNDARIES_ROOT_PATH';

const ZONES = 'boundaries/dependencies';
const BRIDGE = 'layers/no-shell-bridge';
const CYCLE = 'layers/no-area-cycle';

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
  ['chat/test/chatKit.ts', null, "an area's test helper imports its own area and web/test"],
  ['chat/badge.test.ts', null, "a test imports its own area's test helper"],
  ['chat/importsOwnTestHelper.ts', ZONES, "a product file imports no test helper, not even its own area's"],
  ['knowledge/index.ts', null, 'an entry'],
  ['knowledge/search.ts', null, 'an area file'],
  ['knowledge/KnowledgePage.tsx', null, "a screen imports another screen's entry"],
  ['knowledge/search.test.ts', ZONES, "a test imports no other area's test helper"],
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

// Every file of the cycle tree, with the cycles it closes, one per import that closes one.
const CYCLE_CASES: [file: string, cycles: string[], what: string][] = [
  ['chat/index.ts', [], 'an entry of its own area'],
  ['chat/badge.ts', [], 'an area file'],
  ['chat/ChatPage.tsx', ['chat → knowledge → chat'], "two screens import each other's entry"],
  ['knowledge/index.ts', [], 'an entry that leads to no other area'],
  ['knowledge/search.ts', [], 'an area file'],
  ['knowledge/KnowledgePage.tsx', ['knowledge → chat → knowledge'], 'the other end, reached by no file the first imports'],

  ['works/index.ts', [], 'an entry of its own area'],
  ['works/WorksPanel.tsx', ['works → settings → billing → works'], 'three screens in a ring'],
  ['settings/index.ts', [], 'an entry of its own area'],
  ['settings/theme.ts', ['settings → billing → works → settings'], 'three screens in a ring'],
  ['billing/index.ts', [], 'an entry of its own area'],
  ['billing/plan.ts', ['billing → works → settings → billing'], 'three screens in a ring'],

  ['mail/index.ts', ['mail → contacts → mail'], 'a dynamic import closes a cycle'],
  ['contacts/index.ts', [], 'an entry of its own area'],
  ['contacts/card.ts', ['contacts → mail → contacts'], 'a type-only import, back through a dynamic one'],

  ['photos/index.ts', ['photos → albums → photos'], 'a re-export closes a cycle'],
  ['photos/all.ts', ['photos → albums → photos'], 'so does export * from'],
  ['albums/index.ts', [], 'an entry of its own area'],
  ['albums/cover.ts', ['albums → photos → albums'], 'back through a re-export'],

  ['notes/index.ts', [], 'a one-way chain: notes → tasks → calendar, and notes → calendar'],
  ['tasks/index.ts', [], 'a one-way chain, loaded later'],
  ['calendar/index.ts', [], 'the end of the chain'],
  ['calendar/calendar.test.ts', [], "a test's imports are no edges: counted, this one would close calendar → notes → calendar"],
  ['calendar/test/calendarKit.ts', [], "nor are a test helper's: counted, this one would close calendar → notes → calendar"],

  ['preview/index.ts', ['preview → markdown → preview'], "two engines import each other's entry"],
  ['markdown/index.ts', [], 'an entry of its own area'],
  ['markdown/render.ts', ['markdown → preview → markdown'], 'the other engine'],

  ['drive/index.ts', [], 'an entry of its own area'],
  ['drive/folder.ts', [], 'a cycle inside one area, which also imports another area'],
  ['drive/file.ts', [], 'a cycle inside one area'],
];

type Message = { rule: string; message: string };

/** Lints a fixture tree with the real config, made its root; messages per file (relative path). */
async function lintTree(root: string, overrideConfig?: Linter.Config): Promise<Map<string, Message[]>> {
  const saved = process.env[ROOT_OVERRIDE];
  process.env[ROOT_OVERRIDE] = root;
  try {
    const eslint = new ESLint({ cwd: root, overrideConfigFile: CONFIG, overrideConfig });
    const results = await eslint.lintFiles(['.']);
    return new Map(
      results.map((r) => [
        path.relative(root, r.filePath).split(path.sep).join('/'),
        // A parse failure shows as "fatal".
        r.messages.map((m) => ({ rule: m.ruleId ?? 'fatal', message: m.message })),
      ]),
    );
  } finally {
    if (saved === undefined) delete process.env[ROOT_OVERRIDE];
    else process.env[ROOT_OVERRIDE] = saved;
  }
}

/** Rule ids reported per fixture file of the zone tree. */
let reported: Map<string, string[]>;
let cycles: Map<string, Message[]>;

beforeAll(async () => {
  // The zone tree breaks the zones on purpose, and an import the zones refuse closes cycles too
  // (core → chat → core): the cycles have their own tree.
  const zones = await lintTree(FIXTURES, { rules: { [CYCLE]: 'off' } });
  reported = new Map([...zones].map(([file, messages]) => [file, [...new Set(messages.map((m) => m.rule))].sort()]));
  cycles = await lintTree(CYCLES);
}, 120_000);

describe('layer rules', () => {
  it.each(CASES)('%s: %s (%s)', (file, rule) => {
    expect(reported.get(file)).toEqual(rule ? [rule] : []);
  });

  it('has a case for every fixture, so no verdict goes unchecked', () => {
    expect([...reported.keys()].sort()).toEqual(CASES.map(([file]) => file).sort());
  });
});

describe('import cycles between areas', () => {
  it.each(CYCLE_CASES)('%s: %j (%s)', (file, closed) => {
    expect(cycles.get(file)).toEqual(closed.map((c) => ({ rule: CYCLE, message: `import cycle between areas: ${c}` })));
  });

  it('has a case for every fixture, so no verdict goes unchecked', () => {
    expect([...cycles.keys()].sort()).toEqual(CYCLE_CASES.map(([file]) => file).sort());
  });
});

describe('the real lint run', () => {
  it('skips the fixtures and lints the tree', async () => {
    const eslint = new ESLint({ cwd: WEB });
    expect(await eslint.isPathIgnored(path.join(FIXTURES, 'core/importsApp.ts'))).toBe(true);
    expect(await eslint.isPathIgnored(path.join(WEB, 'core/config.ts'))).toBe(false);
  });
});

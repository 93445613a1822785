// Sums every test layer's results into the one closing line.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const dir = process.argv[2];
let passed = 0, failed = 0, skipped = 0;
const lines = [];

for (const name of readdirSync(dir).sort()) {
  const text = readFileSync(join(dir, name), 'utf8');
  let p = 0, f = 0, s = 0;
  if (name.endsWith('.json')) {
    const r = JSON.parse(text);
    p = r.numPassedTests;
    // A suite that fails to load has no tests of its own; count it once.
    f = r.numFailedTests + (r.testResults ?? []).filter((t) => t.status === 'failed' && t.assertionResults.length === 0).length;
    s = r.numPendingTests + r.numTodoTests;
  } else if (name.endsWith('.tap')) {
    const num = (k) => Number((text.match(new RegExp(`^# ${k} (\\d+)`, 'm')) ?? [])[1] ?? 0);
    p = num('pass'); f = num('fail') + num('cancelled'); s = num('skipped') + num('todo');
    if (!/^# tests \d+/m.test(text)) f += 1; // the runner never finished
  } else if (name.endsWith('.xml')) {
    // CTest's JUnit report
    const attr = (k) => Number((text.match(new RegExp(`<testsuite[^>]*\\s${k}="(\\d+)"`)) ?? [])[1] ?? 0);
    const total = attr('tests');
    f = attr('failures') + attr('errors');
    s = attr('skipped') + attr('disabled');
    p = total - f - s;
  } else if (name.startsWith('check-')) {
    if (text.trim() === 'ok') p = 1; else f = 1;
  } else continue;
  lines.push(`${name.replace(/\.(json|tap|txt|xml)$/, '')}: ${p} passed, ${f} failed${s ? `, ${s} skipped` : ''}`);
  passed += p; failed += f; skipped += s;
}

// A layer that wrote no result at all crashed before reporting.
for (const expected of ['web-vitest.json', 'stand-in.tap', 'e2e.tap', 'native.xml', 'desktop.tap']) {
  if (!readdirSync(dir).includes(expected)) { lines.push(`${expected}: missing`); failed += 1; }
}

console.log('\n' + lines.join('\n'));
console.log(`total: ${passed} passed, ${failed} failed${skipped ? `, ${skipped} skipped` : ''}`);
process.exit(failed > 0 || passed === 0 ? 1 : 0);

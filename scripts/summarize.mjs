// Sums every test layer's results into the one closing line.
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';

const dir = process.argv[2];
let passed = 0, failed = 0, skipped = 0;
const lines = [];
// The names of what failed go last too: CI keeps only the tail of the output.
const failures = [];
const firstLine = (text) => String(text ?? '').replace(/\x1b\[[0-9;]*m/g, '').trim().split('\n')[0];

// Each failed test of a TAP report with where it is and the start of its error, so that CI's tail says
// what failed without the layer's log. A suite whose only fault is its failed tests is left out:
// they are listed themselves.
function tapFailures(text) {
  const lines = text.split('\n');
  const out = [];
  for (let i = 0; i < lines.length; i++) {
    const m = lines[i].match(/^(\s*)not ok (?:\d+ )?- (.*)$/);
    if (!m) continue;
    const indent = m[1].length + 2;
    const field = (key) => {
      for (let j = i + 1; j < lines.length && (lines[j].length - lines[j].trimStart().length >= indent || !lines[j].trim()); j++) {
        const line = lines[j];
        if (line.trim() === '...') break;
        if (line.length - line.trimStart().length !== indent || !line.trimStart().startsWith(`${key}: `)) continue;
        const value = line.trimStart().slice(key.length + 2);
        if (/^"/.test(value)) { try { return JSON.parse(value); } catch { return value; } }
        if (!/^[|>]-?$/.test(value)) return value.replace(/^'(.*)'$/, (_, v) => v.replace(/''/g, "'"));
        const block = [];
        for (let k = j + 1; k < lines.length && (lines[k].length - lines[k].trimStart().length > indent || !lines[k].trim()); k++) {
          if (lines[k].trim()) block.push(lines[k].trim());
        }
        return block.join(' | ');
      }
      return undefined;
    };
    if (field('failureType') === 'subtestsFailed') continue;
    const where = field('location')?.match(/([^/]+:\d+):\d+$/)?.[1];
    const error = field('error');
    out.push(`${m[2]}${where ? ` (${where})` : ''}${error ? `: ${error}` : ''}`);
  }
  return out;
}

for (const name of readdirSync(dir).sort()) {
  const text = readFileSync(join(dir, name), 'utf8');
  let p = 0, f = 0, s = 0;
  if (name.endsWith('.json')) {
    const r = JSON.parse(text);
    p = r.numPassedTests;
    // A suite that fails to load has no tests of its own; count it once.
    f = r.numFailedTests + (r.testResults ?? []).filter((t) => t.status === 'failed' && t.assertionResults.length === 0).length;
    s = r.numPendingTests + r.numTodoTests;
    for (const file of r.testResults ?? []) {
      const path = relative(process.cwd(), file.name);
      if (file.status === 'failed' && file.assertionResults.length === 0) failures.push(`${path}: ${firstLine(file.message)}`);
      for (const t of file.assertionResults) {
        if (t.status === 'failed') failures.push(`${path} > ${t.fullName}: ${firstLine(t.failureMessages[0])}`);
      }
    }
  } else if (name.endsWith('.tap')) {
    const num = (k) => Number((text.match(new RegExp(`^# ${k} (\\d+)`, 'm')) ?? [])[1] ?? 0);
    p = num('pass'); f = num('fail') + num('cancelled'); s = num('skipped') + num('todo');
    if (!/^# tests \d+/m.test(text)) f += 1; // the runner never finished
    failures.push(...tapFailures(text).map((f) => `${name}: ${f}`));
  } else if (name.endsWith('.xml')) {
    // CTest's JUnit report
    const attr = (k) => Number((text.match(new RegExp(`<testsuite[^>]*\\s${k}="(\\d+)"`)) ?? [])[1] ?? 0);
    const total = attr('tests');
    f = attr('failures') + attr('errors');
    s = attr('skipped') + attr('disabled');
    p = total - f - s;
    for (const m of text.matchAll(/<testcase[^>]*name="([^"]*)"[^>]*status="fail"/g)) failures.push(`${name}: ${m[1]}`);
  } else if (name.startsWith('check-')) {
    if (text.trim() === 'ok') p = 1; else f = 1;
  } else continue;
  lines.push(`${name.replace(/\.(json|tap|txt|xml)$/, '')}: ${p} passed, ${f} failed${s ? `, ${s} skipped` : ''}`);
  passed += p; failed += f; skipped += s;
}

// A layer that wrote no result at all crashed before reporting.
for (const expected of ['web-vitest.json', 'stand-in.tap', 'e2e.tap', 'native.xml', 'native-sanitized.xml', 'desktop.tap']) {
  if (!readdirSync(dir).includes(expected)) { lines.push(`${expected}: missing`); failed += 1; }
}

// How long each layer took (scripts/test.sh keeps them), so that a slow layer shows at a glance.
const clock = (seconds) => `${Math.floor(seconds / 60)}m ${String(seconds % 60).padStart(2, '0')}s`;
const times = readdirSync(dir).filter((n) => /^time-.+\.txt$/.test(n)).sort()
  .map((n) => `${n.slice(5, -4)} ${clock(Number(readFileSync(join(dir, n), 'utf8').trim()) || 0)}`);

if (failures.length) console.log('\nfailed:\n' + failures.map((f) => `  ${f.slice(0, 400)}`).join('\n'));
console.log('\n' + lines.join('\n'));
if (times.length) console.log(`\ntimes: ${times.join(', ')}`);
// And the CPU each took (user and system, all its processes): what decides the time on few cores.
const cpus = readdirSync(dir).filter((n) => /^cpu-.+\.txt$/.test(n)).sort()
  .map((n) => `${n.slice(4, -4)} ${Number(readFileSync(join(dir, n), 'utf8').trim()) || 0}`);
if (cpus.length) console.log(`CPU-s: ${cpus.join(', ')}`);
console.log(`total: ${passed} passed, ${failed} failed${skipped ? `, ${skipped} skipped` : ''}`);
process.exit(failed > 0 || passed === 0 ? 1 : 0);

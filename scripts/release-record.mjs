#!/usr/bin/env node
// The release record the update endpoint serves, as scripts/release.sh writes it:
//   node scripts/release-record.mjs check <record or ""> <version>   fails unless <version> is newer
//   node scripts/release-record.mjs write <out> <version> <notes file> <base url> <bin file> <deb file>
// The record: {version, notes, pub_date, platforms: {"linux-x86_64": the executable a program that
// replaces its own file installs, "linux-x86_64-deb": the Debian package}}, each {url, signature}
// with the signature the Base64 of the file's .minisig (docs/updates.md, "The release endpoint").
import { existsSync, readFileSync, writeFileSync, renameSync } from 'node:fs';
import { basename } from 'node:path';

const SEMVER =
  /^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(?:-((?:0|[1-9]\d*|\d*[A-Za-z-][0-9A-Za-z-]*)(?:\.(?:0|[1-9]\d*|\d*[A-Za-z-][0-9A-Za-z-]*))*))?(?:\+([0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*))?$/;

/** The version's parts, or null when it is not a semantic version. */
export function parseVersion(text) {
  const m = SEMVER.exec(String(text).replace(/^v+/, ''));
  if (!m) return null;
  return { core: [BigInt(m[1]), BigInt(m[2]), BigInt(m[3])], pre: m[4] ? m[4].split('.') : [] };
}

/** Semantic version order (build metadata ignored): negative, 0 or positive. */
export function compareVersions(a, b) {
  const x = parseVersion(a), y = parseVersion(b);
  if (!x || !y) throw new Error(`not a version: ${!x ? a : b}`);
  for (let i = 0; i < 3; i++) if (x.core[i] !== y.core[i]) return x.core[i] < y.core[i] ? -1 : 1;
  if (!x.pre.length || !y.pre.length) return y.pre.length - x.pre.length;
  for (let i = 0; i < Math.min(x.pre.length, y.pre.length); i++) {
    const p = x.pre[i], q = y.pre[i];
    if (p === q) continue;
    const pn = /^\d+$/.test(p), qn = /^\d+$/.test(q);
    if (pn && qn) return BigInt(p) < BigInt(q) ? -1 : 1;
    if (pn !== qn) return pn ? -1 : 1;
    return p < q ? -1 : 1;
  }
  return x.pre.length - y.pre.length;
}

export function makeRecord({ version, notes, pubDate, baseUrl, bin, deb }) {
  const base = baseUrl.replace(/\/+$/, '');
  const entry = (file) => ({
    url: `${base}/${encodeURIComponent(basename(file))}`,
    signature: readFileSync(`${file}.minisig`).toString('base64'),
  });
  return { version, notes, pub_date: pubDate, platforms: { 'linux-x86_64': entry(bin), 'linux-x86_64-deb': entry(deb) } };
}

function main([command, ...args]) {
  if (command === 'check') {
    const [record, version] = args;
    if (!parseVersion(version) || /^v/.test(version)) throw new Error(`not a semantic version: ${version}`);
    if (record && existsSync(record)) {
      const last = JSON.parse(readFileSync(record, 'utf8')).version;
      if (compareVersions(version, last) <= 0) throw new Error(`${version} is not newer than the last release, ${last}`);
    }
    return;
  }
  if (command === 'write') {
    const [out, version, notesFile, baseUrl, bin, deb] = args;
    if (!/^https?:\/\/[^\s/]+/.test(baseUrl)) throw new Error(`not an http(s) address: ${baseUrl}`);
    const notes = notesFile ? readFileSync(notesFile, 'utf8').trim() : null;
    const pubDate = new Date(Math.floor(Date.now() / 1000) * 1000).toISOString().replace('.000Z', 'Z');
    const record = makeRecord({ version, notes, pubDate, baseUrl, bin, deb });
    writeFileSync(`${out}.new`, JSON.stringify(record, null, 2) + '\n');
    renameSync(`${out}.new`, out);
    return;
  }
  throw new Error('usage: release-record.mjs check <record> <version> | write <out> <version> <notes> <base url> <bin> <deb>');
}

if (process.argv[1] && import.meta.url === new URL(`file://${process.argv[1]}`).href) {
  try {
    main(process.argv.slice(2));
  } catch (err) {
    console.error(`[release] ${err.message}`);
    process.exit(1);
  }
}

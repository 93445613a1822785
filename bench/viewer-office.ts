// Prints the memory a page needs to open a ZIP bomb in the office viewer beside an ordinary document
// of the same file size, as an OpenDocument text (the office plug-in's own view) and as a DOCX (the
// DOCX renderer), through the check page of a test build:
// the peak of the page's JavaScript heap while the file is opened (sampled), and the renderer
// process's peak resident memory over its level before the file (ArrayBuffers live outside the heap).
// Two bombs: one whose directory lists its real size (refused before inflating), and one whose
// listed size lies (inflation stops at the listed size). The goal for both: about 1× the ordinary
// document. Each sample is a fresh browser; BENCH_RUNS samples each, the median printed.
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import type { CDPSession, Page } from 'playwright-core';
import { inflateSync, strToU8, zipSync } from 'fflate';
import { launchChromium } from '../e2e/support/browser.ts';
import { serveStatic } from '../e2e/support/staticServer.ts';
import { benchBrowser } from './browser.ts';
import { median, QUICK, runs, sized } from './stats.ts';

const RUNS = runs(3);
const MiB = 1024 * 1024;
const FILE_SIZE = sized(1024, 16) * 1024;
// Paragraphs added to the ordinary document at a time, until it is as large as asked.
const PARAGRAPHS_AT_ONCE = sized(2000, 250);

interface Sample { heapBefore: number; heapPeak: number; residentGrowth: number; ms: number; outcome: string }

// A deflate stream of zeros made by hand: one literal, then copies of 258 bytes at distance 1 in
// fixed Huffman codes, 13 bits each; 1 MiB of it inflates to about 160 MiB.
function zeroBomb(compressedBytes: number): { stream: Uint8Array; inflated: number } {
  const copies = Math.floor(((compressedBytes - 4) * 8 - 3 - 8 - 7) / 13);
  const out = new Uint8Array(compressedBytes);
  let byte = 0;
  let bit = 0;
  const put = (value: number, count: number, msbFirst = false) => {
    for (let i = 0; i < count; i++) {
      const b = msbFirst ? (value >> (count - 1 - i)) & 1 : (value >> i) & 1;
      out[byte] |= b << bit;
      if (++bit === 8) { bit = 0; byte++; }
    }
  };
  put(1, 1); put(1, 2); put(0x30, 8, true);
  for (let i = 0; i < copies; i++) { put(0xc5, 8, true); put(0, 5, true); }
  put(0, 7, true);
  return { stream: out.subarray(0, byte + 1), inflated: 1 + copies * 258 };
}

type Kind = 'odt' | 'docx';

const CONTENT_TYPES =
  '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
  '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
  '<Default Extension="xml" ContentType="application/xml"/>' +
  '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>';
const ROOT_RELS =
  '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
  '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>';

// The parts around the main one, stored.
const frame = (kind: Kind): Array<[string, Uint8Array]> =>
  kind === 'odt'
    ? [['mimetype', strToU8('application/vnd.oasis.opendocument.text')]]
    : [['[Content_Types].xml', strToU8(CONTENT_TYPES)], ['_rels/.rels', strToU8(ROOT_RELS)]];
const mainPart = (kind: Kind) => (kind === 'odt' ? 'content.xml' : 'word/document.xml');

// A package whose main part is the given raw deflate stream, listed with the given size.
function zipWithRawEntry(kind: Kind, stream: Uint8Array, listed: number): Uint8Array {
  const entries = [
    ...frame(kind).map(([name, data]) => ({ name: strToU8(name), data, method: 0, size: data.length })),
    { name: strToU8(mainPart(kind)), data: stream, method: 8, size: listed },
  ];
  const parts: Uint8Array[] = [];
  const central: Uint8Array[] = [];
  let offset = 0;
  for (const e of entries) {
    const local = new DataView(new ArrayBuffer(30));
    local.setUint32(0, 0x04034b50, true); local.setUint16(4, 20, true); local.setUint16(8, e.method, true);
    local.setUint32(18, e.data.length, true); local.setUint32(22, e.size, true); local.setUint16(26, e.name.length, true);
    parts.push(new Uint8Array(local.buffer), e.name, e.data);
    const record = new DataView(new ArrayBuffer(46));
    record.setUint32(0, 0x02014b50, true); record.setUint16(4, 20, true); record.setUint16(6, 20, true);
    record.setUint16(10, e.method, true); record.setUint32(20, e.data.length, true); record.setUint32(24, e.size, true);
    record.setUint16(28, e.name.length, true); record.setUint32(42, offset, true);
    central.push(new Uint8Array(record.buffer), e.name);
    offset += 30 + e.name.length + e.data.length;
  }
  const size = central.reduce((n, p) => n + p.length, 0);
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true); end.setUint16(8, entries.length, true); end.setUint16(10, entries.length, true);
  end.setUint32(12, size, true); end.setUint32(16, offset, true);
  const all = [...parts, ...central, new Uint8Array(end.buffer)];
  const bytes = new Uint8Array(all.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of all) { bytes.set(p, at); at += p.length; }
  return bytes;
}

// An ordinary document of about the given file size: paragraphs of varied Chinese and Latin text.
function ordinaryDocument(kind: Kind, fileSize: number): Uint8Array {
  let seed = 7;
  const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const words = ['季度', '收入', '增长', '客户', '项目', '进展', '风险', '预算', 'revenue', 'plan', 'report', '2024'];
  const paragraphs: string[] = [];
  let bytes = new Uint8Array();
  while (bytes.length < fileSize) {
    for (let i = 0; i < PARAGRAPHS_AT_ONCE; i++) {
      const length = 8 + Math.floor(random() * 30);
      const text = Array.from({ length }, () => words[Math.floor(random() * words.length)] + (random() < 0.3 ? String(Math.floor(random() * 1e6)) : '')).join(' ');
      paragraphs.push(kind === 'odt' ? `<text:p text:style-name="P${Math.floor(random() * 9)}">${text}</text:p>` : `<w:p><w:r><w:t xml:space="preserve">${text}</w:t></w:r></w:p>`);
    }
    const content = kind === 'odt'
      ? `<?xml version="1.0" encoding="UTF-8"?><office:document-content><office:body><office:text>${paragraphs.join('')}</office:text></office:body></office:document-content>`
      : `<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>${paragraphs.join('')}</w:body></w:document>`;
    bytes = zipSync({
      ...Object.fromEntries(frame(kind).map(([name, data]) => [name, [data, { level: 0 }]])),
      [mainPart(kind)]: [strToU8(content), { level: 6 }],
    });
  }
  return bytes;
}

function rendererPids(browserPid: number): number[] {
  const pids: number[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const cmd = readFileSync(`/proc/${entry}/cmdline`, 'utf8');
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (cmd.includes('--type=renderer') && (parent === browserPid || isDescendant(Number(entry), browserPid))) pids.push(Number(entry));
    } catch { /* the process ended */ }
  }
  return pids;
}

function isDescendant(pid: number, ancestor: number): boolean {
  for (let current = pid, hops = 0; current > 1 && hops < 10; hops++) {
    const stat = readFileSync(`/proc/${current}/stat`, 'utf8');
    current = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    if (current === ancestor) return true;
  }
  return false;
}

const statusField = (pid: number, field: string) =>
  Number(new RegExp(`${field}:\\s+(\\d+) kB`).exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0) * 1024;

async function sampleHeap(cdp: CDPSession, stop: { done: boolean }, peak: { used: number }) {
  while (!stop.done) {
    try {
      const { usedSize } = await cdp.send('Runtime.getHeapUsage');
      peak.used = Math.max(peak.used, usedSize);
    } catch { /* the page is between tasks */ }
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

// The browser process is the one whose command line carries this run's marker.
function browserPidOf(marker: string): number {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const cmd = readFileSync(`/proc/${entry}/cmdline`, 'utf8');
      if (cmd.includes(marker) && !cmd.includes('--type=')) return Number(entry);
    } catch { /* the process ended */ }
  }
  throw new Error('cannot find the browser process');
}

interface Viewer { page: Page; cdp: CDPSession; pids: number[]; close(): Promise<void> }

// Quick: one viewer page of the browser lent to the quick pass for every sample (a page costs more
// than the sample), its renderer the one that was not there before it.
let kept: Viewer | null = null;

/** The viewer check page in a fresh browser (quick: the kept one), and its renderer's processes. */
async function openViewer(url: string): Promise<Viewer> {
  if (kept) return kept;
  const marker = `--bench-run=${process.pid}-${Math.random().toString(36).slice(2)}`;
  const browser = QUICK ? await benchBrowser(['--js-flags=--expose-gc']) : await launchChromium(['--js-flags=--expose-gc', marker]);
  const earlier = new Set(QUICK ? rendererPids(process.pid) : []);
  try {
    const page: Page = await browser.newPage();
    await page.goto(`${url}/checks/viewer.html`);
    await page.waitForFunction(() => Boolean((window as unknown as { __viewerChecks?: unknown }).__viewerChecks));
    const cdp = await page.context().newCDPSession(page);
    const pids = QUICK ? rendererPids(process.pid).filter((pid) => !earlier.has(pid)) : rendererPids(browserPidOf(marker));
    if (QUICK && pids.length === 0) throw new Error('cannot find the page\'s renderer');
    const viewer = { page, cdp, pids, close: () => browser.close() };
    if (QUICK) kept = viewer;
    return viewer;
  } catch (error) {
    await browser.close();
    throw error;
  }
}

async function measure(url: string, name: string, bytes: Uint8Array): Promise<Sample> {
  const viewer = await openViewer(url);
  const { page, cdp, pids } = viewer;
  try {
    await page.evaluate(() => (window as unknown as { gc?: () => void }).gc?.());
    for (const pid of pids) writeFileSync(`/proc/${pid}/clear_refs`, '5');
    const residentBefore = Math.max(...pids.map((pid) => statusField(pid, 'VmRSS')));
    const heapBefore = (await cdp.send('Runtime.getHeapUsage')).usedSize;
    const base64 = Buffer.from(bytes).toString('base64');
    const peak = { used: heapBefore };
    const stop = { done: false };
    const sampling = sampleHeap(cdp, stop, peak);
    const started = performance.now();
    await page.evaluate(({ base64, name }) => {
      const checks = (window as unknown as { __viewerChecks: { mount(o: unknown): void; events: unknown[] } }).__viewerChecks;
      checks.events.length = 0;
      checks.mount({ file: { base64, name }, plugins: ['office'] });
    }, { base64, name });
    const outcome = await page.waitForFunction(() => {
      const events = (window as unknown as { __viewerChecks: { events: Array<{ type: string; message?: string }> } }).__viewerChecks.events;
      const last = events.find((event) => event.type === 'load' || event.type === 'error');
      return last ? `${last.type}${last.message ? `: ${last.message}` : ''}` : false;
    }, undefined, { timeout: 120_000, polling: 10 });
    const ms = performance.now() - started;
    stop.done = true;
    await sampling;
    const residentPeak = Math.max(...pids.map((pid) => statusField(pid, 'VmHWM')));
    return { heapBefore, heapPeak: peak.used, residentGrowth: residentPeak - residentBefore, ms, outcome: String(await outcome.jsonValue()) };
  } finally {
    if (viewer !== kept) await viewer.close();
  }
}

const mib = (n: number) => `${(n / MiB).toFixed(1)} MiB`;

async function main() {
  const webDir = process.env.E2E_WEB_DIR;
  if (!webDir) throw new Error('E2E_WEB_DIR names a test build with the check pages');
  const site = await serveStatic(webDir);
  try {
    console.log(`opening documents of about ${mib(FILE_SIZE)} in the office viewer; each bomb is as large as its ordinary document and inflates about 160-fold`);
    console.log(`(median of ${RUNS} ${QUICK ? 'mounts in one page' : 'fresh browsers'}: JavaScript heap before and at its sampled peak, the renderer's peak resident growth, time to the viewer's load or error)`);
    console.log(`${''.padEnd(26)} ${'heap before'.padStart(12)} ${'heap peak'.padStart(12)} ${'heap growth'.padStart(12)} ${'resident'.padStart(12)} ${'time'.padStart(9)}  outcome`);
    for (const kind of ['odt', 'docx'] as const) {
      const ordinary = ordinaryDocument(kind, FILE_SIZE);
      const { stream, inflated } = zeroBomb(ordinary.length - 400);
      // The figures are only worth something if the bomb inflates to what it claims.
      if (inflateSync(stream).length !== inflated) throw new Error('the bomb stream does not inflate to its size');
      const cases: Array<[string, Uint8Array]> = [
        [`${kind}: ordinary document`, ordinary],
        [`${kind}: bomb, size listed`, zipWithRawEntry(kind, stream, inflated)],
        [`${kind}: bomb, size lies`, zipWithRawEntry(kind, stream, 1 * MiB)],
      ];
      const results = new Map<string, { growth: number; resident: number }>();
      for (const [label, bytes] of cases) {
        const samples: Sample[] = [];
        for (let i = 0; i < RUNS; i++) samples.push(await measure(site.url, `report.${kind}`, bytes));
        const growth = median(samples.map((s) => s.heapPeak - s.heapBefore));
        const resident = median(samples.map((s) => s.residentGrowth));
        results.set(label, { growth, resident });
        console.log(`${label.padEnd(26)} ${mib(median(samples.map((s) => s.heapBefore))).padStart(12)} ${mib(median(samples.map((s) => s.heapPeak))).padStart(12)}`
          + ` ${mib(growth).padStart(12)} ${mib(resident).padStart(12)} ${`${median(samples.map((s) => s.ms)).toFixed(0)} ms`.padStart(9)}  ${samples[0].outcome.slice(0, 70)}`);
      }
      const base = results.get(`${kind}: ordinary document`)!;
      for (const label of [`${kind}: bomb, size listed`, `${kind}: bomb, size lies`]) {
        const r = results.get(label)!;
        console.log(`${label} / ordinary: peak heap growth ${(r.growth / base.growth).toFixed(2)}×, peak resident growth ${(r.resident / Math.max(1, base.resident)).toFixed(2)}× (goal about 1)`);
      }
    }
  } finally {
    await kept?.close();
    await site.close();
  }
}

await main();

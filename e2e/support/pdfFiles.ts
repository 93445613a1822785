// Small PDFs written by hand at test time: pages of Latin text in a standard font, or of Chinese
// text in a font the file does not embed (so that pdf.js needs its character maps), and
// deliberately broken variants. qpdf (a test package) encrypts them.
import { execFile } from 'node:child_process';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

export interface PdfLine {
  text: string;
  x: number;
  y: number;
  size?: number;
  /** "cjk" writes the text in a non-embedded Chinese font by its UCS-2 codes. */
  font?: 'latin' | 'cjk';
}

export interface PdfPage {
  width?: number;
  height?: number;
  lines?: PdfLine[];
  /** A filled grey box, so that a page without text still shows ink. */
  box?: boolean;
}

const latin = (text: string) => `(${text.replace(/[\\()]/g, '\\$&')})`;
const ucs2 = (text: string) =>
  `<${[...text].map((c) => c.codePointAt(0)!.toString(16).padStart(4, '0').toUpperCase()).join('')}>`;

function contentOf(page: PdfPage): string {
  const ops: string[] = [];
  if (page.box) ops.push('0.6 g 72 72 200 120 re f 0 g');
  for (const line of page.lines ?? []) {
    const cjk = line.font === 'cjk';
    ops.push(`BT /${cjk ? 'F2' : 'F1'} ${line.size ?? 18} Tf ${line.x} ${line.y} Td ${cjk ? ucs2(line.text) : latin(line.text)} Tj ET`);
  }
  return ops.join('\n');
}

/** A PDF of the given pages; each object's offset is recorded in a correct cross-reference table. */
export function makePdf(pages: PdfPage[]): Buffer {
  const objects: string[] = [];
  const add = (body: string) => {
    objects.push(body);
  };
  add('<< /Type /Catalog /Pages 2 0 R >>');
  const kids = pages.map((_, i) => `${6 + i * 2} 0 R`).join(' ');
  add(`<< /Type /Pages /Kids [${kids}] /Count ${pages.length} >>`);
  add('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>');
  add('<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /UniGB-UCS2-H /DescendantFonts [5 0 R] >>');
  add(
    '<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light ' +
      '/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 4 >> /DW 1000 ' +
      '/FontDescriptor << /Type /FontDescriptor /FontName /STSong-Light /Flags 6 /FontBBox [-25 -254 1000 880] ' +
      '/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 880 /StemV 93 >> >>',
  );
  for (const page of pages) {
    const pageObject = objects.length + 1;
    add(
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${page.width ?? 595} ${page.height ?? 842}] ` +
        `/Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> /Contents ${pageObject + 1} 0 R >>`,
    );
    const content = contentOf(page);
    add(`<< /Length ${Buffer.byteLength(content, 'latin1')} >>\nstream\n${content}\nendstream`);
  }
  let out = '%PDF-1.7\n%\xE2\xE3\xCF\xD3\n';
  const offsets: number[] = [];
  objects.forEach((body, i) => {
    offsets.push(Buffer.byteLength(out, 'latin1'));
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = Buffer.byteLength(out, 'latin1');
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) out += `${String(offset).padStart(10, '0')} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, 'latin1');
}

/** `count` pages, each saying its number; `extra` adds lines to chosen pages (0-based). */
export function numberedPdf(count: number, extra: Record<number, PdfLine[]> = {}): Buffer {
  return makePdf(
    Array.from({ length: count }, (_, i) => ({
      lines: [{ text: `Page ${i + 1} of ${count}`, x: 72, y: 770, size: 24 }, ...(extra[i] ?? [])],
    })),
  );
}

/** The same file with every cross-reference offset off by some bytes, as a careless editor leaves it. */
export function withBrokenXref(pdf: Buffer): Buffer {
  const text = pdf.toString('latin1');
  const broken = text.replace(/^(\d{10}) 00000 n $/gm, (_, offset: string) => `${String(Number(offset) + 7).padStart(10, '0')} 00000 n `);
  return Buffer.from(broken.replace(/startxref\n\d+/, 'startxref\n12'), 'latin1');
}

const run = promisify(execFile);

/** qpdf works on files: a folder of its own for one conversion, removed after it. */
async function inScratchFolder<T>(prefix: string, work: (dir: string) => Promise<T>): Promise<T> {
  const dir = await mkdtemp(join(tmpdir(), prefix));
  try {
    return await work(dir);
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

/** The file encrypted with AES-256 by qpdf; it opens only with the user password. */
export async function encryptedPdf(pdf: Buffer, userPassword = 'open-sesame'): Promise<Buffer> {
  return inScratchFolder('pdf-enc-', async (dir) => {
    const plain = join(dir, 'plain.pdf');
    const locked = join(dir, 'locked.pdf');
    await writeFile(plain, pdf);
    await run('qpdf', ['--encrypt', userPassword, 'owner-secret', '256', '--', plain, locked]);
    return readFile(locked);
  });
}

/** The file with pages turned by qpdf: `turns` maps a 1-based page number to degrees (90, 180, 270). */
export async function rotatedPdf(pdf: Buffer, turns: Record<number, number>): Promise<Buffer> {
  return inScratchFolder('pdf-rot-', async (dir) => {
    const plain = join(dir, 'plain.pdf');
    const turned = join(dir, 'turned.pdf');
    await writeFile(plain, pdf);
    const args = Object.entries(turns).map(([page, degrees]) => `--rotate=+${degrees}:${page}`);
    await run('qpdf', [plain, turned, ...args]);
    return readFile(turned);
  });
}

/** A page of a mixed-turn file: its size upright, and the turn qpdf gives it. */
export interface MixedPage {
  size: { width: number; height: number };
  turn?: number;
}

const A4 = { width: 595, height: 842 };
const LANDSCAPE = { width: 842, height: 595 };
const LETTER = { width: 612, height: 792 };
const A6 = { width: 298, height: 420 };

/** Files whose pages differ in size and turn from the first, which both PDF views must draw page by page. */
export const mixedTurnCases: Array<{ name: string; pages: MixedPage[] }> = [
  { name: 'a turned first page before an upright one', pages: [{ size: A4, turn: 90 }, { size: A4 }] },
  { name: 'an upright first page before a turned one', pages: [{ size: A4 }, { size: A4, turn: 270 }, { size: A4 }] },
  {
    name: 'sizes that differ from the first page',
    pages: [{ size: LANDSCAPE }, { size: A4 }, { size: A6 }, { size: LETTER, turn: 180 }, { size: LANDSCAPE, turn: 90 }],
  },
  {
    name: 'a long document of turned and upright pages',
    pages: Array.from({ length: 10 }, (_, i) => ({ size: i % 3 === 2 ? LETTER : A4, turn: i % 2 === 0 ? 90 : undefined })),
  },
];

/** The file of such a case: each page boxed and labelled "Page <n>", turned as it says. */
export function mixedTurnPdf(pages: MixedPage[]): Promise<Buffer> {
  const spec: PdfPage[] = pages.map(({ size }, i) => ({ ...size, box: true, lines: [{ text: `Page ${i + 1}`, x: 40, y: size.height - 60, size: 24 }] }));
  const turns = Object.fromEntries(pages.flatMap(({ turn }, i) => (turn ? [[i + 1, turn]] : [])));
  return rotatedPdf(makePdf(spec), turns);
}

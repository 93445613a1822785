// Text of Word and PowerPoint files, read on the device from their zip packages: the document's
// XML with its tags replaced by the breaks they stand for. PDF and spreadsheets are not handled here.

interface ZipEntry {
  method: number;
  compressedSize: number;
  localOffset: number;
}

function u16(b: Uint8Array, at: number): number {
  return b[at]! | (b[at + 1]! << 8);
}

function u32(b: Uint8Array, at: number): number {
  return (u16(b, at) | (u16(b, at + 2) << 16)) >>> 0;
}

/** The package's entries by name, from its central directory. */
function zipEntries(bytes: Uint8Array): Map<string, ZipEntry> {
  let end = -1;
  for (let i = bytes.length - 22; i >= Math.max(0, bytes.length - 65_557); i--) {
    if (u32(bytes, i) === 0x06054b50) {
      end = i;
      break;
    }
  }
  if (end < 0) throw new Error('不是有效的 zip 文件');
  const count = u16(bytes, end + 10);
  let at = u32(bytes, end + 16);
  const entries = new Map<string, ZipEntry>();
  const decoder = new TextDecoder();
  for (let n = 0; n < count; n++) {
    if (u32(bytes, at) !== 0x02014b50) throw new Error('zip 目录损坏');
    const nameLength = u16(bytes, at + 28);
    const name = decoder.decode(bytes.subarray(at + 46, at + 46 + nameLength));
    entries.set(name, { method: u16(bytes, at + 10), compressedSize: u32(bytes, at + 20), localOffset: u32(bytes, at + 42) });
    at += 46 + nameLength + u16(bytes, at + 30) + u16(bytes, at + 32);
  }
  return entries;
}

async function readEntry(bytes: Uint8Array, entry: ZipEntry): Promise<string> {
  const at = entry.localOffset;
  if (u32(bytes, at) !== 0x04034b50) throw new Error('zip 条目损坏');
  const start = at + 30 + u16(bytes, at + 26) + u16(bytes, at + 28);
  const data = bytes.slice(start, start + entry.compressedSize);
  if (entry.method === 0) return new TextDecoder().decode(data);
  if (entry.method !== 8) throw new Error(`不支持的 zip 压缩方式 ${entry.method}`);
  const stream = new Response(data).body!.pipeThrough(new DecompressionStream('deflate-raw'));
  return new Response(stream).text();
}

export function decodeXmlEntities(text: string): string {
  return text
    .replace(/&lt;/g, '<')
    .replace(/&gt;/g, '>')
    .replace(/&quot;/g, '"')
    .replace(/&apos;/g, "'")
    .replace(/&#(\d+);/g, (_m, code: string) => String.fromCodePoint(Number(code)))
    .replace(/&amp;/g, '&');
}

export async function extractDocxXmlText(bytes: Uint8Array): Promise<string> {
  const entry = zipEntries(bytes).get('word/document.xml');
  if (!entry) throw new Error('docx 结构不完整，找不到 word/document.xml');
  const xml = await readEntry(bytes, entry);
  const text = xml
    .replace(/<w:tab\s*\/>/g, '\t')
    .replace(/<w:br(?:\s[^>]*)?\/>/g, '\n')
    .replace(/<\/w:tc>/g, '\t')
    .replace(/<\/w:tr>/g, '\n')
    .replace(/<\/w:p>/g, '\n')
    .replace(/<[^>]+>/g, '');
  return decodeXmlEntities(text).replace(/\n{3,}/g, '\n\n').trim();
}

export async function extractPptxText(bytes: Uint8Array): Promise<string> {
  const slides = [...zipEntries(bytes).entries()]
    .map(([name, entry]) => ({ n: /^ppt\/slides\/slide(\d+)\.xml$/.exec(name)?.[1], entry }))
    .filter((s): s is { n: string; entry: ZipEntry } => s.n !== undefined)
    .sort((a, b) => Number(a.n) - Number(b.n));
  const parts: string[] = [];
  for (const slide of slides) {
    const xml = await readEntry(bytes, slide.entry);
    const runs = [...xml.matchAll(/<a:t(?:\s[^>]*)?>([\s\S]*?)<\/a:t>/g)].map((m) => decodeXmlEntities(m[1]!));
    const text = runs.join(' ');
    if (text.trim()) parts.push(`## 第 ${slide.n} 页\n${text}`);
  }
  return parts.join('\n\n');
}

/** Text of a .docx or a .pptx/.pptm/.ppsx; null for any other extension. */
export async function extractDocumentText(bytes: Uint8Array, extension: string): Promise<string | null> {
  const copy = bytes.slice();
  if (extension === '.docx') return extractDocxXmlText(copy);
  if (extension === '.pptx' || extension === '.pptm' || extension === '.ppsx') return extractPptxText(copy);
  return null;
}

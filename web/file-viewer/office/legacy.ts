// Legacy binary office files cannot be laid out in the browser. What they show instead: a structural
// fingerprint and the readable text a scan of the raw bytes finds, filtered hard so that stream,
// style and font names and byte debris stay out.
import { createSection } from '../utils';

export { isLegacyBinaryOffice } from './formats';

export type FragmentOrigin = 'single-byte' | 'two-byte';

const MAX_FRAGMENT_LENGTH = 600;
const MAX_FRAGMENTS = 160;
const MAX_SHOWN = 80;
// A run this long cannot shrink to a fragment unless nearly all of it is white space; not worth a string.
const MAX_RUN_LENGTH = 64 * 1024;

const OLE_SIGNATURE = [0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1];

export function hasOleSignature(bytes: ArrayBuffer | Uint8Array): boolean {
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  return view.byteLength >= 8 && OLE_SIGNATURE.every((value, index) => view[index] === value);
}

const STREAM_NAMES = new Set(
  [
    'Root Entry', 'WordDocument', 'Workbook', 'Book', 'SummaryInformation', 'DocumentSummaryInformation',
    'CompObj', 'ObjectPool', 'Data', 'PowerPoint Document', 'Pictures',
  ].map((name) => name.toLowerCase()),
);

const NOISE_PATTERNS: RegExp[] = [
  /[$\uFFFD]/,
  /\.(?:dot|dotm|doc|docm|ppt|pptx|pps|ppsx|xls|xlsm|xlsx)\b/i,
  /^(?:默认段落字体|普通表格|正文|标题|副标题|目录|页眉|页脚|批注|超链接)(?:\s+\d+|\d+)?$/,
  /\b(?:Normal|Default|Calibri|Times New Roman|WPS Office|Microsoft Office|KSOProductBuildVer|KSOPProductBuildVer)\b/i,
  /^\d+\s*(?:Table|List|Heading|Title|Style)$/i,
  /[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/i,
  /^[A-Z_]{3,}$/,
  /^[A-Za-z]*(?:Information|Document|Storage|Stream|Table|Data|Pool|Obj|Props)$/i,
];

/** Stream names, default style and font names, GUIDs and similar debris of the file format. */
export function isNoiseFragment(text: string): boolean {
  return STREAM_NAMES.has(text.toLowerCase()) || NOISE_PATTERNS.some((pattern) => pattern.test(text));
}

const HEADING = /^(?:标题|第[一二三四五六七八九十0-9]+[章节条]|[一二三四五六七八九十0-9]+[、.．])[A-Za-z0-9\s-]*$/;

export function isReadableFragment(text: string, origin: FragmentOrigin): boolean {
  if (text.length > MAX_FRAGMENT_LENGTH || isNoiseFragment(text) || !/[A-Za-z0-9]/.test(text)) return false;

  let letters = 0;
  let digits = 0;
  let spaces = 0;
  let cjk = 0;
  let others = 0;
  let debris = 0;
  for (const char of text) {
    const code = char.codePointAt(0) ?? 0;
    if (/[A-Za-z]/.test(char)) letters += 1;
    else if (/[0-9]/.test(char)) digits += 1;
    else if (/\s/.test(char)) spaces += 1;
    else others += 1;
    if (code >= 0x3400 && code <= 0x9fff) {
      cjk += 1;
      const low = code & 0xff;
      const high = code >> 8;
      if (low >= 32 && low <= 126 && high >= 32 && high <= 126) debris += 1;
    }
  }
  const length = text.length;
  if (length < 4) return false;
  if ((letters + digits) / length < 0.55) return false;
  if (others / length > 0.24) return false;
  if (/([A-Za-z0-9])\1{4,}/.test(text)) return false;

  if (cjk >= 2) {
    if (debris / cjk > 0.65) return false;
    if (HEADING.test(text)) return true;
    if (others > 0 && length < 12) return false;
    if (cjk >= 8 || (cjk >= 4 && spaces > 0)) return true;
  }
  if (letters >= 4) {
    if (others > 0 && spaces === 0) return false;
    if (origin === 'single-byte' && /^[A-Z]{2,8}$/.test(text)) return false;
    if ((spaces > 0 && letters >= 3) || (spaces === 0 && length >= 6)) return true;
  }
  return spaces > 0 && letters >= 3;
}

function normalizeFragment(text: string): string {
  // eslint-disable-next-line no-control-regex -- control characters are what this removes
  return text.replace(/[\u0000-\u001f]+/g, ' ').replace(/\s+/g, ' ').trim();
}

const latin1 = new TextDecoder('latin1');

function singleByteRuns(bytes: Uint8Array, take: (text: string) => boolean): void {
  let start = -1;
  const close = (end: number) => {
    if (start >= 0 && end - start >= 4 && end - start <= MAX_RUN_LENGTH) take(latin1.decode(bytes.subarray(start, end)));
    start = -1;
  };
  for (let index = 0; index < bytes.length; index += 1) {
    const value = bytes[index];
    if ((value >= 32 && value <= 126) || value === 9) {
      if (start < 0) start = index;
    } else {
      close(index);
    }
  }
  close(bytes.length);
}

const isAsciiAlnum = (value: number): boolean =>
  (value >= 48 && value <= 57) || (value >= 65 && value <= 90) || (value >= 97 && value <= 122);

function twoByteRuns(bytes: Uint8Array, take: (text: string) => boolean): void {
  let units: number[] = [];
  const close = () => {
    if (units.length >= 3 && units.length <= MAX_RUN_LENGTH) {
      let text = '';
      for (let index = 0; index < units.length; index += 4096) {
        text += String.fromCharCode(...units.slice(index, index + 4096));
      }
      take(text);
    }
    units = [];
  };
  for (let index = 0; index + 1 < bytes.length; index += 2) {
    const low = bytes[index];
    const high = bytes[index + 1];
    // A zero followed by an ASCII letter or digit is single-byte text seen at an odd offset.
    if (low === 0 && isAsciiAlnum(high)) {
      close();
      continue;
    }
    const unit = low + 256 * high;
    if ((unit >= 32 && unit <= 55295) || unit === 9) {
      if (units.length <= MAX_RUN_LENGTH) units.push(unit);
    } else {
      close();
    }
  }
  close();
}

export function extractBinaryTextFragments(bytes: ArrayBuffer | Uint8Array): string[] {
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  const kept: string[] = [];
  const seen = new Set<string>();
  const collect = (origin: FragmentOrigin) => (raw: string) => {
    if (kept.length >= MAX_FRAGMENTS) return false;
    const text = normalizeFragment(raw);
    if (!isReadableFragment(text, origin)) return true;
    const folded = text.toLowerCase();
    if (!seen.has(folded)) {
      seen.add(folded);
      kept.push(text);
    }
    return true;
  };
  singleByteRuns(view, collect('single-byte'));
  if (kept.length < MAX_FRAGMENTS) twoByteRuns(view, collect('two-byte'));
  return kept;
}

function formatTypeOf(key: string): string {
  if (key === 'doc' || key === 'dot' || key === 'wps') return 'Word 二进制文件格式';
  if (key === 'xls' || key === 'xlt' || key === 'xlsb' || key === 'et') return 'Excel 二进制文件格式';
  if (key === 'key') return 'Keynote 或旧版演示文稿包';
  if (key === 'dps') return 'WPS 演示旧版格式';
  return 'PowerPoint 二进制文件格式';
}

export function renderLegacyOfficeFragments(
  panel: HTMLElement,
  key: string,
  bytes: ArrayBuffer | Uint8Array,
  status?: string,
): void {
  const fragments = extractBinaryTextFragments(bytes);
  panel.replaceChildren();

  const section = createSection('Office 转换提示');
  section.classList.add('qvw-office-conversion');
  const intro = document.createElement('p');
  const strong = document.createElement('strong');
  strong.textContent = `.${key}`;
  intro.append(
    strong,
    ' 属于旧版 Microsoft Office 二进制格式，浏览器内无法高保真解析；当前仅展示可信文本片段和结构指纹，完整排版建议接入 LibreOffice/OnlyOffice 服务端转换为 PDF/HTML。',
  );
  section.append(intro);

  const meta = document.createElement('dl');
  meta.className = 'qvw-office-binary-meta';
  const row = (label: string, value: string) => {
    const term = document.createElement('dt');
    term.textContent = label;
    const detail = document.createElement('dd');
    detail.textContent = value;
    meta.append(term, detail);
  };
  row('格式类型', formatTypeOf(key));
  row('文件结构', hasOleSignature(bytes) ? '检测到 OLE Compound File 签名' : '未检测到标准 OLE 签名，按原始二进制尝试提取');
  row('文本片段', `${fragments.length} 段`);
  if (status) row('解析状态', status);
  section.append(meta);

  if (fragments.length > 0) {
    const article = document.createElement('article');
    article.className = 'qvw-document qvw-office-binary-fragments';
    const heading = document.createElement('h4');
    heading.textContent = '可读文本片段';
    article.append(heading);
    for (const fragment of fragments.slice(0, MAX_SHOWN)) {
      const paragraph = document.createElement('p');
      paragraph.textContent = fragment;
      article.append(paragraph);
    }
    section.append(article);
  } else {
    const empty = document.createElement('p');
    empty.className = 'qvw-office-binary-empty';
    empty.textContent =
      '未提取到稳定可读文本。该文件可能经过压缩、加密，或文本编码无法在浏览器端可靠识别；请使用服务端 LibreOffice/OnlyOffice 转换后预览。';
    section.append(empty);
  }
  panel.append(section);
}

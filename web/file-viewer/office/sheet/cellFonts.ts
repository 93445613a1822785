// The fonts of workbook cells, read from the package itself: the sheet reader keeps a cell's fill
// but drops its font. This runs in the sheet worker, where there is no DOMParser, so the few
// elements it needs are found by pattern. Styles are read once per workbook and the cells' style
// references once per sheet; a cell's font is then a lookup by row and column.
import { relationshipsPathOf, resolvePartTarget } from '../parts';
import { openZip, type ZipPackage } from '../zip';
import { parseBiffFormats } from './biffFormats';

/** What a cell's font changes from the workbook's default font; only set properties differ. */
export interface CellFont {
  bold?: boolean;
  italic?: boolean;
  /** Points. */
  sz?: number;
  color?: { rgb: string };
}

/** Alignment as the table draws it: "center" in the file's vertical sense is "middle" here. */
export interface CellAlignment {
  horizontal?: 'left' | 'center' | 'right' | 'justify';
  vertical?: 'top' | 'middle' | 'bottom';
  wrapText?: boolean;
}

/**
 * What a cell's format shows that the sheet reader leaves out: its font (where it differs from the
 * default one), its fill (theme and palette colours resolved) and its alignment.
 */
export interface CellFormat {
  font?: CellFont;
  fill?: { rgb: string };
  alignment?: CellAlignment;
}

/** The format of the cell at 0-based row and column, where it has one worth showing. */
export type FontLookup = (r: number, c: number) => CellFormat | undefined;

export interface WorkbookFonts {
  /** Sheets in workbook order; a sheet without formats of its own gives a lookup that finds none. */
  sheet(index: number): Promise<FontLookup>;
  /** The default font's size in points, which cells without a size of their own are drawn at. */
  defaultSize?: number;
}

const NO_FONTS: FontLookup = () => undefined;

interface Tag {
  closing: boolean;
  selfClosing: boolean;
  /** Local name, without its prefix. */
  name: string;
  attributes: string;
  index: number;
}

// An element's start or end tag; quoted values may hold ">".
const TAG = /<(\/?)(?:[\w.-]+:)?([\w.-]+)((?:\s+[^\s=/>]+\s*=\s*(?:"[^"]*"|'[^']*'))*)\s*(\/?)>/g;
const ATTRIBUTE = /([^\s=/>]+)\s*=\s*(?:"([^"]*)"|'([^']*)')/g;

function* tagsOf(xml: string): Generator<Tag> {
  const pattern = new RegExp(TAG.source, 'g');
  for (let match = pattern.exec(xml); match; match = pattern.exec(xml)) {
    yield { closing: match[1] === '/', name: match[2], attributes: match[3], selfClosing: match[4] === '/', index: match.index };
  }
}

const ENTITIES: Record<string, string> = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };

function unescapeXml(value: string): string {
  return value.replace(/&(#x[0-9a-f]+|#\d+|amp|lt|gt|quot|apos);/gi, (whole, entity: string) => {
    if (entity[0] !== '#') return ENTITIES[entity.toLowerCase()] ?? whole;
    const code = entity[1] === 'x' || entity[1] === 'X' ? parseInt(entity.slice(2), 16) : parseInt(entity.slice(1), 10);
    return Number.isFinite(code) && code >= 0 && code <= 0x10ffff ? String.fromCodePoint(code) : whole;
  });
}

/** Attributes by local name (a prefix is dropped; the first of a name wins). */
function attributesOf(text: string): Map<string, string> {
  const found = new Map<string, string>();
  const pattern = new RegExp(ATTRIBUTE.source, 'g');
  for (let match = pattern.exec(text); match; match = pattern.exec(text)) {
    const name = match[1].replace(/^.*:/, '');
    if (!found.has(name)) found.set(name, unescapeXml(match[2] ?? match[3] ?? ''));
  }
  return found;
}

/** The text of the first element of that local name, start tag to end tag; null without one. */
function sectionOf(xml: string, name: string): string | null {
  const start = new RegExp(`<(?:[\\w.-]+:)?${name}[\\s>/]`).exec(xml);
  if (!start) return null;
  const end = new RegExp(`</(?:[\\w.-]+:)?${name}\\s*>`, 'g');
  end.lastIndex = start.index;
  const close = end.exec(xml);
  return xml.slice(start.index, close ? close.index : xml.length);
}

// ---- Colours

const HEX6 = /^[0-9a-f]{6}$/i;

/** Six hexadecimal digits in lower case from RGB or ARGB; null for anything else. */
function hex6(value: string | undefined): string | null {
  if (!value) return null;
  const rgb = value.length === 8 ? value.slice(2) : value;
  return HEX6.test(rgb) ? rgb.toLowerCase() : null;
}

// The spreadsheet format's default palette, entries 0-63; 64 and 65 are the system's text and
// background colours, which a cell shows as the viewer's own.
const DEFAULT_PALETTE = (
  '000000 ffffff ff0000 00ff00 0000ff ffff00 ff00ff 00ffff 000000 ffffff ff0000 00ff00 0000ff ffff00 ff00ff 00ffff ' +
  '800000 008000 000080 808000 800080 008080 c0c0c0 808080 9999ff 993366 ffffcc ccffff 660066 ff8080 0066cc ccccff ' +
  '000080 ff00ff ffff00 00ffff 800080 800000 008080 0000ff 00ccff ccffff ccffcc ffff99 99ccff ff99cc cc99ff ffcc99 ' +
  '3366ff 33cccc 99cc00 ffcc00 ff9900 ff6600 666699 969696 003366 339966 003300 333300 993300 993366 333399 333333'
).split(' ');

// Theme colour indices 0-3 name the light and dark pairs the other way round from the theme part.
const THEME_SLOTS = ['lt1', 'dk1', 'lt2', 'dk2', 'accent1', 'accent2', 'accent3', 'accent4', 'accent5', 'accent6', 'hlink', 'folHlink'];

/** The theme's colours in the order cells refer to them. */
export function parseThemeColours(xml: string): string[] {
  const scheme = sectionOf(xml, 'clrScheme');
  if (!scheme) return [];
  const bySlot = new Map<string, string>();
  let slot: string | null = null;
  for (const tag of tagsOf(scheme)) {
    if (THEME_SLOTS.includes(tag.name)) slot = tag.closing ? null : tag.name;
    else if (slot && !tag.closing && (tag.name === 'srgbClr' || tag.name === 'sysClr')) {
      const attributes = attributesOf(tag.attributes);
      const rgb = hex6(tag.name === 'srgbClr' ? attributes.get('val') : attributes.get('lastClr'));
      if (rgb && !bySlot.has(slot)) bySlot.set(slot, rgb);
    }
  }
  return THEME_SLOTS.map((name) => bySlot.get(name) ?? '');
}

/** Lightens (tint above 0) or darkens (below 0) a colour in HLS, as the spreadsheet format does. */
export function tintColour(rgb: string, tint: number): string {
  if (!tint) return rgb;
  const [r, g, b] = [0, 2, 4].map((i) => parseInt(rgb.slice(i, i + 2), 16) / 255);
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  let h = 0;
  let s = 0;
  let l = (max + min) / 2;
  const d = max - min;
  if (d > 0) {
    s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
    h = max === r ? (g - b) / d + (g < b ? 6 : 0) : max === g ? (b - r) / d + 2 : (r - g) / d + 4;
    h /= 6;
  }
  l = tint < 0 ? l * (1 + tint) : l * (1 - tint) + tint;
  l = Math.min(1, Math.max(0, l));
  const channel = (t: number, p: number, q: number) => {
    let x = t;
    if (x < 0) x += 1;
    if (x > 1) x -= 1;
    if (x < 1 / 6) return p + (q - p) * 6 * x;
    if (x < 1 / 2) return q;
    if (x < 2 / 3) return p + (q - p) * (2 / 3 - x) * 6;
    return p;
  };
  let out: number[];
  if (s === 0) out = [l, l, l];
  else {
    const q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    const p = 2 * l - q;
    out = [channel(h + 1 / 3, p, q), channel(h, p, q), channel(h - 1 / 3, p, q)];
  }
  return out.map((v) => Math.round(v * 255).toString(16).padStart(2, '0')).join('');
}

// ---- Office Open XML workbooks

interface FontRecord {
  bold: boolean;
  italic: boolean;
  sz?: number;
  color?: string;
}

const truthy = (value: string | undefined) => value === undefined || !/^(0|false|off)$/i.test(value);

function colourOf(attributes: Map<string, string>, palette: readonly string[], theme: readonly string[]): string | undefined {
  if (attributes.get('auto') !== undefined && truthy(attributes.get('auto'))) return undefined;
  const rgb = hex6(attributes.get('rgb'));
  if (rgb) return rgb;
  const indexed = attributes.get('indexed');
  if (indexed !== undefined) return palette[Number(indexed)] || undefined;
  const themed = attributes.get('theme');
  if (themed !== undefined) {
    const base = theme[Number(themed)];
    const tint = Number(attributes.get('tint') ?? 0);
    return base ? tintColour(base, Number.isFinite(tint) ? Math.max(-1, Math.min(1, tint)) : 0) : undefined;
  }
  return undefined;
}

/** What `font` changes from `base`; undefined when nothing. */
function difference(font: FontRecord, base: FontRecord): CellFont | undefined {
  const out: CellFont = {};
  if (font.bold && !base.bold) out.bold = true;
  if (font.italic && !base.italic) out.italic = true;
  if (font.sz !== undefined && font.sz !== base.sz) out.sz = font.sz;
  if (font.color !== undefined && font.color !== base.color) out.color = { rgb: font.color };
  return Object.keys(out).length > 0 ? out : undefined;
}

const HORIZONTAL: Record<string, CellAlignment['horizontal']> = {
  left: 'left',
  center: 'center',
  centerContinuous: 'center',
  right: 'right',
  justify: 'justify',
  distributed: 'justify',
};
// Office files write "center" for the middle; "middle" is the table's word, taken too.
const VERTICAL: Record<string, CellAlignment['vertical']> = { top: 'top', center: 'middle', middle: 'middle', bottom: 'bottom' };

function alignmentOf(horizontal: string | undefined, vertical: string | undefined, wrap: boolean): CellAlignment | undefined {
  const out: CellAlignment = {};
  const h = horizontal ? HORIZONTAL[horizontal] : undefined;
  const v = vertical ? VERTICAL[vertical] : undefined;
  if (h) out.horizontal = h;
  if (v) out.vertical = v;
  if (wrap) out.wrapText = true;
  return Object.keys(out).length > 0 ? out : undefined;
}

function formatOf(font: CellFont | undefined, fill: string | undefined, alignment: CellAlignment | undefined): CellFormat | undefined {
  if (!font && !fill && !alignment) return undefined;
  const format: CellFormat = {};
  if (font) format.font = font;
  if (fill) format.fill = { rgb: fill };
  if (alignment) format.alignment = alignment;
  return format;
}

/**
 * Each cell format (by its index, a cell's `s`) as the table shows it: the font it changes from the
 * workbook's default font (the font of the first format), its fill and its alignment. Colours of
 * fonts and fills alike by value, by palette index (the file's own palette where it has one) and by
 * theme with its tint; automatic colours are none. `defaultSize` is the default font's size.
 */
export function parseXlsxFormats(
  stylesXml: string,
  themeColours: readonly string[] = [],
): { formats: Array<CellFormat | undefined>; defaultSize?: number } {
  let palette: readonly string[] = DEFAULT_PALETTE;
  const own = sectionOf(stylesXml, 'indexedColors');
  if (own) {
    const colours = [...tagsOf(own)].filter((tag) => tag.name === 'rgbColor' && !tag.closing);
    if (colours.length > 0) palette = colours.map((tag) => hex6(attributesOf(tag.attributes).get('rgb')) ?? '');
  }
  const fonts: FontRecord[] = [];
  const fontsXml = sectionOf(stylesXml, 'fonts') ?? '';
  let current: FontRecord | null = null;
  for (const tag of tagsOf(fontsXml)) {
    if (tag.name === 'font') {
      if (!tag.closing) current = { bold: false, italic: false };
      if ((tag.closing || tag.selfClosing) && current) {
        fonts.push(current);
        current = null;
      }
      continue;
    }
    if (!current || tag.closing) continue;
    const attributes = attributesOf(tag.attributes);
    if (tag.name === 'b') current.bold = truthy(attributes.get('val'));
    else if (tag.name === 'i') current.italic = truthy(attributes.get('val'));
    else if (tag.name === 'sz') {
      const size = Number(attributes.get('val'));
      if (Number.isFinite(size) && size > 0) current.sz = size;
    } else if (tag.name === 'color') current.color = colourOf(attributes, palette, themeColours);
  }
  // A pattern fill shows its foreground colour; "none" and gradients show nothing here.
  const fills: Array<string | undefined> = [];
  let fill: { pattern?: string; colour?: string } | null = null;
  for (const tag of tagsOf(sectionOf(stylesXml, 'fills') ?? '')) {
    if (tag.name === 'fill') {
      if (!tag.closing) fill = {};
      if ((tag.closing || tag.selfClosing) && fill) {
        fills.push(fill.pattern && fill.pattern !== 'none' ? fill.colour : undefined);
        fill = null;
      }
    } else if (fill && !tag.closing && tag.name === 'patternFill') fill.pattern = attributesOf(tag.attributes).get('patternType');
    else if (fill && !tag.closing && tag.name === 'fgColor') fill.colour = colourOf(attributesOf(tag.attributes), palette, themeColours);
  }
  const records: Array<{ fontId: number; fillId: number; alignment?: CellAlignment }> = [];
  let open: { fontId: number; fillId: number; alignment?: CellAlignment } | null = null;
  for (const tag of tagsOf(sectionOf(stylesXml, 'cellXfs') ?? '')) {
    if (tag.name === 'xf') {
      if (tag.closing) {
        open = null;
        continue;
      }
      const attributes = attributesOf(tag.attributes);
      const record = { fontId: Number(attributes.get('fontId') ?? 0), fillId: Number(attributes.get('fillId') ?? 0) };
      records.push(record);
      open = tag.selfClosing ? null : record;
    } else if (open && tag.name === 'alignment' && !tag.closing) {
      const attributes = attributesOf(tag.attributes);
      open.alignment = alignmentOf(attributes.get('horizontal'), attributes.get('vertical'), truthy(attributes.get('wrapText') ?? '0'));
    }
  }
  const base = fonts[records[0]?.fontId ?? 0] ?? fonts[0] ?? { bold: false, italic: false };
  const byFont = fonts.map((font) => difference(font, base));
  return {
    formats: records.map((record) => formatOf(byFont[record.fontId], fills[record.fillId], record.alignment)),
    defaultSize: base.sz,
  };
}

/** Row by row, the fonts of the cells whose format changes the font. */
type RowFonts = Array<Array<CellFormat | undefined> | undefined>;

function lookupOf(rows: RowFonts): FontLookup {
  return (r, c) => rows[r]?.[c];
}

const LT = 0x3c;
const GT = 0x3e;
const SLASH = 0x2f;
const COLON = 0x3a;
const EQUALS = 0x3d;
const QUOTE = 0x22;
const APOSTROPHE = 0x27;

const isSpace = (byte: number) => byte === 0x20 || byte === 0x09 || byte === 0x0a || byte === 0x0d;

/**
 * The fonts of a sheet part's cells by their format index (`s`); rows from `rowLimit` on are not
 * read (a view of the first rows reads only those). The part is read as bytes, start tag by start
 * tag, without decoding it: a sheet of a million cells is tens of megabytes.
 */
export function scanXlsxSheetFonts(
  sheetXml: Uint8Array | string,
  formatFonts: ReadonlyArray<CellFormat | undefined>,
  rowLimit = Infinity,
): FontLookup {
  if (!formatFonts.some(Boolean)) return NO_FONTS;
  const bytes = typeof sheetXml === 'string' ? new TextEncoder().encode(sheetXml) : sheetXml;
  const rows: RowFonts = [];
  const length = bytes.length;
  let row = -1;
  let column = -1;
  for (let at = bytes.indexOf(LT); at >= 0 && at < length; at = bytes.indexOf(LT, at + 1)) {
    // The element's local name: "c" or "row", with any prefix.
    let i = at + 1;
    let name = i;
    while (i < length && !isSpace(bytes[i]) && bytes[i] !== GT && bytes[i] !== SLASH) {
      if (bytes[i] === COLON) name = i + 1;
      i += 1;
    }
    const cell = i - name === 1 && bytes[name] === 0x63;
    const isRow = i - name === 3 && bytes[name] === 0x72 && bytes[name + 1] === 0x6f && bytes[name + 2] === 0x77;
    if (!cell && !isRow) continue;
    // Its r and s attributes; any other is passed over.
    let reference = -1;
    let referenceEnd = -1;
    let format = -1;
    while (i < length && bytes[i] !== GT) {
      if (isSpace(bytes[i]) || bytes[i] === SLASH) {
        i += 1;
        continue;
      }
      const attribute = i;
      while (i < length && bytes[i] !== EQUALS && !isSpace(bytes[i]) && bytes[i] !== GT) i += 1;
      const attributeEnd = i;
      while (i < length && (isSpace(bytes[i]) || bytes[i] === EQUALS)) i += 1;
      const quote = bytes[i];
      if (quote !== QUOTE && quote !== APOSTROPHE) continue;
      const value = i + 1;
      i = bytes.indexOf(quote, value);
      if (i < 0) i = length;
      if (attributeEnd - attribute === 1 && bytes[attribute] === 0x72) {
        reference = value;
        referenceEnd = i;
      } else if (cell && attributeEnd - attribute === 1 && bytes[attribute] === 0x73) {
        format = 0;
        for (let k = value; k < i; k += 1) format = format * 10 + (bytes[k] - 0x30);
        if (i === value) format = -1;
      }
      i += 1;
    }
    if (isRow) {
      let number = 0;
      for (let k = reference; k >= 0 && k < referenceEnd; k += 1) number = number * 10 + (bytes[k] - 0x30);
      row = number > 0 ? number - 1 : row + 1;
      column = -1;
      if (row >= rowLimit) break;
      continue;
    }
    // A cell's reference is its column's letters and its row's number; without one it follows the last.
    let letters = 0;
    let k = reference;
    for (; k >= 0 && k < referenceEnd && bytes[k] >= 0x41 && bytes[k] <= 0x5a; k += 1) letters = letters * 26 + (bytes[k] - 0x40);
    column = letters > 0 ? letters - 1 : column + 1;
    const font = format >= 0 ? formatFonts[format] : undefined;
    if (!font || row < 0) continue;
    (rows[row] ??= [])[column] = font;
  }
  return lookupOf(rows);
}

interface Relationship {
  id: string;
  type: string;
  target: string;
}

function relationshipsOf(xml: string): Relationship[] {
  return [...tagsOf(xml)]
    .filter((tag) => tag.name === 'Relationship' && !tag.closing)
    .map((tag) => {
      const attributes = attributesOf(tag.attributes);
      return { id: attributes.get('Id') ?? '', type: attributes.get('Type') ?? '', target: attributes.get('Target') ?? '' };
    });
}

/** The inflated parts of a package by name. */
interface PackageParts {
  has(name: string): boolean;
  bytes(name: string): Promise<Uint8Array>;
}

const utf8 = new TextDecoder('utf-8');

async function textOf(parts: PackageParts, name: string | null): Promise<string | null> {
  if (!name || !parts.has(name)) return null;
  return utf8.decode(await parts.bytes(name));
}

function zipParts(archive: ZipPackage): PackageParts {
  return { has: (name) => Boolean(archive.find(name)), bytes: (name) => archive.bytes(name) };
}

/** The files SheetJS keeps of the package it read (with `bookFiles`), already inflated. */
function sheetJsParts(files: Record<string, { content?: unknown } | undefined>): PackageParts {
  const contentOf = (name: string) => {
    const content = files[name]?.content;
    return content instanceof Uint8Array ? content : null;
  };
  return {
    has: (name) => contentOf(name) !== null,
    bytes: async (name) => contentOf(name) ?? new Uint8Array(0),
  };
}

// The name under which a binary workbook's Workbook stream is handed on with the package files.
const BIFF_STREAM = '\u0000Workbook';

/** The Workbook stream of the compound file SheetJS read a binary workbook from, as bytes. */
function workbookStreamOf(cfb: unknown): Uint8Array | null {
  const entries = (cfb as { FileIndex?: unknown } | null)?.FileIndex;
  if (!Array.isArray(entries)) return null;
  const entry = entries.find((each: { name?: unknown }) => each?.name === 'Workbook') as { content?: unknown } | undefined;
  const content = entry?.content;
  // A Buffer or a typed array of another realm is a view all the same.
  if (ArrayBuffer.isView(content)) return new Uint8Array(content.buffer, content.byteOffset, content.byteLength);
  return Array.isArray(content) ? Uint8Array.from(content as number[]) : null;
}

/**
 * Takes the package files a read with `bookFiles` left on the workbook off it, so that they are
 * freed once the formats are read; of a binary workbook, its Workbook stream.
 */
export function takePackageFiles(workbook: object): Record<string, { content?: unknown } | undefined> | null {
  const book = workbook as { files?: unknown; keys?: unknown; cfb?: unknown };
  const files = book.files;
  const stream = workbookStreamOf(book.cfb);
  delete book.files;
  delete book.keys;
  delete book.cfb;
  if (files && typeof files === 'object') return files as Record<string, { content?: unknown } | undefined>;
  return stream ? { [BIFF_STREAM]: { content: stream } } : null;
}

async function xlsxFonts(archive: PackageParts, rowLimit: number): Promise<WorkbookFonts | null> {
  const workbookPart = 'xl/workbook.xml';
  const workbook = await textOf(archive, workbookPart);
  if (!workbook) return null;
  const relationships = relationshipsOf((await textOf(archive, relationshipsPathOf(workbookPart))) ?? '');
  const partOf = (relationship: Relationship | undefined) => (relationship ? resolvePartTarget(workbookPart, relationship.target) : null);
  const ofType = (ending: string) => relationships.find((relationship) => relationship.type.endsWith(ending));
  const styles = await textOf(archive, partOf(ofType('/styles')) ?? 'xl/styles.xml');
  if (!styles) return null;
  const theme = await textOf(archive, partOf(ofType('/theme')) ?? 'xl/theme/theme1.xml');
  const { formats: formatFonts, defaultSize } = parseXlsxFormats(styles, theme ? parseThemeColours(theme) : []);
  const sheetParts = [...tagsOf(sectionOf(workbook, 'sheets') ?? '')]
    .filter((tag) => tag.name === 'sheet' && !tag.closing)
    .map((tag) => {
      const id = attributesOf(tag.attributes).get('id');
      return partOf(relationships.find((relationship) => relationship.id === id));
    });
  // Every sheet at once, so that the package's inflated parts need not be kept for later.
  const sheets: FontLookup[] = [];
  for (const part of sheetParts) {
    sheets.push(part && archive.has(part) ? scanXlsxSheetFonts(await archive.bytes(part), formatFonts, rowLimit) : NO_FONTS);
  }
  return { sheet: async (index) => sheets[index] ?? NO_FONTS, defaultSize };
}

// ---- OpenDocument spreadsheets

interface OdfTextProperties {
  bold?: boolean;
  italic?: boolean;
  sz?: number;
  /** Null for the automatic (window) colour. */
  color?: string | null;
}

/** What a cell style says of the cell box: alignment and background. */
interface OdfCellProperties {
  horizontal?: string;
  vertical?: string;
  wrap?: boolean;
  /** Null for a transparent background. */
  background?: string | null;
}

interface OdfStyle {
  parent?: string;
  text: OdfTextProperties;
  cell: OdfCellProperties;
}

// Paragraph alignment in OpenDocument; "start" and "end" are left and right in the scripts shown.
const ODF_HORIZONTAL: Record<string, string> = { start: 'left', left: 'left', center: 'center', end: 'right', right: 'right', justify: 'justify' };

function odfCellProperties(name: string, attributes: Map<string, string>): OdfCellProperties {
  const out: OdfCellProperties = {};
  if (name === 'paragraph-properties') {
    const align = attributes.get('text-align');
    if (align && ODF_HORIZONTAL[align]) out.horizontal = ODF_HORIZONTAL[align];
    return out;
  }
  const vertical = attributes.get('vertical-align');
  if (vertical && vertical !== 'automatic') out.vertical = vertical;
  const wrap = attributes.get('wrap-option');
  if (wrap !== undefined) out.wrap = wrap === 'wrap';
  const background = attributes.get('background-color');
  if (background === 'transparent') out.background = null;
  else {
    const colour = /^#([0-9a-f]{6})$/i.exec(background ?? '');
    if (colour) out.background = colour[1].toLowerCase();
  }
  return out;
}

const LENGTH_IN_POINTS: Record<string, number> = { pt: 1, pc: 12, in: 72, cm: 72 / 2.54, mm: 72 / 25.4, px: 0.75 };

function odfTextProperties(attributes: Map<string, string>): OdfTextProperties {
  const out: OdfTextProperties = {};
  const weight = attributes.get('font-weight');
  if (weight !== undefined) out.bold = weight === 'bold' || Number(weight) >= 600;
  const style = attributes.get('font-style');
  if (style !== undefined) out.italic = style === 'italic' || style === 'oblique';
  const size = /^([\d.]+)(pt|pc|in|cm|mm|px)$/.exec(attributes.get('font-size') ?? '');
  if (size && Number(size[1]) > 0) out.sz = Math.round(Number(size[1]) * LENGTH_IN_POINTS[size[2]] * 100) / 100;
  if (attributes.get('use-window-font-color') === 'true') out.color = null;
  else {
    const colour = /^#([0-9a-f]{6})$/i.exec(attributes.get('color') ?? '');
    if (colour) out.color = colour[1].toLowerCase();
  }
  return out;
}

/** Cell styles by name, and the document's default text properties for cells. */
function readOdfCellStyles(xml: string, styles: Map<string, OdfStyle>, defaults: OdfTextProperties, cellDefaults: OdfCellProperties = {}): void {
  let current: OdfStyle | null = null;
  let isDefault = false;
  for (const tag of tagsOf(xml)) {
    if (tag.name === 'style' || tag.name === 'default-style') {
      if (tag.closing) {
        current = null;
        continue;
      }
      const attributes = attributesOf(tag.attributes);
      if (attributes.get('family') !== 'table-cell') continue;
      isDefault = tag.name === 'default-style';
      const style: OdfStyle = { parent: attributes.get('parent-style-name'), text: {}, cell: {} };
      if (!isDefault) styles.set(attributes.get('name') ?? '', style);
      current = tag.selfClosing ? null : style;
    } else if (current && tag.name === 'text-properties' && !tag.closing) {
      Object.assign(current.text, odfTextProperties(attributesOf(tag.attributes)));
      if (isDefault) Object.assign(defaults, current.text);
    } else if (current && (tag.name === 'table-cell-properties' || tag.name === 'paragraph-properties') && !tag.closing) {
      Object.assign(current.cell, odfCellProperties(tag.name, attributesOf(tag.attributes)));
      if (isDefault) Object.assign(cellDefaults, current.cell);
    }
  }
}

/** A style's text properties with its parents', the document default under them. */
function resolveOdfStyle(name: string | undefined, styles: Map<string, OdfStyle>, defaults: OdfTextProperties): OdfTextProperties {
  const chain: OdfTextProperties[] = [];
  const seen = new Set<string>();
  for (let at = name; at !== undefined && !seen.has(at); ) {
    seen.add(at);
    const style = styles.get(at);
    if (!style) break;
    chain.push(style.text);
    at = style.parent;
  }
  return Object.assign({}, defaults, ...chain.reverse()) as OdfTextProperties;
}

/** A style's cell properties with its parents', the document default under them. */
function resolveOdfCell(name: string | undefined, styles: Map<string, OdfStyle>, defaults: OdfCellProperties): OdfCellProperties {
  const chain: OdfCellProperties[] = [];
  const seen = new Set<string>();
  for (let at = name; at !== undefined && !seen.has(at); ) {
    seen.add(at);
    const style = styles.get(at);
    if (!style) break;
    chain.push(style.cell);
    at = style.parent;
  }
  return Object.assign({}, defaults, ...chain.reverse()) as OdfCellProperties;
}

function odfFontRecord(properties: OdfTextProperties): FontRecord {
  return { bold: Boolean(properties.bold), italic: Boolean(properties.italic), sz: properties.sz, color: properties.color ?? undefined };
}

interface CellRun {
  from: number;
  to: number;
  font: CellFormat;
}

interface RowRun {
  from: number;
  to: number;
  cells: CellRun[];
}

function runLookup(runs: readonly RowRun[]): FontLookup {
  if (runs.length === 0) return NO_FONTS;
  return (r, c) => {
    let low = 0;
    let high = runs.length - 1;
    while (low <= high) {
      const middle = (low + high) >> 1;
      const run = runs[middle];
      if (r < run.from) high = middle - 1;
      else if (r > run.to) low = middle + 1;
      else return run.cells.find((cell) => c >= cell.from && c <= cell.to)?.font;
    }
    return undefined;
  };
}

const repeatOf = (value: string | undefined) => {
  const count = Number.parseInt(value ?? '1', 10);
  return Number.isFinite(count) && count > 0 ? count : 1;
};

/**
 * The fonts of the cells of every table in an OpenDocument spreadsheet's content, as runs of rows
 * and columns (repeated rows and cells stay one run each). A cell's style is its own, else its
 * row's default, else its column's; fonts are what that style changes from the "Default" style.
 */
export function parseOdsFonts(contentXml: string, stylesXml = '', rowLimit = Infinity): { sheets: FontLookup[]; defaultSize?: number } {
  const styles = new Map<string, OdfStyle>();
  const defaults: OdfTextProperties = {};
  const cellDefaults: OdfCellProperties = {};
  readOdfCellStyles(stylesXml, styles, defaults, cellDefaults);
  readOdfCellStyles(sectionOf(contentXml, 'automatic-styles') ?? '', styles, defaults, cellDefaults);
  const base = odfFontRecord(resolveOdfStyle('Default', styles, defaults));
  const fontOfStyle = new Map<string, CellFormat | undefined>();
  // Automatic styles (content.xml) carry a cell's alignment and background beside its font.
  const fontOf = (name: string | undefined) => {
    if (!name) return undefined;
    if (!fontOfStyle.has(name)) {
      const cell = resolveOdfCell(name, styles, cellDefaults);
      fontOfStyle.set(
        name,
        formatOf(
          difference(odfFontRecord(resolveOdfStyle(name, styles, defaults)), base),
          cell.background ?? undefined,
          alignmentOf(cell.horizontal, cell.vertical, Boolean(cell.wrap)),
        ),
      );
    }
    return fontOfStyle.get(name);
  };
  const sheets: FontLookup[] = [];
  const body = sectionOf(contentXml, 'spreadsheet') ?? '';
  let depth = 0;
  let runs: RowRun[] = [];
  let columnStyles: Array<{ from: number; to: number; style?: string }> = [];
  let columnCount = 0;
  let row = 0;
  let rowRepeat = 1;
  let rowStyle: string | undefined;
  let column = 0;
  let cells: CellRun[] = [];
  for (const tag of tagsOf(body)) {
    if (tag.name === 'table') {
      if (tag.closing) {
        depth -= 1;
        if (depth === 0) sheets.push(runLookup(runs));
      } else if (!tag.selfClosing) {
        depth += 1;
        if (depth === 1) {
          runs = [];
          columnStyles = [];
          columnCount = 0;
          row = 0;
        }
      }
      continue;
    }
    // Tables inside a cell's content are not the sheet's.
    if (depth !== 1 || (tag.closing && tag.name !== 'table-row')) continue;
    if (tag.name === 'table-column') {
      const attributes = attributesOf(tag.attributes);
      const repeat = repeatOf(attributes.get('number-columns-repeated'));
      columnStyles.push({ from: columnCount, to: columnCount + repeat - 1, style: attributes.get('default-cell-style-name') });
      columnCount += repeat;
    } else if (tag.name === 'table-row') {
      if (tag.closing || tag.selfClosing) {
        if (!tag.closing) {
          const attributes = attributesOf(tag.attributes);
          rowRepeat = repeatOf(attributes.get('number-rows-repeated'));
        }
        if (cells.length > 0 && row < rowLimit) runs.push({ from: row, to: Math.min(row + rowRepeat, rowLimit) - 1, cells });
        row += rowRepeat;
        cells = [];
        continue;
      }
      const attributes = attributesOf(tag.attributes);
      rowRepeat = repeatOf(attributes.get('number-rows-repeated'));
      rowStyle = attributes.get('default-cell-style-name');
      column = 0;
      cells = [];
    } else if (tag.name === 'table-cell' || tag.name === 'covered-table-cell') {
      const attributes = attributesOf(tag.attributes);
      const repeat = repeatOf(attributes.get('number-columns-repeated'));
      const own = attributes.get('style-name') ?? rowStyle;
      if (own !== undefined) {
        const font = fontOf(own);
        if (font) cells.push({ from: column, to: column + repeat - 1, font });
      } else {
        // Without a style of its own or its row's, each column of the run has its column's.
        for (const run of columnStyles) {
          const from = Math.max(run.from, column);
          const to = Math.min(run.to, column + repeat - 1);
          if (from > to) continue;
          const font = fontOf(run.style);
          if (font) cells.push({ from, to, font });
        }
      }
      column += repeat;
    }
  }
  return { sheets, defaultSize: base.sz };
}

async function odsFonts(archive: PackageParts, rowLimit: number): Promise<WorkbookFonts | null> {
  const content = await textOf(archive, 'content.xml');
  if (!content) return null;
  const { sheets, defaultSize } = parseOdsFonts(content, (await textOf(archive, 'styles.xml')) ?? '', rowLimit);
  return { sheet: async (index) => sheets[index] ?? NO_FONTS, defaultSize };
}

/**
 * The cell formats of a workbook package (Office Open XML or OpenDocument) or of a BIFF8 binary
 * workbook handed on as its Workbook stream; null for anything else (XLSB and the text formats), and for a package whose styles cannot be read: the sheet then shows
 * without fonts rather than not at all. `files` are the package's parts as SheetJS inflated them
 * (see `takePackageFiles`); without them the package is opened again.
 */
export async function readWorkbookFonts(
  bytes: Uint8Array,
  rowLimit = Infinity,
  files: Record<string, { content?: unknown } | undefined> | null = null,
): Promise<WorkbookFonts | null> {
  try {
    if (files) {
      const parts = sheetJsParts(files);
      if (parts.has('xl/workbook.xml')) return await xlsxFonts(parts, rowLimit);
      if (parts.has(BIFF_STREAM)) {
        const biff = parseBiffFormats(await parts.bytes(BIFF_STREAM), rowLimit);
        return biff && { sheet: async (index) => biff.sheets[index] ?? NO_FONTS, defaultSize: biff.defaultSize };
      }
    }
    // Binary workbooks (xls, et) are no ZIP package: nothing to read, nothing to warn about.
    if (bytes[0] !== 0x50 || bytes[1] !== 0x4b) return null;
    const buffer =
      bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength
        ? (bytes.buffer as ArrayBuffer)
        : (bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer);
    const archive = zipParts(await openZip(buffer));
    if (archive.has('xl/workbook.xml')) return await xlsxFonts(archive, rowLimit);
    if (archive.has('content.xml')) return await odsFonts(archive, rowLimit);
    return null;
  } catch (error) {
    console.warn('Cell fonts could not be read:', error instanceof Error ? error.message : error);
    return null;
  }
}

// Text boxes of anchored drawings: their records, and the tests that call a document
// text-box-heavy or a complex two-column text-box layout.
import { tryReadDocumentPart } from './part';
import {
  collapseWhitespace,
  compactLength,
  dedupeParagraphs,
  extractRunTexts,
  extractTextboxParagraphs,
  isHeadingLike,
} from './text';

export interface DocxTextbox {
  /** Index among the anchors that hold a text box or a fill, from 0, in document order. */
  order: number;
  /** Points. */
  x: number;
  y: number;
  /** The vertical position's relativeFrom; empty when absent. */
  relativeV: string;
  width: number;
  height: number;
  /** Hexadecimal RGB as written in the part. */
  fill?: string;
  paragraphs: string[];
}

const EMU_PER_POINT = 12700;

const ANCHOR = /<wp:anchor[\s>][\s\S]*?<\/wp:anchor>/g;
const TEXTBOX = /<w:txbxContent[\s>]/;
const EXTENT = /<wp:extent\s[^<>]*>/;
const POS_OFFSET = /<wp:posOffset>\s*(-?\d+(?:\.\d+)?)\s*<\/wp:posOffset>/g;
const POSITION_V = /<wp:positionV\s[^<>]*>/;

export function emuToPoints(emu: number): number {
  return emu / EMU_PER_POINT;
}

export function attributeOf(tag: string, name: string): string | undefined {
  const match = new RegExp(`\\s${name}\\s*=\\s*(?:"([^"]*)"|'([^']*)')`).exec(tag);
  return match ? (match[1] ?? match[2]) : undefined;
}

function numberAttribute(tag: string | undefined, name: string): number {
  const value = tag ? Number(attributeOf(tag, name)) : NaN;
  return Number.isFinite(value) ? value : 0;
}

function fillOf(anchor: string): string | undefined {
  const start = anchor.indexOf('<a:solidFill>');
  if (start < 0) return undefined;
  const colour = /<a:srgbClr\s[^<>]*>/.exec(anchor.slice(start));
  return colour ? attributeOf(colour[0], 'val') : undefined;
}

export function extractDocxTextboxes(xml: string): DocxTextbox[] {
  const records: DocxTextbox[] = [];
  let order = 0;
  for (const match of xml.matchAll(ANCHOR)) {
    const anchor = match[0];
    const hasTextbox = TEXTBOX.test(anchor);
    const fill = fillOf(anchor);
    if (!hasTextbox && fill === undefined) continue;
    const extent = EXTENT.exec(anchor)?.[0];
    const offsets = Array.from(anchor.matchAll(POS_OFFSET), (offset) => Number(offset[1]));
    const positionV = POSITION_V.exec(anchor)?.[0];
    const record: DocxTextbox = {
      order: order++,
      x: emuToPoints(offsets[0] ?? 0),
      y: emuToPoints(offsets[1] ?? 0),
      relativeV: (positionV && attributeOf(positionV, 'relativeFrom')) || '',
      width: emuToPoints(numberAttribute(extent, 'cx')),
      height: emuToPoints(numberAttribute(extent, 'cy')),
      fill,
      paragraphs: hasTextbox
        ? dedupeParagraphs(extractTextboxParagraphs(anchor).map(collapseWhitespace))
        : [],
    };
    if (record.width > 0 && record.height > 0) records.push(record);
  }
  return records;
}

/** A filled strip from the left page edge down most of the page. */
export function isBand(record: DocxTextbox): boolean {
  return (
    record.paragraphs.length === 0 &&
    record.fill !== undefined &&
    record.relativeV === 'page' &&
    record.x < 0 &&
    record.width >= 120 &&
    record.height >= 500
  );
}

export function isHeadingBox(record: DocxTextbox): boolean {
  return record.paragraphs.length === 1 && isHeadingLike(record.paragraphs[0]);
}

export function heightEstimate(record: DocxTextbox): number {
  return Math.max(record.height, 18 + 14 * record.paragraphs.length);
}

function countOccurrences(text: string, word: string): number {
  let count = 0;
  for (let at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + word.length)) count += 1;
  return count;
}

export function isTextboxHeavyXml(xml: string): boolean {
  if (!xml.includes('txbxContent')) return false;
  const tags = countOccurrences(xml, 'txbxContent');
  const paragraphs = extractTextboxParagraphs(xml);
  const textboxLength = compactLength(paragraphs.join(''));
  const runLength = compactLength(extractRunTexts(xml).join(''));
  return (
    (tags >= 3 || paragraphs.length >= 3 || textboxLength >= 160) &&
    textboxLength >= 8 &&
    textboxLength >= 0.4 * runLength
  );
}

export function isComplexTextboxXml(xml: string): boolean {
  if (!xml.includes('txbxContent')) return false;
  const records = extractDocxTextboxes(xml);
  const withText = records.filter((record) => record.paragraphs.length > 0);
  const count = (test: (record: DocxTextbox) => boolean) => withText.filter(test).length;
  return (
    records.filter(isBand).length >= 2 &&
    withText.length >= 8 &&
    count((record) => record.relativeV === 'page') >= 4 &&
    count((record) => record.relativeV !== 'page') >= 2 &&
    count((record) => record.x < 0) >= 3 &&
    count((record) => record.x >= 80) >= 3
  );
}

export async function isTextboxHeavyDocx(bytes: ArrayBuffer): Promise<boolean> {
  const xml = await tryReadDocumentPart(bytes);
  return xml !== null && isTextboxHeavyXml(xml);
}

export async function isComplexTextboxDocx(bytes: ArrayBuffer): Promise<boolean> {
  const xml = await tryReadDocumentPart(bytes);
  return xml !== null && isComplexTextboxXml(xml);
}

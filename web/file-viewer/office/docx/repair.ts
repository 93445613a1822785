// Corrections over the layout library's pages for what it gets wrong in common résumé templates.
import { tryReadDocumentPart } from './part';
import { compactText, isHeadingLike } from './text';
import { attributeOf, emuToPoints } from './textboxes';

export interface DocxFloatingPicture {
  widthPt: number;
  heightPt: number;
  offsetXPt: number;
  offsetYPt: number;
  /** What the horizontal position is relative to; empty when not given. */
  relativeFrom: string;
  relativeToParagraph: boolean;
  wrap: 'square' | 'none' | '';
}

const PICTURE_URI = 'http://schemas.openxmlformats.org/drawingml/2006/picture';
const SHAPE_FILL_MARK = 'data-qvw-docx-shape-fill';
const FLOAT_MARK = 'data-qvw-docx-float-repaired';
const SVG_NS = 'http://www.w3.org/2000/svg';
const DEFAULT_PAGE_WIDTH_PT = 595.3;

function offsetAfter(anchor: string, tagName: string): { offset: number; relativeFrom: string } {
  const start = new RegExp(`<${tagName}[\\s>][^<>]*`).exec(anchor);
  if (!start) return { offset: 0, relativeFrom: '' };
  const rest = anchor.slice(start.index);
  const offset = /<wp:posOffset>\s*(-?\d+(?:\.\d+)?)\s*<\/wp:posOffset>/.exec(rest);
  return {
    offset: offset ? emuToPoints(Number(offset[1])) : 0,
    relativeFrom: attributeOf(start[0], 'relativeFrom') ?? '',
  };
}

export function readFloatingPictures(xml: string): DocxFloatingPicture[] {
  const pictures: DocxFloatingPicture[] = [];
  for (const match of xml.matchAll(/<wp:anchor[\s>][\s\S]*?<\/wp:anchor>/g)) {
    const anchor = match[0];
    const graphicData = /<a:graphicData\s[^<>]*>/.exec(anchor)?.[0];
    if (!graphicData || attributeOf(graphicData, 'uri') !== PICTURE_URI) continue;
    const extent = /<wp:extent\s[^<>]*>/.exec(anchor)?.[0] ?? '';
    const horizontal = offsetAfter(anchor, 'wp:positionH');
    const vertical = offsetAfter(anchor, 'wp:positionV');
    const picture: DocxFloatingPicture = {
      widthPt: emuToPoints(Number(attributeOf(extent, 'cx') ?? 0)),
      heightPt: emuToPoints(Number(attributeOf(extent, 'cy') ?? 0)),
      offsetXPt: horizontal.offset,
      offsetYPt: vertical.offset,
      relativeFrom: horizontal.relativeFrom,
      relativeToParagraph: vertical.relativeFrom === 'paragraph',
      wrap: /<wp:wrapSquare[\s/>]/.test(anchor) ? 'square' : /<wp:wrapNone[\s/>]/.test(anchor) ? 'none' : '',
    };
    if (picture.widthPt > 0 && picture.heightPt > 0) pictures.push(picture);
  }
  return pictures;
}

/** A CSS length in points; NaN when it is none. */
function lengthInPoints(value: string | null | undefined): number {
  const match = /^\s*(-?[\d.]+)\s*(pt|px|in|cm|mm)?\s*$/.exec(value ?? '');
  if (!match) return NaN;
  const number = Number(match[1]);
  switch (match[2]) {
    case 'px':
      return number * 0.75;
    case 'in':
      return number * 72;
    case 'cm':
      return (number * 72) / 2.54;
    case 'mm':
      return (number * 72) / 25.4;
    default:
      return number;
  }
}

/** The leading number of a CSS value ("36pt" → 36); NaN when there is none. */
function leadingNumber(value: string | null | undefined): number {
  const match = /^\s*(-?\d*\.?\d+)/.exec(value ?? '');
  return match ? Number(match[1]) : NaN;
}

function pt(value: number): string {
  return `${Math.round(value * 100) / 100}pt`;
}

function fillShapes(page: HTMLElement): void {
  for (const svg of Array.from(page.querySelectorAll('svg'))) {
    const image = svg.querySelector('image[fill]');
    if (!image || svg.querySelector(`rect[${SHAPE_FILL_MARK}]`)) continue;
    const rect = document.createElementNS(SVG_NS, 'rect');
    rect.setAttribute(SHAPE_FILL_MARK, 'true');
    for (const [name, value] of [['x', '0'], ['y', '0'], ['width', '100%'], ['height', '100%']]) rect.setAttribute(name, value);
    rect.setAttribute('fill', image.getAttribute('fill') ?? '');
    const stroke = image.getAttribute('stroke');
    if (stroke && stroke !== 'null') {
      rect.setAttribute('stroke', stroke);
      rect.setAttribute('stroke-width', image.getAttribute('stroke-width') ?? '1');
    }
    svg.insertBefore(rect, svg.firstChild);
  }
}

function placeFloatingPhoto(page: HTMLElement, picture: DocxFloatingPicture): void {
  const image = page.querySelector('img');
  const box = image?.parentElement;
  if (!image || !box || box.hasAttribute(FLOAT_MARK)) return;
  const pageRect = page.getBoundingClientRect();
  const declaredWidth = lengthInPoints(page.style.width);
  const pageWidth = Number.isFinite(declaredWidth) ? declaredWidth : pageRect.width * 0.75;
  let rightPadding = lengthInPoints(page.style.paddingRight || page.style.padding.split(/\s+/)[1] || page.style.padding);
  if (!Number.isFinite(rightPadding)) rightPadding = 0;
  const left = Math.max(0, Math.min(picture.offsetXPt, pageWidth - rightPadding - picture.widthPt));
  const paragraph = image.closest('p');
  let base: number;
  if (paragraph && page.contains(paragraph)) {
    const pixels = paragraph.getBoundingClientRect().top - pageRect.top;
    const declared = Number.isFinite(declaredWidth) ? declaredWidth : DEFAULT_PAGE_WIDTH_PT;
    const ratio = pageRect.width / declared;
    base = pageRect.width === 0 || declared === 0 ? pixels / (4 / 3) : pixels / ratio;
  } else {
    const topPadding = lengthInPoints(page.style.paddingTop || page.style.padding.split(/\s+/)[0]);
    base = Number.isFinite(topPadding) ? topPadding : 0;
  }
  const top = Math.max(0, picture.relativeToParagraph ? base + picture.offsetYPt : picture.offsetYPt);
  box.setAttribute(FLOAT_MARK, 'true');
  Object.assign(box.style, {
    position: 'absolute',
    float: 'none',
    left: pt(left),
    top: pt(top),
    width: pt(picture.widthPt),
    height: pt(picture.heightPt),
    zIndex: '1',
  });
  Object.assign(image.style, { width: '100%', height: '100%', objectFit: 'cover' });
}

const HEADING_BAR_FILL = '#38449a';

function isWhite(colour: string): boolean {
  return ['white', '#fff', '#ffffff', 'rgb(255,255,255)'].includes(colour.replace(/\s+/g, '').toLowerCase());
}

function spansWithText(paragraph: Element): HTMLElement[] {
  return Array.from(paragraph.querySelectorAll('span')).filter((span) =>
    Array.from(span.childNodes).some((node) => node.nodeType === Node.TEXT_NODE && (node.textContent ?? '').trim() !== ''),
  );
}

function shiftHeadingBars(page: HTMLElement): void {
  for (const paragraph of Array.from(page.querySelectorAll('p'))) {
    if (!isHeadingLike(paragraph.textContent ?? '')) continue;
    const svg = paragraph.querySelector('svg');
    if (!svg) continue;
    const width = leadingNumber(svg.style.width || svg.getAttribute('width'));
    const margin = leadingNumber(svg.style.marginLeft);
    if (!(width >= 300) || !(margin >= 28 && margin <= 44)) continue;
    const spans = spansWithText(paragraph);
    const textWidth = spans.reduce((sum, span) => sum + span.getBoundingClientRect().width, 0) * 0.75;
    const marginTop = leadingNumber(svg.style.marginTop);
    svg.style.marginLeft = pt(Math.max(48, margin + textWidth * 0.68));
    svg.style.marginTop = pt((Number.isFinite(marginTop) ? marginTop : 0) - 4);
    for (const shape of Array.from(svg.querySelectorAll(`image[fill], rect[${SHAPE_FILL_MARK}]`))) {
      if ((shape.getAttribute('fill') ?? '').toLowerCase() === HEADING_BAR_FILL) shape.setAttribute('fill', '#3f4aa3');
    }
    const last = spans[spans.length - 1];
    if (last && isWhite(last.style.backgroundColor || getComputedStyle(last).backgroundColor)) {
      last.style.paddingRight = '3pt';
      last.style.paddingTop = '2pt';
      last.style.paddingBottom = '2pt';
      last.style.setProperty('box-decoration-break', 'clone');
      last.style.setProperty('-webkit-box-decoration-break', 'clone');
    }
  }
}

function siblingParagraphWithText(paragraph: Element, direction: 'previous' | 'next'): string | undefined {
  let sibling = direction === 'previous' ? paragraph.previousElementSibling : paragraph.nextElementSibling;
  while (sibling) {
    if (sibling.localName === 'p') {
      const text = compactText(sibling.textContent ?? '');
      if (text) return text;
    }
    sibling = direction === 'previous' ? sibling.previousElementSibling : sibling.nextElementSibling;
  }
  return undefined;
}

function indentContinuationLines(page: HTMLElement): void {
  for (const paragraph of Array.from(page.querySelectorAll<HTMLElement>('p[class*="qvw-docx-num-"]'))) {
    const text = compactText(paragraph.textContent ?? '');
    if (!text || /^\d+[.、]/.test(text)) continue;
    const previous = siblingParagraphWithText(paragraph, 'previous');
    const next = siblingParagraphWithText(paragraph, 'next');
    if (previous?.includes('工作描述') || (next !== undefined && /^[3-9][.、]/.test(next))) {
      paragraph.style.textIndent = '42px';
    }
  }
}

function lineHeightValue(value: string): number {
  if (!value || value === 'normal') return 0;
  const number = leadingNumber(value);
  if (!Number.isFinite(number)) return 0;
  return value.trim().endsWith('%') ? number / 100 : number;
}

function openTightLines(page: HTMLElement): void {
  for (const element of Array.from(page.querySelectorAll<HTMLElement>('[style]'))) {
    const value = lineHeightValue(element.style.lineHeight);
    if (value > 0 && value < 1) element.style.lineHeight = '1.2';
  }
}

export async function repairDocxLayout(element: HTMLElement, bytes: ArrayBuffer): Promise<void> {
  const xml = await tryReadDocumentPart(bytes);
  const pictures = xml === null ? [] : readFloatingPictures(xml);
  const photo = pictures.find((picture) => picture.relativeFrom === 'column' && picture.wrap === 'square');
  for (const page of Array.from(element.querySelectorAll<HTMLElement>('section.qvw-docx'))) {
    fillShapes(page);
    if (photo) placeFloatingPhoto(page, photo);
    shiftHeadingBars(page);
    indentContinuationLines(page);
    openTightLines(page);
  }
}

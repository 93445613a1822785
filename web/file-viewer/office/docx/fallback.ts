// The views shown when the page rendering is unusable: the text-box reconstruction, the HTML
// conversion and, last, the raw paragraph text of the document part.
import { readDocumentPartForView, verifyPackage } from './part';
import { keepSafeLinks } from './safety';
import { compactLength, compactText, dedupeParagraphs, extractDocxParagraphs, extractRunTexts, extractTextboxParagraphs } from './text';
import { renderDocxTextboxLayout } from './textboxLayout';

export const FALLBACK_NOTE = '高保真 DOCX 渲染不可用，已切换为基础内容预览。';
export const RAW_TEXT_EMPTY = 'DOCX 内容解析失败，未提取到可展示文本。';
export const RAW_TEXT_UNREADABLE = 'DOCX 内容解析失败，文件可能已损坏或不是有效的 DOCX。';
const MAMMOTH_EMPTY = '<p>未解析到可展示内容。</p>';

/** Above this many paragraphs no layout or conversion runs: it would hold the page for minutes. */
export const LARGE_DOCUMENT_PARAGRAPHS = 20_000;
/** How many paragraphs the text view of such a document shows. */
export const LARGE_DOCUMENT_SHOWN = 5_000;
const PARAGRAPH_START = /<w:p[\s>]/g;

export function largeDocumentNote(total: number): string {
  return `文档篇幅过大（共 ${total} 段），仅显示前 ${LARGE_DOCUMENT_SHOWN} 段文字。`;
}

export function countParagraphs(xml: string): number {
  PARAGRAPH_START.lastIndex = 0;
  let count = 0;
  while (PARAGRAPH_START.exec(xml)) count += 1;
  return count;
}

/** The same count over undecoded bytes: "<w:p" followed by white space or ">". */
export function countParagraphBytes(data: Uint8Array): number {
  let count = 0;
  for (let i = data.indexOf(0x3c); i >= 0 && i + 4 < data.length; i = data.indexOf(0x3c, i + 1)) {
    if (data[i + 1] !== 0x77 || data[i + 2] !== 0x3a || data[i + 3] !== 0x70) continue;
    const next = data[i + 4];
    if (next === 0x3e || next === 0x20 || next === 0x09 || next === 0x0a || next === 0x0d) count += 1;
  }
  return count;
}

/** Where the leading paragraphs of an undecoded part are looked for. */
const LARGE_PART_PREFIX_BYTES = 4 * 1024 * 1024;

/** Whether a part read for a view is too large to lay out or convert. */
export function isLargeDocument(part: string | Uint8Array): boolean {
  return typeof part !== 'string' || countParagraphs(part) > LARGE_DOCUMENT_PARAGRAPHS;
}

/** The first paragraphs by text pattern alone: no tree of a part this size is ever built. */
function leadingParagraphs(xml: string, limit: number): string[] {
  const paragraphs: string[] = [];
  const pattern = /<w:p(?:\s[^<>]*?)?(?<!\/)>([\s\S]*?)<\/w:p>/g;
  for (let match = pattern.exec(xml); match && paragraphs.length < limit; match = pattern.exec(xml)) {
    const text = extractRunTexts(match[1]).join('').trim();
    if (text) paragraphs.push(text);
  }
  return paragraphs;
}

function isMadeOfPieces(compact: string, pieces: readonly string[]): boolean {
  let rest = compact;
  let removed = 0;
  for (const piece of pieces) {
    const parts = rest.split(piece);
    removed += parts.length - 1;
    rest = parts.join('');
  }
  return removed >= 2 && rest === '';
}

/** Body paragraphs and text-box paragraphs, each text once. */
export function rawParagraphList(xml: string): string[] {
  const body = extractDocxParagraphs(xml);
  const textboxes = extractTextboxParagraphs(xml);
  if (textboxes.length === 0) return body;
  const unique = dedupeParagraphs(textboxes);
  if (compactLength(body.join('')) <= 1.5 * compactLength(unique.join(''))) return unique;
  const pieces = unique.map(compactText).filter(Boolean);
  if (pieces.length < 2) return [...body, ...unique];
  // A paragraph that anchors text boxes repeats their text; it goes, the boxes' own copy stays.
  const joined = pieces.join('');
  const longestFirst = [...pieces].sort((a, b) => b.length - a.length);
  const kept = body.filter((paragraph) => {
    const compact = compactText(paragraph);
    return !(compact === '' || compact === joined || compact === joined + joined || isMadeOfPieces(compact, longestFirst));
  });
  return [...kept, ...unique];
}

function paragraph(text: string, className?: string): HTMLParagraphElement {
  const element = document.createElement('p');
  if (className) element.className = className;
  element.textContent = text;
  return element;
}

/** The raw text view of a document part already read (null: the package has none). */
export function showRawText(element: HTMLElement, part: string | Uint8Array | null): void {
  const article = document.createElement('article');
  article.className = 'qvw-document';
  if (part !== null && isLargeDocument(part)) {
    const total = typeof part === 'string' ? countParagraphs(part) : countParagraphBytes(part);
    const start =
      typeof part === 'string' ? part : new TextDecoder().decode(part.subarray(0, LARGE_PART_PREFIX_BYTES));
    const shown = leadingParagraphs(start, LARGE_DOCUMENT_SHOWN);
    article.append(paragraph(largeDocumentNote(total), 'qvw-docx-size-note'), ...shown.map((text) => paragraph(text)));
  } else {
    const list = part === null ? [] : dedupeParagraphs(rawParagraphList(part as string));
    article.append(...(list.length > 0 ? list.map((text) => paragraph(text)) : [paragraph(RAW_TEXT_EMPTY)]));
  }
  element.append(article);
}

export async function renderDocxRawText(element: HTMLElement, bytes: ArrayBuffer): Promise<void> {
  let part: string | Uint8Array | null;
  try {
    part = await readDocumentPartForView(bytes);
  } catch {
    const article = document.createElement('article');
    article.className = 'qvw-document';
    article.append(paragraph(RAW_TEXT_UNREADABLE));
    element.append(article);
    return;
  }
  showRawText(element, part);
}

/** The HTML conversion; resolves to its article, rejects when the package cannot be converted. */
export async function renderDocxWithMammoth(element: HTMLElement, bytes: ArrayBuffer): Promise<HTMLElement> {
  await verifyPackage(bytes);
  const part = await readDocumentPartForView(bytes);
  if (part !== null && isLargeDocument(part)) throw new Error('The document is too large to convert.');
  const [{ default: mammoth }, { default: DOMPurify }] = await Promise.all([import('mammoth'), import('dompurify')]);
  const result = await mammoth.convertToHtml(
    { arrayBuffer: bytes },
    {
      convertImage: mammoth.images.imgElement(async (image) => ({
        src: `data:${image.contentType};base64,${await image.readAsBase64String()}`,
      })),
    },
  );
  const article = document.createElement('article');
  article.className = 'qvw-document';
  article.innerHTML = DOMPurify.sanitize(result.value || MAMMOTH_EMPTY, {
    USE_PROFILES: { html: true },
    ADD_ATTR: ['target'],
  });
  keepSafeLinks(article);
  element.append(article);
  if (result.messages.length > 0) {
    const details = document.createElement('details');
    details.className = 'qvw-details';
    details.hidden = true;
    details.setAttribute('aria-hidden', 'true');
    const summary = document.createElement('summary');
    summary.textContent = `解析提示 ${result.messages.length}`;
    const list = document.createElement('ul');
    for (const message of result.messages) {
      const item = document.createElement('li');
      item.textContent = message.message;
      list.append(item);
    }
    details.append(summary, list);
    element.append(details);
  }
  return article;
}

export interface DocxFallbackSettings {
  showNote?: boolean;
  preferOpenXml?: boolean;
}

export async function renderDocxFallback(
  element: HTMLElement,
  bytes: ArrayBuffer,
  settings: DocxFallbackSettings = {},
): Promise<void> {
  if (settings.showNote !== false) {
    const note = document.createElement('div');
    note.className = 'qvw-docx-fallback-note';
    note.textContent = FALLBACK_NOTE;
    note.hidden = true;
    element.append(note);
  }
  if (settings.preferOpenXml) {
    if (await renderDocxTextboxLayout(element, bytes)) return;
    await renderDocxRawText(element, bytes);
    return;
  }
  try {
    const article = await renderDocxWithMammoth(element, bytes);
    if (compactLength(article.textContent ?? '') >= 24) return;
    article.remove();
    await renderDocxRawText(element, bytes);
  } catch (error) {
    console.warn('DOCX content fallback failed, used raw OpenXML text extraction:', error);
    await renderDocxRawText(element, bytes);
  }
}

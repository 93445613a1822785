// Text out of a WordprocessingML part: runs, paragraphs and text-box paragraphs, by text patterns
// first and by XML parsing where a fragment has to be understood as a tree.

const W_NS = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';
const W14_NS = 'http://schemas.microsoft.com/office/word/2010/wordml';
const WPS_NS = 'http://schemas.microsoft.com/office/word/2010/wordprocessingShape';
const A_NS = 'http://schemas.openxmlformats.org/drawingml/2006/main';
const V_NS = 'urn:schemas-microsoft-com:vml';

const ENTITIES: Record<string, string> = { lt: '<', gt: '>', amp: '&', quot: '"', apos: "'" };

/** The five named entities only; numeric references stay as written. */
export function decodeXmlEntities(text: string): string {
  return text.replace(/&(lt|gt|amp|quot|apos);/g, (_, name: string) => ENTITIES[name]);
}

/** Removes everything shaped like a tag, so decoded markup never reaches the page either. */
export function stripMarkup(text: string): string {
  return text.replace(/<\/?[A-Za-z][\w:.-]*(?:\s[^<>]*)?>/g, '');
}

export function compactText(text: string): string {
  return text.replace(/\s+/g, '');
}

export function compactLength(text: string): number {
  return compactText(text).length;
}

/** Short enough for a heading and free of what dates, numbers, addresses and labels carry. */
export function isHeadingLike(text: string): boolean {
  const compact = compactText(text);
  return compact.length >= 1 && compact.length <= 12 && !/[0-9@.:：]/.test(compact);
}

export function collapseWhitespace(text: string): string {
  return text.replace(/\s+/g, ' ').trim();
}

// A start tag of exactly this name (not a longer name such as w:tab or w:pPr), never self-closing.
const RUN_TEXT = /<(a|w):t(\s[^<>]*?)?(?<!\/)>([\s\S]*?)<\/\1:t>/g;
const W_PARAGRAPH = /<w:p(?:\s[^<>]*?)?(?<!\/)>([\s\S]*?)<\/w:p>/g;
const A_PARAGRAPH = /<a:p(?:\s[^<>]*?)?(?<!\/)>([\s\S]*?)<\/a:p>/g;
const TEXTBOX_STRETCH = /<w:txbxContent(?:\s[^<>]*?)?(?<!\/)>[\s\S]*?<\/w:txbxContent>/g;
const PRESERVE = /\bxml:space\s*=\s*["']preserve["']/;

/**
 * A run keeps its spaces where the file says they count: a w:t marked xml:space="preserve" (as
 * Word writes "Hello " before "world"), and every a:t, whose spaces always count. Trimmed, the
 * words of two runs ran together.
 */
function runText(content: string, keepsSpaces: boolean): string {
  const text = stripMarkup(decodeXmlEntities(content));
  return keepsSpaces ? text : text.trim();
}

/** Run texts in document order; a run of spaces it keeps stays, so that joined runs keep their words apart. */
export function extractRunTexts(xml: string): string[] {
  const texts: string[] = [];
  for (const match of xml.matchAll(RUN_TEXT)) {
    const text = runText(match[3], match[1] === 'a' || PRESERVE.test(match[2] ?? ''));
    if (text) texts.push(text);
  }
  return texts;
}

/** The texts of a slide's DrawingML paragraphs: each paragraph's runs joined, trimmed; empty ones dropped. */
export function extractDrawingParagraphs(xml: string): string[] {
  const paragraphs: string[] = [];
  for (const match of xml.matchAll(A_PARAGRAPH)) {
    const text = extractRunTexts(match[1]).join('').trim();
    if (text) paragraphs.push(text);
  }
  return paragraphs;
}

function paragraphsByPattern(xml: string): string[] {
  const paragraphs: string[] = [];
  for (const match of xml.matchAll(W_PARAGRAPH)) {
    const text = extractRunTexts(match[1]).join('').trim();
    if (text) paragraphs.push(text);
  }
  return paragraphs;
}

function parseXml(text: string): Document | null {
  try {
    const doc = new DOMParser().parseFromString(text, 'application/xml');
    if (doc.getElementsByTagName('parsererror').length > 0) return null;
    return doc;
  } catch {
    return null;
  }
}

function paragraphText(paragraph: Element): string {
  let text = '';
  for (const node of Array.from(paragraph.getElementsByTagName('*'))) {
    if (node.localName !== 't') continue;
    const raw = stripMarkup(node.textContent ?? '');
    text += node.namespaceURI === A_NS || node.getAttribute('xml:space') === 'preserve' ? raw : raw.trim();
  }
  return text.trim();
}

/** Every element named p under `root` (in document order), as text; empty ones dropped. */
function paragraphsOfTree(root: Element | Document): string[] {
  const paragraphs: string[] = [];
  for (const node of Array.from(root.getElementsByTagName('*'))) {
    if (node.localName !== 'p') continue;
    const text = paragraphText(node);
    if (text) paragraphs.push(text);
  }
  return paragraphs;
}

export function extractDocxParagraphs(xml: string): string[] {
  const doc = parseXml(xml);
  const parsed = doc ? paragraphsOfTree(doc) : [];
  return parsed.length > 0 ? parsed : paragraphsByPattern(xml);
}

/** Binds the prefixes a text box usually uses, so a fragment cut out of its part still parses. */
export function wrapTextboxXml(fragment: string): string {
  return (
    '<?xml version="1.0" encoding="UTF-8"?>' +
    `<qvw:root xmlns:qvw="urn:quillview" xmlns:w="${W_NS}" xmlns:w14="${W14_NS}" xmlns:wps="${WPS_NS}"` +
    ` xmlns:a="${A_NS}" xmlns:v="${V_NS}">${fragment}</qvw:root>`
  );
}

export function extractTextboxParagraphs(xml: string): string[] {
  const paragraphs: string[] = [];
  for (const match of xml.matchAll(TEXTBOX_STRETCH)) {
    const doc = parseXml(wrapTextboxXml(match[0]));
    const parsed = doc ? paragraphsOfTree(doc) : [];
    paragraphs.push(...(parsed.length > 0 ? parsed : paragraphsByPattern(match[0])));
  }
  if (paragraphs.length > 0) return paragraphs;
  if (!xml.includes('txbxContent')) return paragraphs;
  // Text boxes under another prefix: only a parse of the whole part finds them.
  const doc = parseXml(xml);
  if (!doc) return paragraphs;
  for (const node of Array.from(doc.getElementsByTagName('*'))) {
    if (node.localName === 'txbxContent') paragraphs.push(...paragraphsOfTree(node));
  }
  return paragraphs;
}

/** Keeps the first of each compact text, dropping empty ones and direct repeats. */
export function dedupeParagraphs(paragraphs: readonly string[]): string[] {
  const kept: string[] = [];
  const seen = new Set<string>();
  let last = '';
  for (const paragraph of paragraphs) {
    const compact = compactText(paragraph);
    if (!compact || compact === last || seen.has(compact)) continue;
    kept.push(paragraph);
    seen.add(compact);
    last = compact;
  }
  return kept;
}

// The DOCX renderer: pages laid out by the layout library, corrected, fitted to the panel, and
// replaced by a fallback view when they lost the document's text.
import '../../styles/docx.css';
import { isLargeDocument, renderDocxFallback, showRawText } from './fallback';
import { fitDocxPages, framePages } from './fit';
import { readDocumentPart, readDocumentPartForView, tryReadDocumentPart, verifyPackage } from './part';
import { repairDocxLayout } from './repair';
import { adoptScopedStyles, keepSafeLinks, neutraliseEmbeddedHtml } from './safety';
import { compactLength, compactText, dedupeParagraphs, extractDocxParagraphs, extractTextboxParagraphs } from './text';
import { isComplexTextboxDocx, isTextboxHeavyDocx } from './textboxes';

const LAYOUT_OPTIONS = {
  className: 'qvw-docx',
  inWrapper: true,
  breakPages: true,
  ignoreWidth: false,
  ignoreHeight: false,
  ignoreFonts: false,
  renderHeaders: true,
  renderFooters: true,
  renderFootnotes: true,
  renderEndnotes: true,
  renderComments: true,
  renderAltChunks: true,
  experimental: true,
  useBase64URL: true,
};

/**
 * The text the pages show, compact. Laid out, that is `innerText`: text the layout drew nowhere,
 * such as a text box the library put inside an SVG shape that cannot hold it, does not count.
 * Detached (or where there is no layout), all of the text. Read page by page, and only until
 * `enough` characters are known, since reading a long document's text walks every page.
 */
function renderedCompactText(element: HTMLElement, enough = Infinity): string {
  const pages = element.querySelectorAll<HTMLElement>('section.qvw-docx');
  const parts = pages.length > 0 ? Array.from(pages) : [element];
  let text = '';
  for (const part of parts) {
    const shown = part.isConnected ? part.innerText : undefined;
    text += compactText(typeof shown === 'string' ? shown : (part.textContent ?? ''));
    if (text.length >= enough) break;
  }
  return text;
}

/** The pages show (almost) no text while the document part holds plenty. */
export async function isDocxLayoutMissingText(element: HTMLElement, bytes: ArrayBuffer): Promise<boolean> {
  if (element.querySelector('img, svg, canvas, table')) return false;
  const rendered = renderedCompactText(element, 24).length;
  if (rendered >= 24) return false;
  try {
    const xml = await readDocumentPart(bytes);
    if (xml === null) return false;
    const expected = compactLength(extractDocxParagraphs(xml).join(''));
    return expected >= 24 && expected > 4 * rendered;
  } catch {
    return false;
  }
}

/** A text-box-heavy document whose pages show too few of its text boxes' texts. */
export async function isDocxLayoutMissingTextboxes(element: HTMLElement, bytes: ArrayBuffer): Promise<boolean> {
  try {
    if (!(await isTextboxHeavyDocx(bytes))) return false;
    const xml = await tryReadDocumentPart(bytes);
    if (xml === null) return false;
    const texts = dedupeParagraphs(extractTextboxParagraphs(xml))
      .map(compactText)
      .filter((text) => text.length >= 3);
    if (texts.length < 4) return false;
    const rendered = renderedCompactText(element);
    const shown = (list: string[]) => list.filter((text) => rendered.includes(text)).length;
    const sample = texts.slice(0, 4);
    return shown(sample) < sample.length / 2 || shown(texts) < 0.45 * texts.length;
  } catch {
    return false;
  }
}

async function layOutPages(documentElement: HTMLElement, styleContainer: HTMLElement, bytes: ArrayBuffer): Promise<void> {
  const { renderAsync } = await import('docx-preview');
  // The library's style sheets are written off the page and only their scoped rules go on it.
  const written = document.createElement('div');
  await renderAsync(bytes, documentElement, written, LAYOUT_OPTIONS);
  adoptScopedStyles(written, styleContainer);
  // Still detached: nothing embedded has loaded or run yet.
  neutraliseEmbeddedHtml(documentElement);
  keepSafeLinks(documentElement);
  // Framed now, so that the layout measured for the judgement is the one fitting keeps.
  const wrapper = documentElement.querySelector('.qvw-docx-wrapper');
  if (wrapper) framePages(wrapper);
}

/** Renders the package into the panel; never rejects for a bad file. Resolves to its clean-up. */
export async function renderDocx(panel: HTMLElement, bytes: ArrayBuffer): Promise<() => void> {
  const documentElement = document.createElement('div');
  documentElement.className = 'qvw-docx-document';
  const styleContainer = document.createElement('div');
  styleContainer.className = 'qvw-docx-style-container';
  document.head.append(styleContainer);

  const fallBack = async (settings: Parameters<typeof renderDocxFallback>[2]) => {
    styleContainer.remove();
    documentElement.replaceChildren();
    documentElement.classList.remove('qvw-docx-measuring');
    await renderDocxFallback(documentElement, bytes, settings);
    panel.append(documentElement);
  };

  try {
    const part = await readDocumentPartForView(bytes);
    if (part !== null && isLargeDocument(part)) {
      // Laying out this many paragraphs would hold the page for minutes: show a bounded text view.
      styleContainer.remove();
      showRawText(documentElement, part);
      panel.append(documentElement);
      return () => {};
    }
    await verifyPackage(bytes);
    await layOutPages(documentElement, styleContainer, bytes);
    // The repairs measure the pages, so they are laid out on the page, unseen until judged usable.
    documentElement.classList.add('qvw-docx-measuring');
    panel.append(documentElement);
    await repairDocxLayout(documentElement, bytes);
    const unusable =
      (await isDocxLayoutMissingText(documentElement, bytes)) ||
      (await isDocxLayoutMissingTextboxes(documentElement, bytes)) ||
      (await isComplexTextboxDocx(bytes));
    if (unusable) {
      await fallBack({ preferOpenXml: await isTextboxHeavyDocx(bytes) });
      console.warn('DOCX layout preview missed readable textbox content, fell back to text extraction.');
      return () => {};
    }
    documentElement.classList.remove('qvw-docx-measuring');
    const stopFitting = fitDocxPages(documentElement);
    return () => {
      stopFitting();
      styleContainer.remove();
    };
  } catch (error) {
    await fallBack({});
    console.warn('DOCX layout preview failed, fell back to Mammoth:', error);
    return () => {};
  }
}

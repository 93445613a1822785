// What document content may do once it is on the page: links go to the web or to mail only, and
// HTML carried inside a document is shown as its text.

const BLOCKS = 'p, div, h1, h2, h3, h4, h5, h6, li, tr, br, pre, blockquote, table, section, article';
const SAFE_LINK = /^\s*(?:https?:|mailto:)/i;

/** Drops every link target but http, https and mailto; kept links open outside the viewer. */
export function keepSafeLinks(root: ParentNode): void {
  for (const link of Array.from(root.querySelectorAll('a'))) {
    for (const name of ['href', 'xlink:href']) {
      const target = link.getAttribute(name);
      if (target !== null && !SAFE_LINK.test(target)) link.removeAttribute(name);
    }
    if (link.hasAttribute('href')) {
      link.setAttribute('target', '_blank');
      link.setAttribute('rel', 'noopener noreferrer');
    } else {
      link.removeAttribute('target');
    }
  }
}

/** The readable text of an HTML string, read by an inert parser (nothing runs or loads). */
export function htmlToText(html: string): string {
  const doc = new DOMParser().parseFromString(html, 'text/html');
  for (const hidden of Array.from(doc.querySelectorAll('script, style, noscript, template, title'))) hidden.remove();
  // Blocks end their line, as they would on a page.
  for (const block of Array.from(doc.querySelectorAll(BLOCKS))) block.after('\n');
  const text = doc.body?.textContent ?? '';
  return text
    .replace(/[ \t\f\r\u00a0]+/g, ' ')
    .replace(/ *\n[\s]*/g, '\n')
    .trim();
}

/**
 * A layout library draws embedded HTML parts as frames of our own origin. Each becomes a block of
 * its text before the rendering reaches the page (a detached frame has loaded nothing yet).
 */
export function neutraliseEmbeddedHtml(root: ParentNode): number {
  const frames = Array.from(root.querySelectorAll('iframe, frame, object, embed'));
  for (const frame of frames) {
    const block = document.createElement('div');
    block.className = 'qvw-docx-altchunk';
    block.textContent = htmlToText(frame.getAttribute('srcdoc') ?? '');
    frame.replaceWith(block);
  }
  return frames.length;
}

// The layout library writes the document's style names, font names and values into style sheets
// without escaping them, so a crafted document could add rules for the whole page. What it wrote is
// parsed and only rules scoped to the document's own classes survive.
const SCOPED_SELECTOR = /^[a-z0-9]*\.qvw-docx(?:[-_][\w-]*)?(?![\w-])/i;
const URL_TARGET = /url\(\s*(['"]?)([^'")\s]*)/gi;

function onlyInlineUrls(cssText: string): boolean {
  for (const match of cssText.matchAll(URL_TARGET)) {
    if (!/^(?:data|blob):/i.test(match[2])) return false;
  }
  return true;
}

function selectorsAreScoped(selectorText: string): boolean {
  // Serialised selectors are normalised; commas inside :is()/:not() lists are split too, which
  // can only refuse more.
  return selectorText.split(',').every((selector) => SCOPED_SELECTOR.test(selector.trim()));
}

/** The rules of `cssText` that stay inside the document's classes; nothing where CSS cannot be parsed. */
export function scopeDocumentCss(cssText: string): string {
  if (typeof CSSStyleSheet !== 'function' || !('replaceSync' in CSSStyleSheet.prototype)) return '';
  const sheet = new CSSStyleSheet();
  try {
    sheet.replaceSync(cssText);
  } catch {
    return '';
  }
  const kept: string[] = [];
  for (const rule of Array.from(sheet.cssRules)) {
    const text = rule.cssText;
    if (!onlyInlineUrls(text)) continue;
    if (rule instanceof CSSStyleRule && selectorsAreScoped(rule.selectorText)) kept.push(text);
    else if (rule instanceof CSSFontFaceRule) kept.push(text);
  }
  return kept.join('\n');
}

/** Moves the style elements the layout library wrote into `target`, each cut down to its scoped rules. */
export function adoptScopedStyles(written: ParentNode, target: HTMLElement): void {
  for (const style of Array.from(written.querySelectorAll('style'))) {
    const scoped = document.createElement('style');
    scoped.textContent = scopeDocumentCss(style.textContent ?? '');
    target.append(scoped);
  }
}

// Markdown to sanitised DOM: the parser and the sanitiser load on first use.
import type { Config } from 'dompurify';

const SAFE_PREFIXES = ['#', '/', './', '../'];
const SAFE_SCHEMES = /^(?:https?|mailto|tel):/i;
const NEW_WINDOW = /^(?:https?:|\/\/)/i;

/** Whether a link target may stay: anchors, relative paths, and web, mail and phone addresses. */
export function isSafeMarkdownHref(href: string): boolean {
  const target = href.trim();
  return SAFE_PREFIXES.some((prefix) => target.startsWith(prefix)) || SAFE_SCHEMES.test(target);
}

/** Strips unsafe link targets and sends outside addresses to a new window without an opener. */
export function filterMarkdownLinks(root: ParentNode): void {
  for (const link of root.querySelectorAll('a[href]')) {
    const href = (link.getAttribute('href') ?? '').trim();
    if (!isSafeMarkdownHref(href)) {
      link.removeAttribute('href');
      link.removeAttribute('target');
      link.removeAttribute('rel');
      continue;
    }
    if (NEW_WINDOW.test(href)) {
      link.setAttribute('target', '_blank');
      link.setAttribute('rel', 'noopener noreferrer');
    }
  }
}

/**
 * The sanitiser's profile for a file's markdown. The rendered HTML lives in the application's own
 * page, so besides script and handlers nothing may reach beyond its box: no style sheets or style
 * attributes (they restyle or hide the whole window), no forms or their controls (a submit
 * navigates the window away), no frames or plug-in objects, and no `link`, `meta` or `base` (a
 * base address would redirect every relative address of the page).
 */
const MARKDOWN_SANITIZE_PROFILE: Config = {
  USE_PROFILES: { html: true },
  ADD_ATTR: ['target'],
  FORBID_TAGS: ['style', 'form', 'input', 'button', 'textarea', 'select', 'iframe', 'object', 'embed', 'link', 'meta', 'base'],
  FORBID_ATTR: ['style', 'form', 'formaction', 'formenctype', 'formmethod', 'formnovalidate', 'formtarget'],
};

/** Parses markdown, sanitises the HTML with the profile above and filters its links. */
export async function renderMarkdown(text: string): Promise<DocumentFragment> {
  const [{ marked }, { default: DOMPurify }] = await Promise.all([import('marked'), import('dompurify')]);
  const html = marked.parse(text, { async: false });
  const fragment =
    DOMPurify.sanitize(html, { ...MARKDOWN_SANITIZE_PROFILE, RETURN_DOM_FRAGMENT: true }) ?? document.createDocumentFragment();
  filterMarkdownLinks(fragment);
  return fragment;
}

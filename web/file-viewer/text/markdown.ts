// Markdown to sanitised DOM: the parser and the sanitiser load on first use.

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

/** Parses markdown, sanitises the HTML (no script, no handlers) and filters its links. */
export async function renderMarkdown(text: string): Promise<DocumentFragment> {
  const [{ marked }, { default: DOMPurify }] = await Promise.all([import('marked'), import('dompurify')]);
  const html = marked.parse(text, { async: false });
  const fragment =
    DOMPurify.sanitize(html, { USE_PROFILES: { html: true }, ADD_ATTR: ['target'], RETURN_DOM_FRAGMENT: true }) ??
    document.createDocumentFragment();
  filterMarkdownLinks(fragment);
  return fragment;
}

// The slide drawing library behind one open operation: bytes and a container in, one div per
// slide (carrying data-slide-index) directly inside the container out. The library builds each
// slide as HTML text from file content, so it is sanitised in an inert document before any of it
// reaches the page.
import type { Config } from 'dompurify';

const SAFE_LINK = /^(https?:|mailto:)/i;

let libraries: Promise<[typeof import('@jvmr/pptx-to-html'), typeof import('dompurify')]> | null = null;

function loadLibraries() {
  libraries ??= Promise.all([import('@jvmr/pptx-to-html'), import('dompurify')]).catch((error: unknown) => {
    libraries = null;
    throw error;
  });
  return libraries;
}

const SANITIZE: Config = {
  RETURN_DOM_FRAGMENT: true,
  FORBID_TAGS: ['style', 'form', 'input', 'button', 'textarea', 'select', 'iframe', 'object', 'embed'],
};

type Purifier = ReturnType<typeof import('dompurify').default>;

function createPurifier(createDOMPurify: typeof import('dompurify').default): Purifier {
  const purifier = createDOMPurify(window);
  purifier.addHook('afterSanitizeAttributes', (node) => {
    if (node.nodeName !== 'A') return;
    const href = node.getAttribute('href');
    if (href !== null && !SAFE_LINK.test(href.trim())) node.removeAttribute('href');
    if (node.hasAttribute('href')) node.setAttribute('rel', 'noopener noreferrer');
  });
  return purifier;
}

/** One slide's HTML as inert nodes: no script, handler, form, frame or style element, safe links. */
export function sanitizeSlideHtml(createDOMPurify: typeof import('dompurify').default, html: string): DocumentFragment {
  return createPurifier(createDOMPurify).sanitize(html, SANITIZE) as unknown as DocumentFragment;
}

export async function openDeck(bytes: ArrayBuffer, container: HTMLElement): Promise<void> {
  const [{ pptxToHtml }, { default: createDOMPurify }] = await loadLibraries();
  const slides = await pptxToHtml(bytes.slice(0));
  const purifier = createPurifier(createDOMPurify);
  slides.forEach((html, index) => {
    const slide = document.createElement('div');
    slide.className = 'qvw-pptx-slide';
    slide.dataset.slideIndex = String(index);
    slide.append(purifier.sanitize(html, SANITIZE) as unknown as DocumentFragment);
    container.append(slide);
  });
}

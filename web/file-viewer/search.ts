// Text search over the rendered preview: marks every visible occurrence and scrolls to the first.
export interface TextSearch {
  /** Marks the query's occurrences (ignoring case) and answers how many there are. */
  search(query: string): number;
  clear(): void;
}

export const SEARCH_MATCH_CLASS = 'qvw-search-match';
/** Renderers put this attribute on parts the reader does not read as text, such as line-number gutters. */
export const SEARCH_SKIP_ATTRIBUTE = 'data-qvw-search-skip';

const SKIPPED_TAGS = new Set(['SCRIPT', 'STYLE', 'TEXTAREA', 'INPUT', 'BUTTON', 'NOSCRIPT', 'TEMPLATE']);

/** The root and the body of every same-origin frame inside it; other frames cannot be read. */
function searchRoots(root: HTMLElement): HTMLElement[] {
  const roots = [root];
  for (const frame of root.querySelectorAll('iframe')) {
    try {
      const body = frame.contentDocument?.body;
      if (body) roots.push(...searchRoots(body));
    } catch {
      // Another origin's document.
    }
  }
  return roots;
}

/** Whether the reader cannot see this element's text: it is hidden, a gutter, or not displayed. */
function isUnseen(element: Element): boolean {
  if (SKIPPED_TAGS.has(element.tagName)) return true;
  if (element.hasAttribute('hidden') || element.hasAttribute(SEARCH_SKIP_ATTRIBUTE)) return true;
  if (element.getAttribute('aria-hidden') === 'true') return true;
  // A closed details element shows its summary only.
  const parent = element.parentElement;
  if (parent?.tagName === 'DETAILS' && !parent.hasAttribute('open') && element.tagName !== 'SUMMARY') return true;
  const view = element.ownerDocument.defaultView;
  return view !== null && view.getComputedStyle(element).display === 'none';
}

function visibleTextNodes(root: HTMLElement): Text[] {
  const nodes: Text[] = [];
  if (isUnseen(root) && root.tagName !== 'BODY') return nodes;
  const walker = root.ownerDocument.createTreeWalker(root, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT, {
    acceptNode(node) {
      if (node.nodeType === Node.ELEMENT_NODE) {
        return isUnseen(node as Element) ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_SKIP;
      }
      const text = node as Text;
      if (!text.parentElement || text.data.trim() === '') return NodeFilter.FILTER_SKIP;
      return NodeFilter.FILTER_ACCEPT;
    },
  });
  for (let node = walker.nextNode(); node; node = walker.nextNode()) nodes.push(node as Text);
  return nodes;
}

function clearMarks(root: HTMLElement): void {
  const parents = new Set<Node>();
  for (const mark of root.querySelectorAll(`mark.${SEARCH_MATCH_CLASS}`)) {
    const parent = mark.parentNode;
    if (!parent) continue;
    parent.replaceChild(mark.ownerDocument.createTextNode(mark.textContent ?? ''), mark);
    parents.add(parent);
  }
  for (const parent of parents) parent.normalize();
}

/** Lower case, one code point at a time, so that the needle and the texts fold alike. */
function foldCase(text: string): string {
  let out = '';
  for (const character of text) out += character.toLowerCase();
  return out;
}

/**
 * A text folded to lower case with, for each unit of the folded text, where its character starts
 * and ends in the original: "İ" folds to two units, so offsets of the folded text are not the
 * original's.
 */
function foldWithOffsets(text: string): { folded: string; start: (at: number) => number; end: (at: number) => number } {
  const folded = foldCase(text);
  if (folded.length === text.length) return { folded, start: (at) => at, end: (at) => at + 1 };
  const starts: number[] = [];
  const ends: number[] = [];
  let offset = 0;
  for (const character of text) {
    const lower = character.toLowerCase();
    for (let i = 0; i < lower.length; i += 1) {
      starts.push(offset);
      ends.push(offset + character.length);
    }
    offset += character.length;
  }
  return { folded, start: (at) => starts[at], end: (at) => ends[at] };
}

function markNode(node: Text, needle: string): HTMLElement[] {
  const text = node.data;
  const { folded, start, end } = foldWithOffsets(text);
  const marks: HTMLElement[] = [];
  const parts: Node[] = [];
  const doc = node.ownerDocument;
  let from = 0;
  for (let at = folded.indexOf(needle); at !== -1; at = folded.indexOf(needle, at + needle.length)) {
    const first = start(at);
    const last = end(at + needle.length - 1);
    // A match that begins inside a folded character already marked is passed over.
    if (first < from) continue;
    if (first > from) parts.push(doc.createTextNode(text.slice(from, first)));
    const mark = doc.createElement('mark');
    mark.className = SEARCH_MATCH_CLASS;
    mark.textContent = text.slice(first, last);
    parts.push(mark);
    marks.push(mark);
    from = last;
  }
  if (marks.length === 0) return marks;
  if (from < text.length) parts.push(doc.createTextNode(text.slice(from)));
  node.replaceWith(...parts);
  return marks;
}

export function createTextSearch(root: HTMLElement): TextSearch {
  const clear = () => {
    for (const each of searchRoots(root)) clearMarks(each);
  };
  return {
    clear,
    search(query) {
      clear();
      const needle = foldCase(query.trim());
      if (needle === '') return 0;
      const marks: HTMLElement[] = [];
      for (const each of searchRoots(root)) {
        for (const node of visibleTextNodes(each)) marks.push(...markNode(node, needle));
      }
      const first = marks[0];
      if (first && typeof first.scrollIntoView === 'function') first.scrollIntoView({ block: 'center', inline: 'nearest' });
      return marks.length;
    },
  };
}

// A bare address in Chinese text runs on into the sentence: the literal-link rule ends it only at
// white space, and Chinese puts none after it. Full-width punctuation (」。，、！？；：）》 and the
// like) is never part of an address written bare, so the link ends before it and the rest is text.
import type { Link, Parent, Root, Text } from 'mdast';

/** Full-width and CJK punctuation, and the curly quotes, dashes and ellipsis of Chinese text. */
const FULL_WIDTH_PUNCTUATION = /[\u3000-\u303F\uFF01-\uFF0F\uFF1A-\uFF20\uFF3B-\uFF40\uFF5B-\uFF65\u2014\u2018-\u201F\u2026]/;

/** A link written as its bare address: its one text is the address (with the scheme it was given). */
function bareText(link: Link): Text | null {
  const only = link.children.length === 1 ? link.children[0] : undefined;
  if (only?.type !== 'text') return null;
  const text = only.value;
  return link.url === text || link.url === `http://${text}` || link.url === `mailto:${text}` ? only : null;
}

function endBareLinks(parent: Parent): void {
  for (let i = 0; i < parent.children.length; i++) {
    const node = parent.children[i]!;
    if (node.type === 'link') {
      const text = bareText(node);
      const cut = text ? text.value.search(FULL_WIDTH_PUNCTUATION) : -1;
      if (text && cut > 0) {
        const rest = text.value.slice(cut);
        text.value = text.value.slice(0, cut);
        node.url = node.url.slice(0, node.url.length - rest.length);
        if (node.position) delete node.position.end.offset;
        parent.children.splice(i + 1, 0, { type: 'text', value: rest });
      }
      continue;
    }
    if ('children' in node) endBareLinks(node as Parent);
  }
}

/** Remark plugin: ends every bare link at the first full-width punctuation mark in it. */
export function remarkEndBareLinks() {
  return (tree: Root) => endBareLinks(tree);
}

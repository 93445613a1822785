// Long runs of letters, digits, "+" and "/" (Base64, hex, the payload of a data address) offer the
// browser no place to break a line: laid out wrapped, a run of 100,000 characters holds the page for
// seconds, and parsing it as markdown costs as much again. A text shows such a run folded: its first
// LONG_RUN_SHOWN characters and a button for more, while the message's own text (what copy takes)
// stays whole. Markdown takes the runs out before parsing, a placeholder of private-use characters
// standing in, and puts them back into the tree (rehypeLongRuns) before it becomes elements.
import type { Element, ElementContent, Root, RootContent, Text } from 'hast';

/** Runs up to this length show as they are. */
export const LONG_RUN_MIN = 2_000;
/** Characters of a folded run shown at first, and the more that each press of its button shows. */
export const LONG_RUN_SHOWN = 2_000;
export const LONG_RUN_STEP = 20_000;
/** The tag of a folded run in the markdown tree; the renderer maps it to its component. */
export const LONG_RUN_TAG = 'vyt-long-run';

const OPEN = '\uE000';
const CLOSE = '\uE001';
const PLACEHOLDER = /\uE000([0-9a-z]+)\uE001/g;
// The parser writes the addresses of links and pictures percent-encoded.
const ENCODED_PLACEHOLDER = /%EE%80%80([0-9a-z]+)%EE%80%81/g;

// A run's first LONG_RUN_MIN + 1 characters, found only where a run starts (the look-behind), so no
// run is read again from each of its characters; its end is the next character of another kind.
// (One pattern with an open count reads fast texts slowly: it keeps a way back for every character.)
const RUN_START = new RegExp(`(?<![A-Za-z0-9+/])[A-Za-z0-9+/]{${LONG_RUN_MIN + 1}}`, 'g');
const RUN_END = /[^A-Za-z0-9+/]/g;

/** Start and end of every run longer than LONG_RUN_MIN. */
export function longRunSpans(text: string): [number, number][] {
  const spans: [number, number][] = [];
  if (text.length <= LONG_RUN_MIN) return spans;
  RUN_START.lastIndex = 0;
  for (let start = RUN_START.exec(text); start; start = RUN_START.exec(text)) {
    RUN_END.lastIndex = RUN_START.lastIndex;
    const end = RUN_END.exec(text)?.index ?? text.length;
    spans.push([start.index, end]);
    RUN_START.lastIndex = end;
  }
  return spans;
}

/** The text as plain pieces and long runs, in order. */
export function splitLongRuns(text: string): { text: string; run: boolean }[] {
  const parts: { text: string; run: boolean }[] = [];
  let at = 0;
  for (const [start, end] of longRunSpans(text)) {
    if (start > at) parts.push({ text: text.slice(at, start), run: false });
    parts.push({ text: text.slice(start, end), run: true });
    at = end;
  }
  if (at < text.length || parts.length === 0) parts.push({ text: text.slice(at), run: false });
  return parts;
}

export interface FoldedText {
  /** The text with every long run replaced by its placeholder. */
  source: string;
  runs: string[];
}

/**
 * The text for the markdown parser. A placeholder is a private-use character on each side of the
 * run's number: to the parser it reads as the letters it replaces, so the blocks, emphasis and links
 * around it parse as before. A text that already holds such a character is left alone.
 */
export function foldLongRuns(text: string): FoldedText {
  const spans = longRunSpans(text);
  if (spans.length === 0 || text.includes(OPEN)) return { source: text, runs: [] };
  const runs: string[] = [];
  let source = '';
  let at = 0;
  for (const [start, end] of spans) {
    source += `${text.slice(at, start)}${OPEN}${runs.length.toString(36)}${CLOSE}`;
    runs.push(text.slice(start, end));
    at = end;
  }
  return { source: source + text.slice(at), runs };
}

/** The text with its placeholders replaced by their runs again. */
export function unfoldLongRuns(text: string, runs: readonly string[]): string {
  const back = (whole: string, index: string) => runs[Number.parseInt(index, 36)] ?? whole;
  return text.replace(PLACEHOLDER, back).replace(ENCODED_PLACEHOLDER, back);
}

function runElement(run: string): Element {
  return { type: 'element', tagName: LONG_RUN_TAG, properties: { text: run }, children: [] };
}

/** A text node as its pieces, each placeholder a folded-run element. */
function foldedNodes(node: Text, runs: readonly string[]): ElementContent[] {
  const out: ElementContent[] = [];
  let at = 0;
  for (const match of node.value.matchAll(PLACEHOLDER)) {
    const run = runs[Number.parseInt(match[1], 36)];
    if (run === undefined) continue;
    if (match.index > at) out.push({ type: 'text', value: node.value.slice(at, match.index) });
    out.push(runElement(run));
    at = match.index + match[0].length;
  }
  if (at < node.value.length) out.push({ type: 'text', value: node.value.slice(at) });
  return out;
}

const isHighlighted = (node: Element) => {
  const names = node.properties.className;
  return node.tagName === 'code' && Array.isArray(names) && names.some((name) => String(name).startsWith('language-'));
};

function restore(node: Root | Element, runs: readonly string[], whole: boolean): void {
  if (node.type === 'element') {
    // Addresses and titles get their runs back whole: a data address must stay one.
    for (const [key, value] of Object.entries(node.properties)) {
      if (typeof value === 'string') node.properties[key] = unfoldLongRuns(value, runs);
    }
  }
  // A code block with a language hands its text to the highlighter as one string, so it gets the
  // runs back whole; any other text shows them folded.
  const inWhole = whole || (node.type === 'element' && isHighlighted(node));
  const children: RootContent[] = [];
  for (const child of node.children) {
    if (child.type === 'text' && child.value.includes(OPEN)) {
      if (inWhole) children.push({ type: 'text', value: unfoldLongRuns(child.value, runs) });
      else children.push(...foldedNodes(child, runs));
      continue;
    }
    if (child.type === 'element') restore(child, runs, inWhole);
    children.push(child);
  }
  node.children = children as typeof node.children;
}

/** The rehype plug-in that puts the runs of foldLongRuns back. */
export function rehypeLongRuns(runs: readonly string[]) {
  return (tree: Root) => {
    if (runs.length > 0) restore(tree, runs, false);
  };
}

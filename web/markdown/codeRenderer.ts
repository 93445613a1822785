// The highlighter's renderer written again, with the same elements out. The library's own one lists
// every selector of the style sheet anew for each token (One Dark has 138), so a twelve-line block
// took milliseconds to draw and a finished reply's blocks together most of a second. Here the list
// is made once per style sheet, a token's style once per class list, and a row that did not change
// since the last draw of its block keeps its element, so a growing block redraws only its new rows.
import { createElement, type CSSProperties, type ReactNode } from 'react';
import { createClassNameString, createStyleObject } from 'react-syntax-highlighter/dist/esm/create-element';

type Stylesheet = Record<string, CSSProperties>;

/** A node of the highlighter's syntax tree, as it hands it to a renderer. */
export interface CodeNode {
  type: 'element' | 'text';
  value?: string | number;
  tagName?: unknown;
  properties?: { className: string[]; style?: CSSProperties; [key: string]: unknown };
  children?: CodeNode[];
}

interface RendererProps {
  rows: CodeNode[];
  stylesheet: Stylesheet;
  useInlineStyles: boolean;
}

interface Sheet {
  /** Every class name some selector of the sheet names. */
  names: Set<string>;
  /** A token's style by its class list (tokens without a style of their own). */
  styles: Map<string, CSSProperties>;
}

const sheets = new WeakMap<Stylesheet, Sheet>();

function sheetOf(stylesheet: Stylesheet): Sheet {
  let sheet = sheets.get(stylesheet);
  if (!sheet) {
    const names = new Set<string>();
    for (const selector of Object.keys(stylesheet)) for (const name of selector.split('.')) names.add(name);
    sheet = { names, styles: new Map() };
    sheets.set(stylesheet, sheet);
  }
  return sheet;
}

function styleOf(classNames: string[], own: CSSProperties | undefined, stylesheet: Stylesheet, sheet: Sheet): CSSProperties {
  if (own !== undefined) return createStyleObject(classNames, { ...own }, stylesheet);
  const key = classNames.join(' ');
  let style = sheet.styles.get(key);
  if (!style) {
    style = createStyleObject(classNames, {}, stylesheet);
    sheet.styles.set(key, style);
  }
  return style;
}

function render(node: CodeNode, key: string, stylesheet: Stylesheet, useInlineStyles: boolean, sheet: Sheet): ReactNode {
  if (node.type === 'text') return node.value;
  if (!node.tagName) return undefined;
  const properties = node.properties!;
  const classNames = properties.className;
  let props: Record<string, unknown>;
  if (!useInlineStyles) {
    props = { ...properties, className: createClassNameString(classNames) };
  } else {
    // Class names the sheet styles become inline styles; the others stay, behind "token".
    const kept = (classNames.includes('token') ? ['token'] : []).concat(classNames.filter((name) => !sheet.names.has(name)));
    props = {
      ...properties,
      className: createClassNameString(kept) || undefined,
      style: styleOf(classNames, properties.style, stylesheet, sheet),
    };
  }
  const children = (node.children ?? []).map((child, i) => render(child, `code-segment-1-${i}`, stylesheet, useInlineStyles, sheet));
  return createElement(node.tagName as string, { key, ...props }, children);
}

function sameNode(a: CodeNode, b: CodeNode): boolean {
  if (a === b) return true;
  if (a.type !== b.type || a.value !== b.value || a.tagName !== b.tagName) return false;
  const pa = a.properties;
  const pb = b.properties;
  if (pa !== pb) {
    if (!pa || !pb || pa.style !== pb.style || Object.keys(pa).length !== Object.keys(pb).length) return false;
    for (const name of Object.keys(pa)) {
      if (name === 'className') {
        if (pa.className.length !== pb.className.length || pa.className.some((c, i) => c !== pb.className[i])) return false;
      } else if (pa[name] !== pb[name]) return false;
    }
  }
  const ca = a.children ?? [];
  const cb = b.children ?? [];
  return ca.length === cb.length && ca.every((child, i) => sameNode(child, cb[i]));
}

/**
 * A renderer for one code block (stable for the block's life, so the highlighter, a pure
 * component, still skips a block whose code did not change).
 */
export function createCodeRenderer(): (props: RendererProps) => ReactNode[] {
  let lastRows: CodeNode[] = [];
  let lastElements: ReactNode[] = [];
  let lastSheet: Stylesheet | null = null;
  let lastInline = true;
  return ({ rows, stylesheet, useInlineStyles }) => {
    const sheet = sheetOf(stylesheet);
    const reuse = stylesheet === lastSheet && useInlineStyles === lastInline;
    const elements = rows.map((row, i) =>
      reuse && i < lastRows.length && sameNode(lastRows[i], row)
        ? lastElements[i]
        : render(row, `code-segment-${i}`, stylesheet, useInlineStyles, sheet),
    );
    lastRows = rows;
    lastElements = elements;
    lastSheet = stylesheet;
    lastInline = useInlineStyles;
    return elements;
  };
}

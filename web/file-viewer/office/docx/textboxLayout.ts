// Rebuilds a text-box document (a dark band along the left edge with boxes on it, a column of boxes
// beside it) as pages 595 points wide from the anchors' geometry, or as a simple two-column article.
import { tryReadDocumentPart } from './part';
import { compactText, isHeadingLike } from './text';
import { extractDocxTextboxes, heightEstimate, isBand, isHeadingBox, type DocxTextbox } from './textboxes';

const PAGE_WIDTH_PT = 595;
const PAGE_MIN_HEIGHT_PT = 842;

export interface TextboxColumns {
  sidebar: Set<DocxTextbox>;
  main: Set<DocxTextbox>;
  splitX: number;
  sidebarLeft: number;
  mainLeft: number;
  sidebarWidth: number;
  mainWidth: number;
}

const SECTION_KINDS: ReadonlyArray<readonly [string, string]> = [
  ['教育背景', 'education'],
  ['专业技能', 'skills'],
  ['工作经历', 'work'],
  ['项目经验', 'projects'],
  ['自我评价', 'summary'],
  ['基本信息', 'profile'],
];

/** A fill light enough that white text on it would not be read. */
export function isLightFill(fill: string): boolean {
  const match = /^([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(fill);
  if (!match) return false;
  const [r, g, b] = match.slice(1).map((hex) => parseInt(hex, 16) / 255);
  return 0.2126 * r + 0.7152 * g + 0.0722 * b > 0.6;
}

function pt(value: number): string {
  return `${Math.round(value * 100) / 100}pt`;
}

function minOf(values: number[], empty: number): number {
  return values.length > 0 ? Math.min(...values) : empty;
}

export function splitTextboxColumns(
  boxes: readonly DocxTextbox[],
  leftOf: (box: DocxTextbox) => number,
): TextboxColumns {
  const xs = Array.from(new Set(boxes.map((box) => Math.round(box.x * 10) / 10))).sort((a, b) => a - b);
  let splitX = xs[0] ?? 0;
  if (xs.length >= 2) {
    let widest = -1;
    for (let i = 1; i < xs.length; i += 1) {
      const gap = xs[i] - xs[i - 1];
      if (gap > widest) {
        widest = gap;
        splitX = (xs[i] + xs[i - 1]) / 2;
      }
    }
  }
  const sidebar = boxes.filter((box) => box.x < splitX);
  const main = boxes.filter((box) => box.x >= splitX);
  return {
    sidebar: new Set(sidebar),
    main: new Set(main),
    splitX,
    sidebarLeft: Math.max(28, minOf(sidebar.map(leftOf), 28)),
    mainLeft: Math.max(210, minOf(main.map(leftOf), 210)),
    sidebarWidth: Math.min(180, Math.max(120, ...sidebar.map((box) => box.width))),
    mainWidth: Math.min(380, Math.max(280, ...main.map((box) => box.width))),
  };
}

export function sidebarBandWidth(columns: TextboxColumns): number {
  return Math.max(96, Math.min(columns.sidebarLeft + columns.sidebarWidth + 4, columns.mainLeft - 36));
}

/** Boxes by order, a heading anchored just after its body moved in front of it. */
export function readingOrder(boxes: readonly DocxTextbox[]): DocxTextbox[] {
  const placed: DocxTextbox[] = [];
  for (const box of [...boxes].sort((a, b) => a.order - b.order)) {
    const previous = placed[placed.length - 1];
    const beforePrevious = placed[placed.length - 2];
    if (
      isHeadingBox(box) &&
      previous !== undefined &&
      !isHeadingBox(previous) &&
      (beforePrevious === undefined || !isHeadingBox(beforePrevious))
    ) {
      placed.splice(placed.length - 1, 0, box);
    } else {
      placed.push(box);
    }
  }
  return placed;
}

/** A heading box and the body box right after it become one box. */
export function mergeHeadings(boxes: readonly DocxTextbox[]): DocxTextbox[] {
  const merged: DocxTextbox[] = [];
  for (let i = 0; i < boxes.length; i += 1) {
    const box = boxes[i];
    const next = boxes[i + 1];
    if (isHeadingBox(box) && next !== undefined && !isHeadingBox(next)) {
      merged.push({ ...box, paragraphs: [box.paragraphs[0], ...next.paragraphs] });
      i += 1;
    } else {
      merged.push(box);
    }
  }
  return merged;
}

export function sectionKindOf(text: string): string | undefined {
  const compact = compactText(text);
  return SECTION_KINDS.find(([word]) => compact.includes(word))?.[1];
}

export function buildTextboxBlock(box: DocxTextbox, extraClasses: readonly string[] = []): HTMLElement {
  const block = document.createElement('section');
  block.classList.add('qvw-docx-textbox-block', ...extraClasses);
  const paragraphs = [...box.paragraphs];
  if (box.fill !== undefined) {
    block.classList.add('qvw-docx-textbox-block-filled');
    block.style.setProperty('--qvw-docx-textbox-fill', `#${box.fill}`);
    if (isLightFill(box.fill)) block.classList.add('qvw-docx-textbox-block-light-fill');
    // A filled bar often carries its title last in the part.
    if (paragraphs.length >= 2 && isHeadingLike(paragraphs[paragraphs.length - 1])) {
      paragraphs.unshift(paragraphs.pop() as string);
    }
  }
  paragraphs.forEach((text, index) => {
    const element = document.createElement(index === 0 ? 'h3' : 'p');
    element.textContent = text;
    block.append(element);
  });
  const kind = paragraphs.length > 0 ? sectionKindOf(paragraphs[0]) : undefined;
  if (kind) block.classList.add(`qvw-docx-textbox-section-${kind}`);
  return block;
}

function createPage(): HTMLElement {
  const page = document.createElement('article');
  page.className = 'qvw-document qvw-docx-textbox-page';
  page.style.setProperty('--qvw-docx-textbox-page-width', pt(PAGE_WIDTH_PT));
  return page;
}

function setSidebarProperties(page: HTMLElement, band: DocxTextbox, columns: TextboxColumns): void {
  page.style.setProperty('--qvw-docx-textbox-sidebar-bg', `#${band.fill ?? ''}`);
  page.style.setProperty('--qvw-docx-textbox-sidebar-width', pt(sidebarBandWidth(columns)));
}

interface Flow {
  side: 'sidebar' | 'main';
  left: number;
  top: number;
  width: number;
}

/** Places the boxes one under another; answers where the flow ends, in points. */
function placeFlow(page: HTMLElement, boxes: readonly DocxTextbox[], flow: Flow): number {
  if (boxes.length === 0) return flow.top;
  const container = document.createElement('div');
  container.classList.add('qvw-docx-textbox-page-flow', `qvw-docx-textbox-page-${flow.side}-flow`);
  container.style.left = pt(flow.left);
  container.style.top = pt(flow.top);
  container.style.width = pt(flow.width);
  let end = flow.top;
  for (const box of readingOrder(boxes)) {
    container.append(buildTextboxBlock(box, ['qvw-docx-textbox-flow-block']));
    end += heightEstimate(box) + 10;
  }
  page.append(container);
  return end;
}

function flowColumns(
  page: HTMLElement,
  sidebarBoxes: readonly DocxTextbox[],
  mainBoxes: readonly DocxTextbox[],
  markHeadings: boolean,
): void {
  const aside = document.createElement('aside');
  aside.className = 'qvw-docx-textbox-page-flow-sidebar';
  const main = document.createElement('main');
  main.className = 'qvw-docx-textbox-page-flow-main';
  const blockOf = (box: DocxTextbox) => {
    const classes = ['qvw-docx-textbox-flow-block'];
    if (markHeadings && isHeadingBox(box)) classes.push('qvw-docx-textbox-section-heading');
    return buildTextboxBlock(box, classes);
  };
  aside.append(...sidebarBoxes.map(blockOf));
  main.append(...mainBoxes.map(blockOf));
  page.classList.add('qvw-docx-textbox-page-flow-layout');
  page.append(aside, main);
}

function continuationPage(
  group: readonly DocxTextbox[],
  band: DocxTextbox | undefined,
  columns: TextboxColumns,
): HTMLElement {
  const page = createPage();
  const sidebarList = group.filter((box) => columns.sidebar.has(box));
  const mainList = group.filter((box) => columns.main.has(box));
  if (band && (sidebarList.length > 0 || mainList.length > 0)) {
    setSidebarProperties(page, band, columns);
    flowColumns(page, mergeHeadings(readingOrder(sidebarList)), readingOrder(mainList), true);
    page.classList.add('qvw-docx-textbox-continuation-flow-layout');
    return page;
  }
  if (band) {
    page.classList.add('qvw-docx-textbox-page-has-sidebar');
    setSidebarProperties(page, band, columns);
  }
  const sidebarEnd = placeFlow(page, sidebarList, {
    side: 'sidebar',
    left: columns.sidebarLeft,
    top: 42,
    width: columns.sidebarWidth,
  });
  const mainEnd = placeFlow(page, mainList, { side: 'main', left: columns.mainLeft, top: 42, width: columns.mainWidth });
  page.style.minHeight = pt(Math.max(PAGE_MIN_HEIGHT_PT, sidebarEnd + 36, mainEnd + 36));
  return page;
}

/** The page reconstruction; false when the document does not have its shape. */
export function renderDocxTextboxPage(
  element: HTMLElement,
  boxes: readonly DocxTextbox[],
  records: readonly DocxTextbox[],
): boolean {
  const pageBoxes = boxes.filter((box) => box.relativeV === 'page');
  const flowBoxes = boxes.filter((box) => box.relativeV !== 'page');
  if (pageBoxes.length < 3 || flowBoxes.length < 4) return false;

  const bands = records.filter(isBand);
  const breaks = bands.slice(1);
  const firstBreak = breaks[0]?.order ?? Infinity;
  const placed = pageBoxes.filter((box) => box.order < firstBreak);
  const flowing = flowBoxes.filter((box) => box.order < firstBreak && box.y >= -5);
  const hoisted = (box: DocxTextbox) => box.relativeV !== 'page' && box.y < -5;
  const rest = boxes.filter((box) => box.order >= firstBreak || hoisted(box));

  let groups = breaks.map((start, index) => {
    const end = breaks[index + 1]?.order ?? Infinity;
    return boxes.filter(
      (box) => (box.order >= start.order && box.order < end) || (index === 0 && box.order < firstBreak && hoisted(box)),
    );
  });
  groups = groups.filter((group) => group.length > 0);
  if (groups.length === 0) groups = [rest];

  if (placed.length < 3) return false;

  const left = Math.min(...placed.map((box) => box.x));
  const right = Math.max(...placed.map((box) => box.x + Math.max(box.width, 24)));
  const contentWidth = Math.max(420, right - left + 36);
  const pageWidth = Math.max(PAGE_WIDTH_PT, contentWidth);
  const leftOf = (box: DocxTextbox) => box.x - left + (pageWidth - contentWidth) / 2;
  const topOf = (box: DocxTextbox) => Math.max(0, box.y + 24);

  const columns = splitTextboxColumns([...placed, ...flowing, ...rest], leftOf);
  let band: DocxTextbox | undefined;
  for (const candidate of bands) {
    if (!band || candidate.width * candidate.height > band.width * band.height) band = candidate;
  }

  const continuation = () =>
    groups.filter((group) => group.length > 0).map((group) => continuationPage(group, band, columns));

  if (band) {
    const firstPage = [...placed, ...flowing];
    const sidebarList = firstPage.filter((box) => columns.sidebar.has(box)).sort((a, b) => a.order - b.order);
    const mainList = firstPage
      .filter((box) => columns.main.has(box))
      .sort((a, b) => {
        const aPage = a.relativeV === 'page' ? 0 : 1;
        const bPage = b.relativeV === 'page' ? 0 : 1;
        if (aPage !== bPage) return aPage - bPage;
        if (Math.abs(a.y - b.y) > 12) return a.y - b.y;
        return a.order - b.order;
      });
    if (sidebarList.length >= 2 && mainList.length >= 2) {
      const page = createPage();
      setSidebarProperties(page, band, columns);
      flowColumns(page, mergeHeadings(sidebarList), mainList, false);
      element.append(page, ...continuation());
      return true;
    }
  }

  const page = createPage();
  if (band) {
    page.classList.add('qvw-docx-textbox-page-has-sidebar');
    setSidebarProperties(page, band, columns);
  }
  let bottom = 0;
  let sidebarBottom = -Infinity;
  let mainBottom = -Infinity;
  for (const box of placed) {
    const inSidebar = columns.sidebar.has(box);
    const classes = ['qvw-docx-textbox-page-block'];
    if (box.fill !== undefined && inSidebar) classes.push('qvw-docx-textbox-page-filled-block');
    if (box.paragraphs.length <= 2 && box.fill === undefined) classes.push('qvw-docx-textbox-page-title-block');
    classes.push(inSidebar ? 'qvw-docx-textbox-page-sidebar-block' : 'qvw-docx-textbox-page-main-block');
    const block = buildTextboxBlock(box, classes);
    block.style.left = pt(leftOf(box));
    block.style.top = pt(topOf(box));
    block.style.width = pt(Math.max(24, box.width));
    if (box.height > 0) block.style.minHeight = pt(box.height);
    page.append(block);
    const boxBottom = topOf(box) + Math.max(box.height, heightEstimate(box));
    bottom = Math.max(bottom, boxBottom);
    if (inSidebar) sidebarBottom = Math.max(sidebarBottom, boxBottom);
    else mainBottom = Math.max(mainBottom, boxBottom);
  }
  const sidebarEnd = placeFlow(
    page,
    flowing.filter((box) => columns.sidebar.has(box)),
    {
      side: 'sidebar',
      left: columns.sidebarLeft,
      top: sidebarBottom === -Infinity ? bottom + 18 : sidebarBottom + 14,
      width: columns.sidebarWidth,
    },
  );
  const mainEnd = placeFlow(
    page,
    flowing.filter((box) => columns.main.has(box)),
    {
      side: 'main',
      left: columns.mainLeft,
      top: mainBottom === -Infinity ? bottom + 18 : mainBottom + 14,
      width: columns.mainWidth,
    },
  );
  page.style.minHeight = pt(Math.max(PAGE_MIN_HEIGHT_PT, bottom + 36, sidebarEnd + 36, mainEnd + 36));
  element.append(page, ...continuation());
  return true;
}

function renderTwoColumnArticle(element: HTMLElement, boxes: readonly DocxTextbox[]): void {
  const article = document.createElement('article');
  article.className = 'qvw-document qvw-docx-textbox-layout';
  const sidebar = document.createElement('section');
  sidebar.className = 'qvw-docx-textbox-sidebar';
  const main = document.createElement('section');
  main.className = 'qvw-docx-textbox-main';
  const threshold = boxes.some((box) => box.x < 0) ? 0 : Math.min(...boxes.map((box) => box.x)) + 72;
  const blocks: HTMLElement[] = [];
  for (const box of [...boxes].sort((a, b) => a.order - b.order)) {
    const inSidebar = box.x < threshold && box.width < 260;
    const block = buildTextboxBlock(box, [
      inSidebar ? 'qvw-docx-textbox-sidebar-block' : 'qvw-docx-textbox-main-block',
    ]);
    blocks.push(block);
    (inSidebar ? sidebar : main).append(block);
  }
  if (sidebar.childElementCount === 0 || main.childElementCount === 0) article.append(...blocks);
  else article.append(sidebar, main);
  element.append(article);
}

/** Shows a text-box document from its anchors; false when it cannot (the caller falls back). */
export async function renderDocxTextboxLayout(element: HTMLElement, bytes: ArrayBuffer): Promise<boolean> {
  try {
    const xml = await tryReadDocumentPart(bytes);
    if (xml === null) return false;
    const records = extractDocxTextboxes(xml);
    const boxes = records.filter((record) => record.paragraphs.length > 0);
    if (boxes.length < 4) return false;
    if (renderDocxTextboxPage(element, boxes, records)) return true;
    renderTwoColumnArticle(element, boxes);
    return true;
  } catch {
    return false;
  }
}

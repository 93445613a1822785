// The toolbar above the viewport: queue navigation, the viewer commands, the zoom the renderer
// reports, download, full screen, print, text search and the host's own actions.
import './styles/toolbar.css';
import { printViewport } from './print';
import { createTextSearch } from './search';
import { viewerMessages } from './messages';
import type { ToolbarAction, ToolbarContext, ToolbarOptions, ViewerFile, ViewerMessages } from './types';
import { getFileUrl, releaseFileUrl } from './utils';

/** What the toolbar needs of the viewer. */
export interface ToolbarQueue {
  getLength(): number;
  next(): Promise<void>;
  previous(): Promise<void>;
  command(name: string): boolean | undefined;
}

export interface ToolbarController {
  element: HTMLDivElement;
  update(file: ViewerFile, index: number, length: number): void;
  setCommandSupport(test: (name: string) => boolean): void;
  getContext(): ToolbarContext;
  setZoom(zoom?: number | null): void;
  destroy(): void;
}

type MessageKey = keyof ViewerMessages;

// Labels and titles name message keys; the zoom buttons show signs, which need no words.
const BUILT_IN: Record<string, { label: MessageKey | { sign: string }; title: MessageKey }> = {
  previous: { label: 'toolbarPrevious', title: 'toolbarPreviousTitle' },
  next: { label: 'toolbarNext', title: 'toolbarNextTitle' },
  queue: { label: { sign: '' }, title: 'toolbarQueueTitle' },
  'zoom-out': { label: { sign: '-' }, title: 'toolbarZoomOutTitle' },
  'zoom-in': { label: { sign: '+' }, title: 'toolbarZoomInTitle' },
  'zoom-reset': { label: { sign: '100%' }, title: 'toolbarZoomResetTitle' },
  'rotate-right': { label: 'toolbarRotate', title: 'toolbarRotateTitle' },
  download: { label: 'toolbarDownload', title: 'toolbarDownloadTitle' },
  fullscreen: { label: 'toolbarFullscreen', title: 'toolbarFullscreenTitle' },
  print: { label: 'toolbarPrint', title: 'toolbarPrintTitle' },
  search: { label: 'toolbarSearch', title: 'toolbarSearchTitle' },
};

const COMMAND_ITEMS = new Set(['zoom-out', 'zoom-in', 'zoom-reset', 'rotate-right']);
const ZOOM_COMMANDS = ['zoom-in', 'zoom-out', 'zoom-reset'];

const SVG_NS = 'http://www.w3.org/2000/svg';
const ICON_TAGS = new Set([
  'svg', 'g', 'path', 'circle', 'rect', 'line', 'polyline', 'polygon', 'ellipse', 'defs', 'title', 'desc',
]);
const ICON_ATTRIBUTES = new Set([
  'aria-hidden', 'class', 'cx', 'cy', 'd', 'fill', 'focusable', 'height', 'id', 'points', 'r', 'rx', 'ry', 'stroke',
  'stroke-linecap', 'stroke-linejoin', 'stroke-width', 'transform', 'viewBox', 'width', 'x', 'x1', 'x2', 'y', 'y1',
  'y2',
]);
const ICON_ATTRIBUTES_LOWER = new Set([...ICON_ATTRIBUTES].map((name) => name.toLowerCase()));
const SCRIPT_VALUE = /^(?:javascript:|vbscript:|data:text\/html)/i;

function iconAttributeAllowed(name: string, value: string): boolean {
  const lower = name.toLowerCase();
  if (lower.startsWith('on') || lower.includes(':')) return false;
  if (!ICON_ATTRIBUTES.has(name) && !ICON_ATTRIBUTES_LOWER.has(lower) && !lower.startsWith('data-')) return false;
  return !SCRIPT_VALUE.test(value.trimStart());
}

function rebuildIconNode(node: Node, into: Node): void {
  if (node.nodeType === Node.TEXT_NODE) {
    if ((node.textContent ?? '').trim() !== '') into.appendChild(document.createTextNode(node.textContent ?? ''));
    return;
  }
  if (node.nodeType !== Node.ELEMENT_NODE) return;
  const source = node as Element;
  const tag = source.localName.toLowerCase();
  if (!ICON_TAGS.has(tag)) return;
  // The HTML parser lower-cases names; SVG wants viewBox written as such.
  const element = document.createElementNS(SVG_NS, tag);
  for (const attribute of source.attributes) {
    if (!iconAttributeAllowed(attribute.name, attribute.value)) continue;
    const name = attribute.name.toLowerCase() === 'viewbox' ? 'viewBox' : attribute.name;
    element.setAttribute(name, attribute.value);
  }
  for (const child of source.childNodes) rebuildIconNode(child, element);
  into.appendChild(element);
}

/** Rebuilds an SVG icon text from allowed elements and attributes only. */
export function sanitizeSvgIcon(svg: string): DocumentFragment {
  const template = document.createElement('template');
  template.innerHTML = svg.trim();
  const fragment = document.createDocumentFragment();
  for (const child of template.content.childNodes) rebuildIconNode(child, fragment);
  return fragment;
}

/** Hands the file to the browser's download. */
export function downloadViewerFile(file: ViewerFile): void {
  const url = getFileUrl(file);
  const link = document.createElement('a');
  link.href = url;
  link.download = file.name;
  link.rel = 'noopener';
  link.hidden = true;
  document.body.append(link);
  link.click();
  setTimeout(() => {
    link.remove();
    releaseFileUrl(url, file.url !== undefined);
  }, 0);
}

function zoomText(zoom: number): string {
  return `${Math.round(zoom * 100)}%`;
}

function normalizeOptions(option: true | ToolbarOptions): ToolbarOptions {
  if (option === true) return { zoom: true, rotate: true, download: true, fullscreen: true, print: true, search: true };
  return option;
}

export function createToolbar(
  option: boolean | ToolbarOptions | undefined,
  viewport: HTMLElement,
  queue: ToolbarQueue,
  messages: Partial<ViewerMessages> = viewerMessages['zh-CN'],
): ToolbarController | undefined {
  if (!option) return undefined;
  const settings = normalizeOptions(option);
  // A locale without a table of its own leaves texts out: a button keeps the default word rather than none.
  const text = (key: MessageKey) => messages[key] ?? viewerMessages['zh-CN'][key];
  const element = document.createElement('div');
  element.className = 'qvw-toolbar';
  element.setAttribute('role', 'toolbar');
  element.setAttribute('aria-label', text('toolbar'));
  const initialLength = queue.getLength();
  const multiple = initialLength > 1;

  let file: ViewerFile | undefined;
  let index = 0;
  let length = initialLength;
  let zoom: number | undefined;
  let support: (name: string) => boolean = () => false;
  const commandButtons: Array<{ button: HTMLButtonElement; command: string }> = [];
  const actionButtons: Array<{ button: HTMLButtonElement; action: ToolbarAction }> = [];
  const search = createTextSearch(viewport);
  let searchInput: HTMLInputElement | undefined;
  let searchCount: HTMLSpanElement | undefined;
  let previousButton: HTMLButtonElement | undefined;
  let nextButton: HTMLButtonElement | undefined;
  let queueText: HTMLSpanElement | undefined;
  let resetButton: HTMLButtonElement | undefined;
  const cleanups: Array<() => void> = [];

  const builtInLabel = (id: string) => {
    const label = BUILT_IN[id].label;
    return typeof label === 'string' ? text(label) : label.sign;
  };
  const labelOf = (id: string) => settings.labels?.[id] ?? builtInLabel(id);
  const titleOf = (id: string) => settings.titles?.[id] ?? settings.labels?.[id] ?? text(BUILT_IN[id].title);

  const listen = <K extends keyof HTMLElementEventMap>(
    target: HTMLElement,
    type: K,
    handler: (event: HTMLElementEventMap[K]) => void,
  ) => {
    target.addEventListener(type, handler);
    cleanups.push(() => target.removeEventListener(type, handler));
  };

  const context = (): ToolbarContext => ({
    file,
    index,
    length,
    viewport,
    canPrevious: index > 0,
    canNext: index < length - 1,
    zoom,
    zoomLabel: zoom === undefined ? undefined : zoomText(zoom),
    previous: () => queue.previous(),
    next: () => queue.next(),
    command: (name) => queue.command(name),
    canCommand: (name) => support(name),
    refreshCommandSupport,
    setZoom,
    download: () => {
      if (file) downloadViewerFile(file);
    },
    fullscreen: () => {
      const target = element.parentElement;
      if (target && typeof target.requestFullscreen === 'function') {
        target.requestFullscreen().catch(() => {});
      }
    },
    print: () => printViewport(viewport, { title: text('printTitle'), page: text('printPage') }),
    search: (query) => search.search(query),
    clearSearch: () => search.clear(),
  });

  const rerender = () => {
    if (!settings.render) return;
    const content = settings.render(context());
    element.replaceChildren(...(content ? [content] : []));
  };

  const evaluateActions = () => {
    for (const { button, action } of actionButtons) {
      const flag = (value: ToolbarAction['disabled']) =>
        typeof value === 'function' ? Boolean(value(context())) : Boolean(value);
      button.disabled = flag(action.disabled);
      button.hidden = flag(action.hidden);
    }
  };

  const showZoom = () => {
    if (resetButton) setButtonLabel(resetButton, zoom === undefined ? labelOf('zoom-reset') : zoomText(zoom));
  };

  function refreshCommandSupport() {
    for (const { button, command } of commandButtons) button.disabled = !support(command);
    evaluateActions();
    rerender();
  }

  function setZoom(value?: number | null) {
    zoom = typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : undefined;
    showZoom();
    evaluateActions();
    rerender();
  }

  const showQueue = () => {
    if (previousButton) previousButton.disabled = index <= 0;
    if (nextButton) nextButton.disabled = index >= length - 1;
    if (queueText) queueText.textContent = `${index + 1} / ${length}`;
  };

  function makeButton(title: string, label: string, icon: string | Element | undefined): HTMLButtonElement {
    const button = document.createElement('button');
    button.type = 'button';
    button.title = title;
    button.setAttribute('aria-label', title);
    if (icon !== undefined) {
      const holder = document.createElement('span');
      holder.className = 'qvw-toolbar-icon';
      holder.setAttribute('aria-hidden', 'true');
      holder.append(typeof icon === 'string' ? sanitizeSvgIcon(icon) : icon.cloneNode(true));
      const text = document.createElement('span');
      text.className = 'qvw-toolbar-label';
      text.textContent = label;
      button.append(holder, text);
    } else {
      button.textContent = label;
    }
    return button;
  }

  function setButtonLabel(button: HTMLButtonElement, label: string) {
    const text = button.querySelector('.qvw-toolbar-label');
    if (text) text.textContent = label;
    else button.textContent = label;
  }

  const itemAllowed: Record<string, () => boolean> = {
    previous: () => multiple,
    next: () => multiple,
    queue: () => multiple,
    'zoom-out': () => Boolean(settings.zoom),
    'zoom-in': () => Boolean(settings.zoom),
    'zoom-reset': () => Boolean(settings.zoom),
    'rotate-right': () => Boolean(settings.rotate),
    download: () => settings.download !== false,
    fullscreen: () => settings.fullscreen !== false,
    print: () => Boolean(settings.print),
    search: () => settings.search !== false,
  };

  function makeItem(id: string): HTMLElement {
    const icon = settings.icons?.[id];
    if (id === 'queue') {
      queueText = document.createElement('span');
      queueText.className = 'qvw-toolbar-queue';
      queueText.title = titleOf(id);
      return queueText;
    }
    if (id === 'search') {
      const box = document.createElement('div');
      box.className = 'qvw-toolbar-search';
      box.title = titleOf(id);
      const input = document.createElement('input');
      input.type = 'search';
      input.placeholder = labelOf(id);
      input.setAttribute('aria-label', titleOf(id));
      const count = document.createElement('span');
      count.className = 'qvw-toolbar-search-count';
      listen(input, 'input', () => {
        const matches = search.search(input.value);
        count.textContent = input.value === '' ? '' : String(matches);
      });
      box.append(input, count);
      searchInput = input;
      searchCount = count;
      return box;
    }
    const button = makeButton(titleOf(id), labelOf(id), icon);
    button.dataset.qvwToolbarItem = id;
    if (COMMAND_ITEMS.has(id)) {
      button.disabled = true;
      commandButtons.push({ button, command: id });
      listen(button, 'click', () => void queue.command(id));
      if (id === 'zoom-reset') resetButton = button;
    } else if (id === 'previous') {
      previousButton = button;
      listen(button, 'click', () => void queue.previous());
    } else if (id === 'next') {
      nextButton = button;
      listen(button, 'click', () => void queue.next());
    } else {
      const operation = id as 'download' | 'fullscreen' | 'print';
      listen(button, 'click', () => context()[operation]());
    }
    return button;
  }

  function makeAction(action: ToolbarAction): HTMLButtonElement {
    const button = makeButton(action.title ?? action.label, action.label, action.icon);
    if (action.className) button.classList.add(...action.className.split(/\s+/).filter(Boolean));
    button.dataset.qvwToolbarAction = action.id;
    listen(button, 'click', () => action.onClick?.(context()));
    actionButtons.push({ button, action });
    return button;
  }

  if (settings.render) {
    rerender();
  } else {
    const ids = settings.order ?? [
      'previous', 'next', 'queue', 'zoom-out', 'zoom-in', 'zoom-reset', 'rotate-right', 'download', 'fullscreen',
      'print', 'search',
    ];
    const actions = settings.actions ?? [];
    for (const id of ids) {
      if (Object.hasOwn(BUILT_IN, id)) {
        if (itemAllowed[id]()) element.append(makeItem(id));
      } else {
        const action = actions.find((candidate) => candidate.id === id);
        if (action) element.append(makeAction(action));
      }
    }
    if (!settings.order) {
      // A stable sort keeps actions of equal order in their list order.
      const sorted = [...actions].sort((a, b) => (a.order ?? 0) - (b.order ?? 0));
      for (const action of sorted) element.append(makeAction(action));
    }
    showQueue();
    evaluateActions();
  }

  return {
    element,
    update(nextFile, nextIndex, nextLength) {
      file = nextFile;
      index = nextIndex;
      length = nextLength;
      zoom = undefined;
      showZoom();
      search.clear();
      if (searchInput) searchInput.value = '';
      if (searchCount) searchCount.textContent = '';
      support = () => false;
      for (const { button } of commandButtons) button.disabled = true;
      showQueue();
      evaluateActions();
      rerender();
    },
    setCommandSupport(test) {
      support = test;
      if (!ZOOM_COMMANDS.some((name) => test(name))) {
        zoom = undefined;
        showZoom();
      }
      refreshCommandSupport();
    },
    getContext: context,
    setZoom,
    destroy() {
      search.clear();
      for (const cleanup of cleanups.splice(0)) cleanup();
      element.replaceChildren();
    },
  };
}

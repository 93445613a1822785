// The PDF view: one column of pages, each drawn on a canvas with a transparent text layer over it,
// drawn when it comes near the visible part of the column and, in long documents, dropped again
// when it leaves it.
import '../styles/pdf.css';
import { createEncryptedNotice, isEncryptionError } from '../core';
import { SEARCH_SKIP_ATTRIBUTE } from '../search';
import type { PluginInstance, ViewerFile, ViewerSize } from '../types';
import { multiplyTransforms, releaseFileUrl } from '../utils';
import { loadPdfjs } from './assets';
import { installStreamIterator } from './streamIterator';
import {
  UNLOAD_ABOVE_PAGES,
  applyViewCommand,
  clampPdfZoom,
  describePdfError,
  isBlankCanvas,
  isPdfCommand,
  normalizeRotation,
  outputRatio,
  pageBox,
  pageScale,
  pdfExtensionOf,
  summaryPairs,
  type ViewState,
} from './layout';
import { documentParams, setPdfWorker, type PdfViewOptions } from './options';
import { pageSizeOf, readPageSize, readUnknownPageSizes } from './pageSizes';
import type { PdfDocumentProxy, PdfLoadingTask, PdfPageViewport, PdfRenderTask, PdfTextItem } from './pdfjsTypes';
import { PDF_TEXTS, pageLoadingText } from './texts';

const ROOT_MARGIN = '400px 0px 400px 0px';
const RESIZE_DELAY_MS = 120;

interface PageRecord {
  wrapper: HTMLDivElement;
  canvas: HTMLCanvasElement | null;
  renderTask: PdfRenderTask | null;
  rendered: boolean;
  /** Reported inside the observed region since it was last left; only such a page can leave it. */
  near: boolean;
  /** Bumped whenever a draw of this page is abandoned, so that its late steps do nothing. */
  draw: number;
}

function element<K extends keyof HTMLElementTagNameMap>(tag: K, className = '', text?: string): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function placeholder(index: number): HTMLDivElement {
  const skeleton = element('div', 'qvw-pdf-skeleton', pageLoadingText(index + 1));
  // A placeholder is no page text: the toolbar's search passes it by.
  skeleton.setAttribute(SEARCH_SKIP_ATTRIBUTE, '');
  return skeleton;
}

function cancelTask(task: PdfRenderTask | null): void {
  try {
    task?.cancel();
  } catch {
    // A task that already ended may refuse; nothing is left to stop.
  }
}

function destroyQuietly(target: { destroy?(): unknown; cleanup?(): unknown } | null | undefined): void {
  if (!target) return;
  try {
    const result = typeof target.destroy === 'function' ? target.destroy() : target.cleanup?.();
    if (result instanceof Promise) result.catch(() => {});
  } catch {
    // Ending a document that failed half-way may throw; the view is gone either way.
  }
}

/** The error panel of a file pdf.js would not open. */
export function createPdfErrorPanel(options: Pick<PdfViewOptions, 'fileName' | 'fileUrl' | 'fallbackTitle'>, error: unknown): HTMLElement {
  const panel = element('div', 'qvw-fallback');
  const title = element('strong', '', options.fallbackTitle ?? PDF_TEXTS.fallbackTitle);
  const reason = element('span', '', `${describePdfError(error)} ${options.fileName}`);
  const link = document.createElement('a');
  link.href = options.fileUrl;
  link.download = options.fileName;
  link.textContent = PDF_TEXTS.download;
  panel.append(title, reason, link);
  return panel;
}

function failedView(options: PdfViewOptions, error: unknown, loadingTask: PdfLoadingTask | null): PluginInstance {
  const { viewport, fileUrl, fileName } = options;
  viewport.classList.add('qvw-center');
  const file: ViewerFile = {
    source: fileUrl,
    url: fileUrl,
    name: fileName,
    extension: pdfExtensionOf(fileName),
    mimeType: 'application/pdf',
    size: options.fileSize,
  };
  const notice = isEncryptionError(error)
    ? createEncryptedNotice(file, fileUrl, {
        title: options.encryptedTitle ?? PDF_TEXTS.encryptedTitle,
        message: options.encryptedMessage ?? PDF_TEXTS.encryptedMessage,
        action: options.encryptedAction ?? PDF_TEXTS.encryptedAction,
      })
    : createPdfErrorPanel(options, error);
  viewport.append(notice);
  return {
    canCommand: () => false,
    command: () => false,
    resize: () => {},
    destroy() {
      notice.remove();
      viewport.classList.remove('qvw-center');
      destroyQuietly(loadingTask);
      if (options.revokeUrlOnDestroy) releaseFileUrl(fileUrl, options.isExternal);
    },
  };
}

async function openDocument(options: PdfViewOptions): Promise<{ task: PdfLoadingTask | null; document?: PdfDocumentProxy; error?: unknown }> {
  let task: PdfLoadingTask | null = null;
  try {
    // A module the caller loaded itself reads streams the same way, so it gets the same fix.
    installStreamIterator();
    const pdfjs = options.pdfjs ?? (await loadPdfjs());
    setPdfWorker(pdfjs, options.workerSrc);
    let source: Record<string, unknown> = { url: options.fileUrl };
    if (options.useFetchData) {
      const response = await fetch(options.fileUrl);
      if (!response.ok) throw new Error(`Failed to load PDF data: ${response.status} ${response.statusText}`);
      source = { data: new Uint8Array(await response.arrayBuffer()) };
    }
    task = pdfjs.getDocument({ ...source, ...documentParams(options) });
    return { task, document: await task.promise };
  } catch (error) {
    return { task, error };
  }
}


export async function renderPdfDocument(options: PdfViewOptions): Promise<PluginInstance> {
  const { viewport, toolbar } = options;
  const view = element('div', 'qvw-pdf-viewer');
  if (options.title) view.append(element('strong', 'qvw-pdf-viewer-title', options.title));
  const summary = element('div', 'qvw-pdf-summary');
  summary.hidden = true;
  summary.setAttribute('aria-hidden', 'true');
  const column = element('div', 'qvw-pdf qvw-pdf-pages');
  view.append(summary, column);
  viewport.append(view);

  const opened = await openDocument(options);
  const loadingTask = opened.task;
  if (!opened.document) {
    view.remove();
    return failedView(options, opened.error, loadingTask);
  }
  const pdf = opened.document;
  // The column is laid out from the first page's size alone: asking pdf.js for every page first
  // would make a long document wait for its first drawn page. The other sizes come afterwards
  // and correct their boxes (see correctSizes).
  let sizes: ViewerSize[];
  try {
    sizes = new Array<ViewerSize>(pdf.numPages).fill(await readPageSize(pdf, 1));
  } catch (error) {
    view.remove();
    destroyQuietly(pdf);
    return failedView(options, error, loadingTask);
  }
  /** Pages whose own size is known; the others have the first page's until theirs comes. */
  const known = new Set<number>([0]);

  let state: ViewState = { zoom: clampPdfZoom(options.zoom), rotation: 0 };
  let size: ViewerSize = options.size;
  let records: PageRecord[] = [];
  let observer: IntersectionObserver | null = null;
  let resizeTimer: ReturnType<typeof setTimeout> | undefined;
  let layoutRound = 0;
  /** The width the pages were last laid out for. */
  let laidOutWidth = size.width;
  let destroyed = false;
  const unloads = sizes.length > UNLOAD_ABOVE_PAGES;

  const refreshSummary = () => {
    summary.replaceChildren(
      ...summaryPairs(sizes, options.fit, state.zoom).map(([label, value]) => {
        const pair = document.createElement('span');
        pair.append(element('span', '', label), element('strong', '', value));
        return pair;
      }),
    );
  };

  /** Stops every draw of the given records: their elements are about to be dropped. */
  const abandon = (list: PageRecord[]) => {
    for (const record of list) {
      record.draw++;
      cancelTask(record.renderTask);
      record.renderTask = null;
    }
  };

  const buildTextLayer = (items: ReadonlyArray<PdfTextItem | object>, pageViewport: PdfPageViewport, scale: number, box: ViewerSize) => {
    const layer = element('div', 'qvw-pdf-text-layer');
    layer.style.width = `${box.width}px`;
    layer.style.height = `${box.height}px`;
    const fitted: Array<[HTMLSpanElement, number]> = [];
    for (const item of items as PdfTextItem[]) {
      if (typeof item.str !== 'string' || item.str.trim() === '' || !Array.isArray(item.transform)) continue;
      const m = multiplyTransforms(pageViewport.transform, item.transform);
      const fontSize = Math.hypot(m[2], m[3]);
      const span = document.createElement('span');
      span.textContent = item.str;
      span.style.fontSize = `${fontSize}px`;
      span.style.fontFamily = item.fontName ? `"${item.fontName.replace(/["\\]/g, '\\$&')}"` : 'sans-serif';
      span.style.left = `${m[4]}px`;
      span.style.top = `${m[5] - fontSize}px`;
      span.style.transformOrigin = '0% 0%';
      layer.append(span);
      if (typeof item.width === 'number' && item.width > 0) fitted.push([span, item.width * scale]);
    }
    return { layer, fitted };
  };

  let settleFirstDraw = () => {};
  const firstDraw = new Promise<void>((resolve) => (settleFirstDraw = resolve));

  const drawPage = async (index: number) => {
    const record = records[index];
    if (!record || record.rendered) return;
    try {
      await drawRecord(index, record);
    } finally {
      // A relayout that dropped this draw draws the first page again: that draw lets the others go.
      if (index === 0 && (destroyed || records[0] === record)) settleFirstDraw();
    }
  };

  const drawRecord = async (index: number, record: PageRecord) => {
    record.rendered = true;
    const draw = ++record.draw;
    const live = () => !destroyed && records[index] === record && record.draw === draw;
    try {
      // Every other page waits until the first one is drawn, text layer and all: drawn beside it,
      // it would share the worker and this thread with it and hold back what the user looks at.
      if (index !== 0) {
        await firstDraw;
        if (!live()) return;
      }
      const page = await pdf.getPage(index + 1);
      if (!live()) return;
      if (!known.has(index)) correctSizes([[index, pageSizeOf(page)]]);
      const scale = pageScale(sizes[index], state, size, options.fit);
      // A rotation handed to pdf.js replaces the page's own turn (its /Rotate): the view's is added to it.
      const pageViewport = page.getViewport({ scale, rotation: normalizeRotation((page.rotate ?? 0) + state.rotation) });
      const ratio = outputRatio(window.devicePixelRatio);
      const box = { width: Math.floor(pageViewport.width), height: Math.floor(pageViewport.height) };
      const canvas = element('canvas', 'qvw-pdf-page');
      canvas.width = Math.floor(box.width * ratio);
      canvas.height = Math.floor(box.height * ratio);
      canvas.style.width = `${box.width}px`;
      canvas.style.height = `${box.height}px`;
      const context = canvas.getContext('2d');
      if (!context) throw new Error('Canvas 2D context is not available.');
      record.canvas = canvas;
      record.wrapper.replaceChildren(canvas);
      const task = page.render({
        canvasContext: context,
        canvas,
        viewport: pageViewport,
        ...(ratio !== 1 && { transform: [ratio, 0, 0, ratio, 0, 0] }),
      });
      record.renderTask = task;
      try {
        await task.promise;
      } finally {
        if (record.renderTask === task) record.renderTask = null;
      }
      if (!live()) return;
      const text = await page.getTextContent();
      if (!live()) return;
      const { layer, fitted } = buildTextLayer(text.items, pageViewport, scale, box);
      record.wrapper.append(layer);
      // Measure every span first and write afterwards, so that the page is laid out once.
      const widths = fitted.map(([span]) => span.getBoundingClientRect().width);
      fitted.forEach(([span, target], i) => {
        if (widths[i] > 0 && Math.abs(widths[i] - target) > 1) span.style.transform = `scaleX(${target / widths[i]})`;
      });
      if (layer.childElementCount === 0 && isBlankCanvas(canvas, context)) {
        record.wrapper.append(element('div', 'qvw-pdf-empty', PDF_TEXTS.blankPage));
      }
    } catch (error) {
      // A draw that was abandoned (dropped, relaid out, destroyed) ends quietly.
      if (!live()) return;
      console.error(`Failed to render PDF page ${index + 1}:`, error);
      record.rendered = false;
      record.canvas = null;
      record.wrapper.replaceChildren(element('div', 'qvw-pdf-error', PDF_TEXTS.pageError));
    }
  };

  /**
   * Takes pages' own sizes and resizes their boxes, keeping the page at the top of the view where
   * it was on the screen: a box above it that grows or shrinks moves the scroll by as much.
   */
  const correctSizes = (found: ReadonlyArray<readonly [number, ViewerSize]>) => {
    const changed = found.filter(([index, next]) => {
      known.add(index);
      const old = sizes[index];
      sizes[index] = next;
      return old.width !== next.width || old.height !== next.height;
    });
    if (changed.length === 0 || records.length === 0) return;
    const top = column.scrollTop;
    const anchor = records.find((record) => record.wrapper.offsetTop + record.wrapper.offsetHeight > top) ?? null;
    const offset = anchor ? anchor.wrapper.offsetTop - top : 0;
    for (const [index, base] of changed) {
      const record = records[index];
      if (!record) continue;
      const box = pageBox(base, state.rotation, pageScale(base, state, size, options.fit));
      record.wrapper.style.width = `${box.width}px`;
      record.wrapper.style.height = `${box.height}px`;
    }
    if (anchor) column.scrollTop = anchor.wrapper.offsetTop - offset;
    refreshSummary();
  };

  /** Reads the sizes not known yet, a batch at a time, once the first page has had its turn. */
  const readOtherSizes = () => readUnknownPageSizes(pdf, sizes.length, known, () => destroyed, correctSizes);

  const unloadPage = (index: number) => {
    const record = records[index];
    if (!record?.rendered) return;
    abandon([record]);
    record.canvas = null;
    record.rendered = false;
    record.wrapper.replaceChildren(placeholder(index));
  };

  const layout = () => {
    observer?.disconnect();
    observer = null;
    refreshSummary();
    toolbar?.setZoom(state.zoom);
    abandon(records);
    column.replaceChildren();
    records = [];
    laidOutWidth = size.width;
    const round = ++layoutRound;
    if (typeof IntersectionObserver === 'function') {
      observer = new IntersectionObserver(
        (entries) => {
          for (const entry of entries) {
            const index = Number((entry.target as HTMLElement).dataset.pageIndex);
            const record = records[index];
            if (!record || record.wrapper !== entry.target) continue;
            if (entry.isIntersecting) {
              record.near = true;
              void drawPage(index);
            } else if (record.near) {
              // The first report of a page far away is no leaving: the first pages drawn ahead stay.
              record.near = false;
              if (unloads && record.rendered) unloadPage(index);
            }
          }
        },
        { root: column, rootMargin: ROOT_MARGIN },
      );
    }
    sizes.forEach((base, index) => {
      const box = pageBox(base, state.rotation, pageScale(base, state, size, options.fit));
      const wrapper = element('div', 'qvw-pdf-page-wrapper');
      wrapper.dataset.pageIndex = String(index);
      wrapper.style.width = `${box.width}px`;
      wrapper.style.height = `${box.height}px`;
      wrapper.append(placeholder(index));
      column.append(wrapper);
      records.push({ wrapper, canvas: null, renderTask: null, rendered: false, near: false, draw: 0 });
      if (observer) observer.observe(wrapper);
      else void drawPage(index);
    });
    if (observer) {
      setTimeout(() => {
        if (destroyed || round !== layoutRound) return;
        const first = unloads ? Math.min(2, records.length) : records.length;
        for (let index = 0; index < first; index++) void drawPage(index);
      }, 0);
    }
  };

  layout();
  // The first page is drawn before the worker is asked for the other pages' sizes.
  void (async () => {
    if (sizes.length < 2) return;
    await firstDraw;
    await readOtherSizes();
  })();

  return {
    canCommand: (name) => isPdfCommand(name),
    command(name) {
      const next = applyViewCommand(state, name);
      if (!next || destroyed) return false;
      state = next;
      layout();
      return true;
    },
    resize(next) {
      if (destroyed) return;
      size = next;
      clearTimeout(resizeTimer);
      // Only the width sets the pages' scale: a new height alone (the viewer's status line going
      // away once the view is ready) keeps the boxes, and the draws under way, as they are.
      if (options.fit === 'actual' || next.width === laidOutWidth) return;
      resizeTimer = setTimeout(layout, RESIZE_DELAY_MS);
    },
    destroy() {
      if (destroyed) return;
      destroyed = true;
      settleFirstDraw();
      toolbar?.setZoom(undefined);
      clearTimeout(resizeTimer);
      observer?.disconnect();
      observer = null;
      abandon(records);
      records = [];
      view.remove();
      destroyQuietly(pdf);
      destroyQuietly(loadingTask);
      if (options.revokeUrlOnDestroy) releaseFileUrl(options.fileUrl, options.isExternal);
    },
  };
}

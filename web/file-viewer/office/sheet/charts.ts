// Simple charts redrawn from the workbook's chart parts as SVG.
import { createSection } from '../../utils';
import { elementsByLocalName, localNameOf, parseXml } from '../parts';
import { openZip } from '../zip';

export interface ChartSeries {
  name: string;
  values: number[];
}

export interface WorkbookChart {
  name: string;
  type: string;
  title: string;
  categories: string[];
  series: ChartSeries[];
}

const SVG_NS = 'http://www.w3.org/2000/svg';
const PALETTE = ['#2563eb', '#059669', '#d97706', '#dc2626', '#7c3aed'];
const PLOT = { x: 48, y: 24, width: 552, height: 178 };
const MARKER_LIMIT = 80;
const SUMMARY_VALUES = 12;

function firstChild(element: Element, name: string): Element | undefined {
  return Array.from(element.children).find((child) => localNameOf(child) === name);
}

function textsUnder(element: Element | undefined): string[] {
  if (!element) return [];
  return Array.from(element.getElementsByTagNameNS('*', '*'))
    .filter((node) => node.localName === 'v' || node.localName === 't')
    .map((node) => node.textContent ?? '');
}

export function parseChartXml(xml: string, fileName: string): WorkbookChart | null {
  const doc = parseXml(xml);
  if (!doc) return null;
  const all = Array.from(doc.getElementsByTagNameNS('*', '*'));
  const typeElement = all.find((element) => element.localName !== 'chart' && element.localName.endsWith('Chart'));
  const type = typeElement ? typeElement.localName.slice(0, -'Chart'.length).toLowerCase() : 'chart';
  const titleElement = elementsByLocalName(doc, 'title')[0];
  const title = textsUnder(titleElement).find((text) => text.trim() !== '') ?? fileName.replace(/\.xml$/i, '');
  let categories: string[] = [];
  const series: ChartSeries[] = [];
  elementsByLocalName(doc, 'ser').forEach((ser, index) => {
    const tx = firstChild(ser, 'tx');
    const name = textsUnder(tx).find((text) => text.trim() !== '')?.trim() || `系列 ${index + 1}`;
    const valElement = firstChild(ser, 'val');
    const values = valElement
      ? elementsByLocalName(valElement, 'v')
          .map((v) => Number.parseFloat(v.textContent ?? ''))
          .filter((n) => Number.isFinite(n))
      : [];
    if (values.length === 0) return;
    const seriesCategories = textsUnder(firstChild(ser, 'cat'));
    if (categories.length === 0 && seriesCategories.length > 0) categories = seriesCategories;
    series.push({ name, values });
  });
  if (series.length === 0) return null;
  return { name: fileName, type, title, categories, series };
}

/** Every readable chart part, sorted by name; rejects for bytes that are not a ZIP archive. */
export async function readWorkbookCharts(bytes: ArrayBuffer): Promise<WorkbookChart[]> {
  const archive = await openZip(bytes);
  const parts = archive.entries
    .filter((entry) => !entry.dir && /^xl\/charts\/chart[^/]*\.xml$/i.test(entry.name))
    .map((entry) => entry.name)
    .sort();
  const charts: WorkbookChart[] = [];
  for (const part of parts) {
    let xml: string;
    try {
      xml = await archive.text(part);
    } catch {
      continue;
    }
    const chart = parseChartXml(xml, part.slice(part.lastIndexOf('/') + 1));
    if (chart) charts.push(chart);
  }
  return charts;
}

function svgElement<K extends keyof SVGElementTagNameMap>(name: K, attributes: Record<string, string | number>) {
  const element = document.createElementNS(SVG_NS, name);
  for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, String(value));
  return element;
}

/** The chart drawing: axes, bars or lines per series, and a legend. */
export function renderChartSvg(chart: WorkbookChart): SVGSVGElement {
  const svg = svgElement('svg', { class: 'qvw-chart-svg', role: 'img', viewBox: '0 0 640 260' });
  svg.setAttribute('aria-label', chart.title);
  const bottomEdge = PLOT.y + PLOT.height;
  svg.append(
    svgElement('line', { class: 'qvw-chart-axis', x1: PLOT.x, y1: PLOT.y, x2: PLOT.x, y2: bottomEdge }),
    svgElement('line', { class: 'qvw-chart-axis', x1: PLOT.x, y1: bottomEdge, x2: PLOT.x + PLOT.width, y2: bottomEdge }),
  );
  const all = chart.series.flatMap((series) => series.values);
  const top = Math.max(1, ...all);
  const bottom = Math.min(0, ...all);
  const span = top - bottom || 1;
  const yOf = (value: number) => PLOT.y + PLOT.height - ((value - bottom) / span) * PLOT.height;
  const isBar = chart.type.includes('bar') || chart.type.includes('col');
  const seriesCount = chart.series.length;
  chart.series.forEach((series, i) => {
    const colour = PALETTE[i % PALETTE.length];
    const n = series.values.length;
    const step = n > 1 ? PLOT.width / (n - 1) : PLOT.width;
    const points = series.values.map((value, k) => ({ x: PLOT.x + k * step, y: yOf(value) }));
    if (isBar) {
      const width = Math.max(4, Math.min(28, step * 0.6)) / Math.max(1, seriesCount);
      const zero = yOf(0);
      points.forEach((point, k) => {
        const y = Math.min(zero, point.y);
        svg.append(
          svgElement('rect', {
            x: point.x - (width * seriesCount) / 2 + i * width,
            y,
            width,
            height: Math.max(1, Math.abs(zero - point.y)),
            fill: colour,
            'data-index': k,
          }),
        );
      });
    } else {
      svg.append(
        svgElement('polyline', {
          points: points.map((point) => `${point.x.toFixed(1)},${point.y.toFixed(1)}`).join(' '),
          fill: 'none',
          stroke: colour,
          'stroke-width': 3,
          'stroke-linecap': 'round',
          'stroke-linejoin': 'round',
        }),
      );
      for (const point of points.slice(0, MARKER_LIMIT)) {
        svg.append(svgElement('circle', { cx: point.x, cy: point.y, r: 3, fill: colour }));
      }
    }
    const legendX = 52 + i * 118;
    const legendY = 236;
    svg.append(svgElement('rect', { x: legendX, y: legendY - 10, width: 12, height: 12, rx: 2, fill: colour }));
    const label = svgElement('text', { class: 'qvw-chart-label', x: legendX + 18, y: legendY });
    label.textContent = series.name.length > 16 ? `${series.name.slice(0, 16)}...` : series.name;
    svg.append(label);
  });
  return svg;
}

// The chart element's kind (barChart → "bar") as the user reads it.
const CHART_KINDS: Record<string, string> = {
  bar: '条形图', bar3d: '条形图', line: '折线图', line3d: '折线图', pie: '饼图', pie3d: '饼图', ofpie: '复合饼图',
  doughnut: '圆环图', area: '面积图', area3d: '面积图', scatter: '散点图', bubble: '气泡图', radar: '雷达图',
  stock: '股价图', surface: '曲面图', surface3d: '曲面图',
};

export function chartKindText(type: string): string {
  return CHART_KINDS[type] ?? '图表';
}

function createChartCard(chart: WorkbookChart): HTMLElement {
  const card = document.createElement('article');
  card.className = 'qvw-chart-card';
  const header = document.createElement('header');
  const title = document.createElement('h4');
  title.textContent = chart.title;
  const meta = document.createElement('span');
  meta.textContent = `${chartKindText(chart.type)} · ${chart.series.length} 个系列`;
  header.append(title, meta);
  const details = document.createElement('details');
  details.className = 'qvw-details qvw-chart-data';
  details.setAttribute('aria-hidden', 'true');
  const summary = document.createElement('summary');
  summary.textContent = '数据摘要';
  const list = document.createElement('ul');
  for (const series of chart.series) {
    const item = document.createElement('li');
    const shown = series.values.slice(0, SUMMARY_VALUES).join(', ');
    const more = series.values.length > SUMMARY_VALUES ? ` ... 共 ${series.values.length} 项` : '';
    item.textContent = `${series.name}: ${shown}${more}`;
    list.append(item);
  }
  details.append(summary, list);
  card.append(header, renderChartSvg(chart), details);
  return card;
}

export function createChartSection(charts: readonly WorkbookChart[]): HTMLElement {
  const section = createSection('表格图表预览');
  section.classList.add('qvw-chart-section');
  const grid = document.createElement('div');
  grid.className = 'qvw-chart-grid';
  for (const chart of charts) grid.append(createChartCard(chart));
  section.append(grid);
  return section;
}

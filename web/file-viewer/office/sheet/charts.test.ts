import { buildZip } from '../../../test/zipBuilder';
import { chartKindText, createChartSection, parseChartXml, readWorkbookCharts, renderChartSvg, type WorkbookChart } from './charts';

const C = 'xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"';

function series(name: string | null, values: Array<string | number>, categories: string[] = []): string {
  const tx = name === null ? '' : `<c:tx><c:strRef><c:f>Sheet1!$B$1</c:f><c:strCache><c:pt idx="0"><c:v>${name}</c:v></c:pt></c:strCache></c:strRef></c:tx>`;
  const cat = categories.length
    ? `<c:cat><c:strRef><c:f>Sheet1!$A$2:$A$4</c:f><c:strCache>${categories.map((text, i) => `<c:pt idx="${i}"><c:v>${text}</c:v></c:pt>`).join('')}</c:strCache></c:strRef></c:cat>`
    : '';
  const val = `<c:val><c:numRef><c:f>Sheet1!$B$2:$B$4</c:f><c:numCache>${values.map((v, i) => `<c:pt idx="${i}"><c:v>${v}</c:v></c:pt>`).join('')}</c:numCache></c:numRef></c:val>`;
  return `<c:ser>${tx}${cat}${val}</c:ser>`;
}

function chartXml(type: string, body: string, title = ''): string {
  const titleXml = title ? `<c:title><c:tx><c:rich><a:p><a:r><a:t>${title}</a:t></a:r></a:p></c:rich></c:tx></c:title>` : '';
  return `<?xml version="1.0"?><c:chartSpace ${C}><c:chart>${titleXml}<c:plotArea><c:${type}>${body}</c:${type}></c:plotArea></c:chart></c:chartSpace>`;
}

describe('parseChartXml', () => {
  it('reads type, title, series names, finite values and the first categories', () => {
    const xml = chartXml('barChart', series('收入', [1, 'x', 3]) + series(null, [4, 5, 6], ['一', '二', '三']), '季度');
    expect(parseChartXml(xml, 'chart1.xml')).toEqual({
      name: 'chart1.xml',
      type: 'bar',
      title: '季度',
      categories: ['一', '二', '三'],
      series: [
        { name: '收入', values: [1, 3] },
        { name: '系列 2', values: [4, 5, 6] },
      ],
    });
  });

  it.each<[string, string, Partial<WorkbookChart> | null]>([
    ['a line chart titled by its file name', chartXml('lineChart', series('a', [1])), { type: 'line', title: 'chart7' }],
    ['a chart without a known type', chartXml('surface', series('a', [1])), { type: 'chart' }],
    ['series without values are dropped', chartXml('pieChart', series('a', ['x']) + series('b', [2])), { series: [{ name: 'b', values: [2] }] }],
    ['a chart without series is skipped', chartXml('barChart', series('a', [])), null],
    ['broken XML is skipped', '<c:chartSpace', null],
  ])('%s', (_name, xml, expected) => {
    const chart = parseChartXml(xml, 'chart7.xml');
    if (expected === null) expect(chart).toBeNull();
    else expect(chart).toMatchObject(expected);
  });
});

describe('readWorkbookCharts', () => {
  it('reads every chart part sorted by name and skips broken ones', async () => {
    const bytes = buildZip([
      { name: 'xl/charts/chart2.xml', data: chartXml('lineChart', series('b', [2])) },
      { name: 'xl/charts/chart10.xml', data: chartXml('barChart', series('c', [3])) },
      { name: 'XL/Charts/Chart1.xml', data: chartXml('pieChart', series('a', [1])) },
      { name: 'xl/charts/chart3.xml', data: '<broken' },
      { name: 'xl/charts/_rels/chart1.xml.rels', data: '<x/>' },
    ]);
    expect((await readWorkbookCharts(bytes)).map((chart) => [chart.name, chart.type])).toEqual([
      ['Chart1.xml', 'pie'],
      ['chart10.xml', 'bar'],
      ['chart2.xml', 'line'],
    ]);
  });

  it('rejects bytes that are not a ZIP archive', async () => {
    await expect(readWorkbookCharts(new TextEncoder().encode('a,b\n1,2').buffer)).rejects.toThrow();
  });
});

describe('renderChartSvg', () => {
  const bar: WorkbookChart = {
    name: 'chart1.xml',
    type: 'bar',
    title: '<b>t</b>',
    categories: ['a', 'b', 'c'],
    series: [
      { name: 'one', values: [1, 2, 3] },
      { name: 'a series name longer than sixteen', values: [3, 2, 1] },
    ],
  };

  it('draws six bars of equal width grouped around each category position', () => {
    const svg = renderChartSvg(bar);
    expect(svg.getAttribute('viewBox')).toBe('0 0 640 260');
    expect(svg.getAttribute('aria-label')).toBe('<b>t</b>');
    const bars = Array.from(svg.querySelectorAll('rect[data-index]'));
    expect(bars).toHaveLength(6);
    const widths = new Set(bars.map((rect) => rect.getAttribute('width')));
    expect(widths.size).toBe(1);
    const width = Number([...widths][0]);
    // Three points, step 276: each bar is 28 wide (capped) shared by two series.
    expect(width).toBe(14);
    const xs = bars.map((rect) => Number(rect.getAttribute('x')));
    for (let k = 0; k < 3; k += 1) {
      const centre = 48 + k * 276;
      expect([xs[k], xs[k + 3]]).toEqual([centre - width, centre]);
    }
    // Top 3 spans the plot height: the value 3 reaches the top edge, from the zero line at the bottom.
    expect(Number(bars[2].getAttribute('y'))).toBeCloseTo(24);
    expect(Number(bars[2].getAttribute('height'))).toBeCloseTo(178);
    expect(bars.map((rect) => rect.getAttribute('fill'))).toEqual(['#2563eb', '#2563eb', '#2563eb', '#059669', '#059669', '#059669']);
  });

  it('cuts legend names to 16 characters and keeps them as text', () => {
    const labels = Array.from(renderChartSvg(bar).querySelectorAll('.qvw-chart-label')).map((text) => text.textContent);
    expect(labels).toEqual(['one', 'a series name lo...']);
  });

  it('draws a line with markers at the first 80 points, on a scale that reaches below zero', () => {
    const values = Array.from({ length: 100 }, (_, i) => i - 50);
    const svg = renderChartSvg({ name: 'c', type: 'line', title: 't', categories: [], series: [{ name: 's', values }] });
    const line = svg.querySelector('polyline')!;
    expect(line.getAttribute('stroke-width')).toBe('3');
    const points = line.getAttribute('points')!.split(' ');
    expect(points).toHaveLength(100);
    expect(points[0]).toBe('48.0,202.0');
    expect(points[99]).toBe('600.0,24.0');
    expect(svg.querySelectorAll('circle')).toHaveLength(80);
  });

  it.each([
    ['bar', '条形图'],
    ['line3d', '折线图'],
    ['doughnut', '圆环图'],
    ['chart', '图表'],
    ['somethingnew', '图表'],
  ])('names a %s chart in Chinese', (type, text) => {
    expect(chartKindText(type)).toBe(text);
  });

  it('puts cards with a bounded data summary into the chart section', () => {
    const long = { ...bar, series: [{ name: 'n', values: Array.from({ length: 15 }, (_, i) => i) }] };
    const section = createChartSection([bar, long]);
    expect(section.querySelector('h3')?.textContent).toBe('表格图表预览');
    const cards = section.querySelectorAll('.qvw-chart-grid .qvw-chart-card');
    expect(cards).toHaveLength(2);
    expect(cards[0].querySelector('header span')?.textContent).toBe('条形图 · 2 个系列');
    expect(cards[0].querySelector('h4')?.textContent).toBe('<b>t</b>');
    expect(cards[0].querySelector('b')).toBeNull();
    expect(cards[1].querySelector('.qvw-chart-data li')?.textContent).toBe('n: 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 ... 共 15 项');
  });
});

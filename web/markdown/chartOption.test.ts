// What a chart fence's text means, and the layout fixes of chart options.
import { chartStateOf, normalizeChartOption } from './chartOption';

describe('chart text', () => {
  test.each([
    ['{"series": []}', 'ready'],
    ['  {"a": 1}\n', 'ready'],
    ['[1, 2]', 'error'],
    ['null', 'error'],
    ['42', 'error'],
    ['{"series": [', 'loading'],
    ['{"series": [{"type": "bar"', 'loading'],
    ['', 'loading'],
    ['{"data": [1, 2', 'loading'],
    // Incomplete, yet ending like a value: an error until the rest arrives.
    ['{"data": [1, 2]  \n', 'error'],
    ['{"a": 1}}', 'error'],
    ['not json }', 'error'],
  ])('%j is %s', (text, kind) => {
    expect(chartStateOf(text).kind).toBe(kind);
  });
});

describe('normalizeChartOption', () => {
  test('a titled pie with a horizontal legend and a ring gets the centre and a ring that fits', () => {
    const option = { title: { text: 'T' }, legend: {}, series: [{ type: 'pie', radius: ['40%', '70%'] }] };
    const result = normalizeChartOption(option);
    expect(result.series).toEqual([{ type: 'pie', center: ['50%', '62%'], radius: ['37%', '52%'] }]);
    expect(result.legend).toEqual({ top: 54 });
    // The given option is not changed at its top level.
    expect(option.legend).toEqual({});
    expect(option.series[0]).toEqual({ type: 'pie', radius: ['40%', '70%'] });
  });

  test.each([
    ['no title, legend at the top', { legend: {}, series: { type: 'pie' } }, [{ type: 'pie', center: ['50%', '58%'], radius: '55%' }]],
    ['legend at the bottom', { legend: { bottom: 0 }, series: [{ type: 'pie', radius: ['60%', '80%'] }] }, [{ type: 'pie', center: ['50%', '47%'], radius: ['35%', '50%'] }]],
    ['ring with a small hole', { title: {}, legend: [{}], series: [{ type: 'pie', radius: ['20%', '70%'] }, { type: 'funnel' }] }, [{ type: 'pie', center: ['50%', '62%'], radius: ['20%', '52%'] }, { type: 'funnel' }]],
    ['radius as a number', { legend: {}, series: [{ type: 'pie', radius: 80 }] }, [{ type: 'pie', center: ['50%', '58%'], radius: '55%' }]],
  ])('pie: %s', (_name, option, series) => {
    expect(normalizeChartOption(option).series).toEqual(series);
  });

  test.each([
    ['no title and no legend', { series: [{ type: 'pie', radius: ['40%', '70%'] }] }],
    ['a vertical legend', { title: {}, legend: { orient: 'vertical', top: 80 }, series: [{ type: 'pie' }] }],
    ['a legend of another kind', { title: {}, legend: true, series: [{ type: 'bar' }] }],
  ])('left as it is: %s', (_name, option) => {
    expect(normalizeChartOption(option)).toEqual(option);
  });

  test('a titled bar chart with a named y axis and seven legend entries', () => {
    const option = {
      title: { text: 'T' },
      yAxis: [{}, { name: '金额' }],
      legend: { data: ['a', 'b', 'c', 'd', 'e', 'f', 'g'] },
      series: [{ type: 'bar' }],
    };
    const result = normalizeChartOption(option);
    expect(result.grid).toEqual({ top: '14%', bottom: '15%', containLabel: true });
    expect(result.legend).toEqual({ data: option.legend.data, top: 54 });
  });

  test.each([
    ['title, unnamed axis, no legend', { title: {}, yAxis: { name: '  ' }, series: { type: 'line' } }, { top: '10%', containLabel: true }],
    ['legend counted from the series', { legend: [{}, 5], series: [{ type: 'scatter' }, { type: 'line' }] }, { bottom: '12%', containLabel: true }],
    ['a grid object is merged, the margins win', { title: {}, grid: { left: 8, top: 1 }, series: [{ type: 'candlestick' }] }, { left: 8, top: '10%', containLabel: true }],
    ['a grid list is left alone', { title: {}, grid: [{ top: 1 }], series: [{ type: 'bar' }] }, [{ top: 1 }]],
    ['no margin, no grid', { series: [{ type: 'bar' }] }, undefined],
  ])('cartesian: %s', (_name, option, grid) => {
    expect(normalizeChartOption(option).grid).toEqual(grid);
  });

  test('a legend list gets the top on each element', () => {
    expect(normalizeChartOption({ title: 'x', legend: [{}, { top: 60 }, 'odd'], series: [] }).legend).toEqual([{ top: 54 }, { top: 60 }, { top: 54 }]);
  });

  test.each([
    [{ bottom: 0 }, false, { bottom: 0 }],
    [{ top: 80 }, false, { top: 80 }],
    [{ top: 5 }, false, { top: 12 }],
    [{ top: '5%' }, false, { top: 12 }],
    [{ top: 5 }, true, { top: 54 }],
    [{ top: '5%' }, true, { top: 54 }],
    [{ top: 12, bottom: 0 }, true, { top: 54, bottom: 0 }],
  ])('legend %j with title %s becomes %j', (legend, titled, expected) => {
    const option = titled ? { title: {}, legend } : { legend };
    expect(normalizeChartOption(option).legend).toEqual(expected);
  });
});

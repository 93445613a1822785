// What a chart fence's text means, and the layout fixes applied to a chart option before drawing.

export type ChartOption = Record<string, unknown>;

export type ChartState = { kind: 'ready'; option: ChartOption } | { kind: 'loading' } | { kind: 'error' };

/** Ready when the text is a JSON object; still arriving while it neither parses nor ends a value. */
export function chartStateOf(code: string): ChartState {
  let value: unknown;
  try {
    value = JSON.parse(code);
  } catch {
    const end = code.trimEnd();
    return end.endsWith('}') || end.endsWith(']') ? { kind: 'error' } : { kind: 'loading' };
  }
  if (typeof value === 'object' && value !== null && !Array.isArray(value)) return { kind: 'ready', option: value as ChartOption };
  return { kind: 'error' };
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const CARTESIAN_TYPES = new Set(['bar', 'line', 'scatter', 'candlestick']);

function placeLegend(legend: Record<string, unknown>, legendTop: number): Record<string, unknown> {
  const copy = { ...legend };
  if ('bottom' in copy && !('top' in copy)) return copy;
  if (!(typeof copy.top === 'number' && copy.top >= legendTop)) copy.top = legendTop;
  return copy;
}

function hasNamedYAxis(yAxis: unknown): boolean {
  const axes = Array.isArray(yAxis) ? yAxis : [yAxis];
  return axes.some((axis) => isObject(axis) && typeof axis.name === 'string' && axis.name.trim() !== '');
}

/** A shallow copy of the option with the title, legend, grid and pie layout made to fit the block. */
export function normalizeChartOption(option: ChartOption): ChartOption {
  const copy: ChartOption = { ...option };
  const hasTitle = copy.title !== undefined && copy.title !== null;
  const legendTop = hasTitle ? 54 : 12;

  const hasLegend = copy.legend !== undefined && copy.legend !== null;
  if (hasLegend) {
    if (Array.isArray(copy.legend)) copy.legend = copy.legend.map((item: unknown) => placeLegend(isObject(item) ? item : {}, legendTop));
    else if (isObject(copy.legend)) copy.legend = placeLegend(copy.legend, legendTop);
    else return copy;
  }

  const series: unknown[] = Array.isArray(copy.series) ? copy.series : isObject(copy.series) ? [copy.series] : [];
  const cartesian = series.some((s) => isObject(s) && typeof s.type === 'string' && CARTESIAN_TYPES.has(s.type));

  if (cartesian) {
    const legend = copy.legend;
    const legendCount = !hasLegend
      ? 0
      : isObject(legend) && Array.isArray(legend.data)
        ? legend.data.length
        : series.length;
    const margins: Record<string, unknown> = {};
    if (hasTitle) margins.top = hasNamedYAxis(copy.yAxis) ? '14%' : '10%';
    if (legendCount > 0) margins.bottom = legendCount > 5 ? '15%' : '12%';
    if (Object.keys(margins).length > 0) {
      margins.containLabel = true;
      if (copy.grid === undefined || copy.grid === null) copy.grid = margins;
      else if (isObject(copy.grid)) copy.grid = { ...copy.grid, ...margins };
    }
    return copy;
  }

  if (hasLegend) {
    const legend = copy.legend;
    const vertical = isObject(legend) && legend.orient === 'vertical';
    if (!vertical && (Array.isArray(copy.series) || isObject(copy.series))) {
      const atBottom = isObject(legend) && 'bottom' in legend && !('top' in legend);
      const centreHeight = atBottom ? '47%' : hasTitle ? '62%' : '58%';
      const outer = atBottom ? 50 : hasTitle ? 52 : 55;
      copy.series = series.map((s) => {
        if (!isObject(s) || s.type !== 'pie') return s;
        const radius = s.radius;
        const ring = Array.isArray(radius) && radius.length >= 2 && typeof radius[0] === 'string' && radius[0].endsWith('%');
        const inner = ring ? Math.min(parseFloat(radius[0] as string), outer - 15) : 0;
        return { ...s, center: ['50%', centreHeight], radius: ring ? [`${inner}%`, `${outer}%`] : `${outer}%` };
      });
    }
  }
  return copy;
}

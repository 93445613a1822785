// ECharts is big: it is its own chunk, fetched the first time a chart is drawn.
export type EChartsModule = typeof import('echarts');

let loading: Promise<EChartsModule> | null = null;

export function loadECharts(): Promise<EChartsModule> {
  loading ??= import('echarts').catch((err: unknown) => {
    // A failed fetch may succeed on the next chart.
    loading = null;
    throw err;
  });
  return loading;
}

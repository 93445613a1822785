// A chart host over ECharts: the library is fetched the first time a chart is drawn; the theme is
// the page's when the chart is made; a new option replaces the old one whole.
import { useEffect, useRef } from 'react';

type EChartsModule = typeof import('echarts');
type Chart = ReturnType<EChartsModule['init']>;

let loading: Promise<EChartsModule> | null = null;

function loadECharts(): Promise<EChartsModule> {
  loading ??= import('echarts').catch((err: unknown) => {
    // A failed fetch may succeed at the next chart.
    loading = null;
    throw err;
  });
  return loading;
}

function withBackground(option: object): Record<string, unknown> {
  return { backgroundColor: 'transparent', ...option };
}

export function EChartView({ option, height = 260 }: { option: object; height?: number }) {
  const container = useRef<HTMLDivElement | null>(null);
  const chart = useRef<Chart | null>(null);
  // What the chart shows once the library arrives: the option current at that moment.
  const latest = useRef(option);
  latest.current = option;

  useEffect(() => {
    let gone = false;
    let observer: ResizeObserver | null = null;
    loadECharts().then(
      (echarts) => {
        const element = container.current;
        if (gone || !element) return;
        echarts.getInstanceByDom(element)?.dispose();
        const light = document.documentElement.getAttribute('data-theme') === 'light';
        const made = echarts.init(element, light ? undefined : 'dark');
        // Marks the container once a drawing has settled (animations done), for whoever waits on it.
        made.on('finished', () => element.setAttribute('data-drawn', ''));
        made.setOption(withBackground(latest.current), { notMerge: true });
        chart.current = made;
        observer = new ResizeObserver(() => made.resize());
        observer.observe(element);
      },
      (err: unknown) => console.error('chart library failed to load', err),
    );
    return () => {
      gone = true;
      observer?.disconnect();
      chart.current?.dispose();
      chart.current = null;
    };
  }, []);

  useEffect(() => {
    if (!chart.current) return;
    container.current?.removeAttribute('data-drawn');
    chart.current.setOption(withBackground(option), { notMerge: true });
  }, [option]);

  return <div ref={container} className="usage-chart" style={{ '--chart-height': `${height}px` } as React.CSSProperties} data-testid="usage-chart" />;
}

// A chart from a fence marked echarts or chart: waits while the JSON is still arriving, shows the
// raw text when it is complete but no object, and draws it with ECharts otherwise.
import { useEffect, useMemo, useRef } from 'react';
import { openUrl } from '../desktop/share';
import { chartStateOf, normalizeChartOption, type ChartOption } from './chartOption';
import { clickedLink, safeChartOption } from './chartSafety';
import { loadECharts, type EChartsModule } from './echartsLoader';

type ChartInstance = ReturnType<EChartsModule['init']>;

function isLightTheme(): boolean {
  return document.documentElement.getAttribute('data-theme') === 'light';
}

function useChart(container: React.RefObject<HTMLDivElement | null>, option: ChartOption | null): void {
  useEffect(() => {
    const element = container.current;
    if (option === null || element === null) return undefined;
    let gone = false;
    let chart: ChartInstance | null = null;
    let resize: ResizeObserver | null = null;
    let theme: MutationObserver | null = null;

    const draw = (echarts: EChartsModule) => {
      chart?.dispose();
      chart = echarts.init(element, isLightTheme() ? undefined : 'dark');
      try {
        const safe = safeChartOption(option);
        chart.setOption({ ...normalizeChartOption(safe.option), backgroundColor: 'transparent' });
        // Links open outside the page, never in it.
        chart.on('click', (params) => {
          const link = clickedLink(safe.links, params);
          if (link !== null) void openUrl(link);
        });
      } catch (err) {
        // An option ECharts cannot draw (a bar series without axes, say) leaves the block empty.
        console.error('chart option not drawable', err);
      }
    };

    loadECharts().then(
      (echarts) => {
        // The text changed or the block went away while ECharts was loading.
        if (gone) return;
        draw(echarts);
        resize = new ResizeObserver(() => chart?.resize());
        resize.observe(element);
        theme = new MutationObserver(() => draw(echarts));
        theme.observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme'] });
      },
      (err: unknown) => console.error('chart library failed to load', err),
    );
    return () => {
      gone = true;
      resize?.disconnect();
      theme?.disconnect();
      chart?.dispose();
      chart = null;
    };
  }, [container, option]);
}

export function ChartBlock({ code }: { code: string }) {
  const state = useMemo(() => chartStateOf(code), [code]);
  const container = useRef<HTMLDivElement | null>(null);
  useChart(container, state.kind === 'ready' ? state.option : null);

  if (state.kind === 'loading') {
    return (
      <div className="chart-block chart-block-loading">
        <span className="spinner chart-spinner" />
        图表生成中…
      </div>
    );
  }
  if (state.kind === 'error') {
    return (
      <div className="chart-block chart-block-error">
        <div className="chart-error-tip">图表数据格式错误，原始内容如下：</div>
        <pre className="chart-error-code">{code}</pre>
      </div>
    );
  }
  return <div className="chart-block-canvas" ref={container} />;
}

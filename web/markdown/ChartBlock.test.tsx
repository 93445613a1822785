// The chart block's states and the life of its chart instance, with ECharts replaced by a recorder.
import { act, render, screen, waitFor } from '@testing-library/react';
import { ChartBlock } from './ChartBlock';

interface FakeChart {
  theme: string | undefined;
  option: Record<string, unknown> | undefined;
  disposed: boolean;
  resized: number;
  click: ((params: Record<string, unknown>) => void) | undefined;
}

const charts: FakeChart[] = [];
let release: () => void = () => {};
let gate: Promise<void> = Promise.resolve();

vi.mock('./echartsLoader', () => ({
  loadECharts: async () => {
    await gate;
    return {
      init: (_element: HTMLElement, theme?: string) => {
        const chart: FakeChart = { theme, option: undefined, disposed: false, resized: 0, click: undefined };
        charts.push(chart);
        return {
          setOption: (option: Record<string, unknown>) => void (chart.option = option),
          dispose: () => void (chart.disposed = true),
          resize: () => void (chart.resized += 1),
          on: (name: string, handler: FakeChart['click']) => {
            if (name === 'click') chart.click = handler;
          },
        };
      },
    };
  },
}));

let resizeCallbacks: Array<() => void> = [];
class FakeResizeObserver {
  constructor(private callback: () => void) {}
  observe() {
    resizeCallbacks.push(this.callback);
  }
  disconnect() {
    resizeCallbacks = resizeCallbacks.filter((callback) => callback !== this.callback);
  }
}

beforeEach(() => {
  charts.length = 0;
  gate = Promise.resolve();
  resizeCallbacks = [];
  vi.stubGlobal('ResizeObserver', FakeResizeObserver);
  document.documentElement.removeAttribute('data-theme');
});

afterEach(() => {
  vi.unstubAllGlobals();
  document.documentElement.removeAttribute('data-theme');
});

const PIE = '{"title": {"text": "T"}, "legend": {}, "backgroundColor": "#fff", "series": [{"type": "pie", "radius": ["40%", "70%"]}]}';

describe('chart block', () => {
  test('incomplete JSON waits with a spinner', () => {
    const { container } = render(<ChartBlock code={'{"series": ['} />);
    expect(container.querySelector('.chart-block.chart-block-loading .chart-spinner')).not.toBeNull();
    expect(container.textContent).toBe('图表生成中…');
    expect(charts).toHaveLength(0);
  });

  test('complete text that is no object shows the raw text', () => {
    const { container } = render(<ChartBlock code="[1, 2]" />);
    expect(container.querySelector('.chart-block.chart-block-error .chart-error-tip')?.textContent).toBe('图表数据格式错误，原始内容如下：');
    expect(container.querySelector('pre.chart-error-code')?.textContent).toBe('[1, 2]');
  });

  test('an object draws in the dark theme with a transparent background and the layout fixes', async () => {
    const { container } = render(<ChartBlock code={PIE} />);
    expect(container.querySelector('.chart-block-canvas')).not.toBeNull();
    await waitFor(() => expect(charts).toHaveLength(1));
    expect(charts[0].theme).toBe('dark');
    expect(charts[0].option).toMatchObject({ backgroundColor: 'transparent', series: [{ center: ['50%', '62%'], radius: ['37%', '52%'] }] });
  });

  test('the light theme uses the default theme; switching the theme draws again', async () => {
    document.documentElement.setAttribute('data-theme', 'light');
    render(<ChartBlock code={PIE} />);
    await waitFor(() => expect(charts).toHaveLength(1));
    expect(charts[0].theme).toBeUndefined();
    act(() => document.documentElement.removeAttribute('data-theme'));
    await waitFor(() => expect(charts).toHaveLength(2));
    expect(charts[0].disposed).toBe(true);
    expect(charts[1].theme).toBe('dark');
  });

  test('a size change resizes; a text change draws anew; leaving disposes', async () => {
    const { rerender, unmount } = render(<ChartBlock code={PIE} />);
    await waitFor(() => expect(charts).toHaveLength(1));
    act(() => resizeCallbacks.forEach((callback) => callback()));
    expect(charts[0].resized).toBe(1);
    rerender(<ChartBlock code={PIE.replace('"T"', '"U"')} />);
    await waitFor(() => expect(charts).toHaveLength(2));
    expect(charts[0].disposed).toBe(true);
    expect(charts[1].option).toMatchObject({ title: { text: 'U' } });
    unmount();
    expect(charts[1].disposed).toBe(true);
    expect(resizeCallbacks).toHaveLength(0);
  });

  test('a block gone before ECharts arrived draws nothing', async () => {
    gate = new Promise((resolve) => (release = resolve));
    const { unmount } = render(<ChartBlock code={PIE} />);
    unmount();
    await act(async () => release());
    expect(charts).toHaveLength(0);
  });

  test('a title link opens as a web address outside the page; a script link and other clicks open nothing', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    const code = JSON.stringify({ title: [{ text: 'A', link: 'https://example.com/a', target: 'self' }, { text: 'B', link: 'javascript:alert(1)' }], tooltip: { extraCssText: 'x' } });
    render(<ChartBlock code={code} />);
    await waitFor(() => expect(charts).toHaveLength(1));
    expect(charts[0].option).toMatchObject({ title: [{ text: 'A', triggerEvent: true }, { text: 'B' }], tooltip: [{ renderMode: 'richText' }] });
    expect(JSON.stringify(charts[0].option)).not.toMatch(/javascript|extraCssText|"link"|"target"/);
    const click = charts[0].click!;
    click({ componentType: 'title', componentIndex: 1, event: { target: { style: { text: 'B' } } } });
    click({ componentType: 'series', seriesIndex: 0, data: { link: 'https://example.com/n' } });
    await Promise.resolve();
    expect(open).not.toHaveBeenCalled();
    click({ componentType: 'title', componentIndex: 0, event: { target: { style: { text: 'A' } } } });
    await waitFor(() => expect(open).toHaveBeenCalledWith('https://example.com/a', '_blank', 'noopener,noreferrer'));
    open.mockRestore();
  });

  test('a streaming text moves from waiting to drawn', async () => {
    const { rerender } = render(<ChartBlock code={'{"series": [{"type": "bar", "data": [1'} />);
    expect(screen.getByText('图表生成中…')).toBeInTheDocument();
    rerender(<ChartBlock code={'{"series": [{"type": "bar", "data": [1]'} />);
    expect(screen.getByText('图表数据格式错误，原始内容如下：')).toBeInTheDocument();
    rerender(<ChartBlock code={'{"series": [{"type": "bar", "data": [1]}]}'} />);
    await waitFor(() => expect(charts).toHaveLength(1));
  });
});

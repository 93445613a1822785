// A page of the test builds only (VYT_CHECK_PAGES=1): it renders the chat's markdown and task
// panels with the props a test hands over, in a main column like the chat page's, so the
// end-to-end tests see them drawn in either theme.
import '../core/styles/base.css';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { applyThemeMode } from '../core/settings/theme';
import { useChatStore, type Subtask, type Todo } from '../conversation';
import { SubtaskPanel, TodoPanel } from '../chat';
import { MarkdownContent } from '../markdown';

export interface BlocksProps {
  markdown?: string;
  streaming?: boolean;
  todos?: Todo[];
  subtasks?: Subtask[];
  subtaskTop?: number;
}

const style = document.createElement('style');
style.textContent = `
  html, body, #root { height: 100%; margin: 0; }
  .checks-main { position: relative; height: 100%; overflow: auto; background: var(--app-bg); color: var(--app-text); }
  .checks-main .markdown-body { max-width: 760px; margin: 0 auto; padding: 24px; }
`;
document.head.append(style);

const root = createRoot(document.getElementById('root')!);
const settingsRequests: string[] = [];
useChatStore.subscribe((state, previous) => {
  if (state.settingsTabRequest !== null && state.settingsTabRequest !== previous.settingsTabRequest) {
    settingsRequests.push(state.settingsTabRequest);
    useChatStore.getState().clearSettingsTabRequest();
  }
});

function Blocks({ markdown, streaming, todos, subtasks, subtaskTop }: BlocksProps) {
  return (
    <main className="checks-main">
      {todos && todos.length > 0 && <TodoPanel todos={todos} />}
      {subtasks && subtasks.length > 0 && <SubtaskPanel subtasks={subtasks} offsetTop={subtaskTop} />}
      {markdown !== undefined && (
        <div className="markdown-body">
          <MarkdownContent content={markdown} streaming={streaming} />
        </div>
      )}
    </main>
  );
}

function show(props: BlocksProps): void {
  flushSync(() => root.render(<Blocks {...props} />));
}

declare global {
  interface Window {
    __blocksChecks: typeof checks;
  }
}

const checks = {
  show,
  theme: (mode: 'light' | 'dark') => applyThemeMode(mode),
  /** Streams the text into a streaming message, `step` characters per frame. */
  async stream(text: string, step: number): Promise<void> {
    for (let end = step; end < text.length + step; end += step) {
      show({ markdown: text.slice(0, end), streaming: true });
      await new Promise((resolve) => requestAnimationFrame(resolve));
    }
  },
  /**
   * Streams like `stream`, yielding to the browser between deltas, and answers the time each
   * delta's render took (the bench's figure).
   */
  async timeStream(text: string, step: number): Promise<number[]> {
    const times: number[] = [];
    const channel = new MessageChannel();
    const yieldToBrowser = () =>
      new Promise<void>((resolve) => {
        channel.port1.onmessage = () => resolve();
        channel.port2.postMessage(null);
      });
    for (let end = step; end < text.length + step; end += step) {
      const start = performance.now();
      show({ markdown: text.slice(0, end), streaming: true });
      times.push(performance.now() - start);
      await yieldToBrowser();
    }
    return times;
  },
  settingsRequests,
  /** The names of the events chart blocks emitted since `watchChart` was called for them. */
  chartEvents: [] as string[],
  /** Records the tooltip showing and the clicks of a chart block's ECharts instance. */
  async watchChart(index: number): Promise<void> {
    const echarts = await import('echarts');
    const element = document.querySelectorAll('.chart-block-canvas')[index] as HTMLElement | undefined;
    const chart = element && echarts.getInstanceByDom(element);
    if (!chart) throw new Error(`no chart ${index}`);
    for (const name of ['showTip', 'click']) chart.on(name, () => void checks.chartEvents.push(name));
  },
  /** The option a chart block's ECharts instance holds, with the theme merged in. */
  async chartOption(index: number): Promise<unknown> {
    const echarts = await import('echarts');
    const element = document.querySelectorAll('.chart-block-canvas')[index] as HTMLElement | undefined;
    const chart = element && echarts.getInstanceByDom(element);
    return chart ? JSON.parse(JSON.stringify(chart.getOption())) : null;
  },
};

window.__blocksChecks = checks;

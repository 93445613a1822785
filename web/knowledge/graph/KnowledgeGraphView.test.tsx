import { act, fireEvent, render, screen } from '@testing-library/react';
import { useAuthStore } from '../../core/session/authStore';
import type { KnowledgeGraph, KnowledgeGraphLink, KnowledgeGraphNode } from './graphData';
import { labelWidthCache } from './graphData';
import { ApiError } from '../../core/api/apiError';
import { KnowledgeGraphView, linkLabelPlace } from './KnowledgeGraphView';

// The canvas library stands in as a recorder of its settings: jsdom has no canvas to draw on.
type Settings = Record<string, unknown>;
const made: Settings[] = [];
// Made as the library's factory is called (a function, with or without new); the instance, called
// with an element, is attached to it, and notes the size it had then.
vi.mock('force-graph', () => ({
  default: function ForceGraph() {
    const settings: Settings = { zoom: 1 };
    made.push(settings);
    const self: unknown = new Proxy(() => {}, {
      apply(_, __, args: unknown[]) {
        settings.attached = { to: args[0], width: settings.width, height: settings.height };
        return self;
      },
      get(_, name: string) {
        if (name === 'graph2ScreenCoords') return (x: number, y: number) => ({ x: x + 100, y: y + 100 });
        if (name === '_destructor') return () => (settings.destroyed = true);
        return (...args: unknown[]) => {
          if (args.length === 0) return settings[name];
          settings[name] = args[0];
          return self;
        };
      },
    });
    return self;
  },
}));

const calls: { workspaceId: string; resolve(g: KnowledgeGraph): void; reject(e: Error): void }[] = [];
vi.mock('./graphApi', () => ({
  fetchKnowledgeGraph: (workspaceId: string) =>
    new Promise((resolve, reject) => calls.push({ workspaceId, resolve, reject })),
}));

function graphOf(n: number, extra: Partial<KnowledgeGraph> = {}): KnowledgeGraph {
  const nodes: KnowledgeGraphNode[] = Array.from({ length: n }, (_, i) => ({ id: `n${i}`, label: `节点 ${i}` }));
  return { nodes, links: [], truncated: false, total: n, limit: 300, ...extra };
}

function fg(): Settings {
  const last = made[made.length - 1];
  if (!last) throw new Error('no canvas made');
  return last;
}

function call<T extends (...a: never[]) => unknown>(name: string): T {
  return fg()[name] as T;
}

/** One frame as the library draws it: the links with their labels, the nodes, then the frame's end. */
function drawFrame(nodes: KnowledgeGraphNode[], links: KnowledgeGraphLink[], ctx: unknown, scale: number): void {
  call<(c: unknown, s: number) => void>('onRenderFramePre')(ctx, scale);
  for (const l of links) call<(l: KnowledgeGraphLink, c: unknown, s: number) => void>('linkCanvasObject')(l, ctx, scale);
  for (const n of nodes) call<(n: KnowledgeGraphNode, c: unknown, s: number) => void>('nodeCanvasObject')(n, ctx, scale);
  call<(c: unknown, s: number) => void>('onRenderFramePost')(ctx, scale);
}

beforeEach(() => {
  made.length = 0;
  calls.length = 0;
  labelWidthCache.clear();
  document.documentElement.removeAttribute('data-theme');
  Object.defineProperty(HTMLElement.prototype, 'clientWidth', { configurable: true, get: () => 800 });
  Object.defineProperty(HTMLElement.prototype, 'clientHeight', { configurable: true, get: () => 500 });
  vi.stubGlobal(
    'ResizeObserver',
    class {
      observe() {}
      disconnect() {}
    },
  );
  useAuthStore.setState({ token: 't', currentWorkspaceId: 'w1' });
});

/** The reply to call `index`, then the turns the layout's warm-up takes before the canvas gets it. */
async function arrive(index: number, graph: KnowledgeGraph) {
  await act(async () => calls[index]!.resolve(graph));
  for (let turn = 0; turn < 200 && made.at(-1)?.graphData !== graph; turn++) {
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
  }
}

describe('KnowledgeGraphView loading', () => {
  it('shows the loading view until the graph arrives, then the canvas with the graph as received', async () => {
    render(<KnowledgeGraphView />);
    expect(screen.getByText('加载知识图谱...')).toBeInTheDocument();
    expect(calls.map((c) => c.workspaceId)).toEqual(['w1']);
    expect(made).toHaveLength(0);
    const g = graphOf(3);
    await arrive(0, g);
    expect(screen.queryByText('加载知识图谱...')).toBeNull();
    expect(fg().graphData).toBe(g);
    expect(fg()).toMatchObject({ minZoom: 0.3, maxZoom: 5, cooldownTicks: 60, warmupTicks: 0, nodeRelSize: 6 });
    // Sized before it is attached, so that its canvases are made once, at the view's size.
    expect(fg().attached).toMatchObject({ to: expect.any(HTMLElement), width: 800, height: 500 });
    expect(screen.getByText('实体')).toBeInTheDocument();
  });

  it('ends a failed call in its failure text with 重试, also in place of the last workspace graph', async () => {
    render(<KnowledgeGraphView />);
    await act(async () => calls[0]!.reject(new ApiError(500, '知识库服务故障')));
    expect(screen.queryByText('加载知识图谱...')).toBeNull();
    expect(screen.getByRole('alert')).toHaveTextContent('知识库服务故障');
    // 重试 asks again, with the loading view meanwhile.
    fireEvent.click(screen.getByRole('button', { name: '重试' }));
    expect(calls.map((c) => c.workspaceId)).toEqual(['w1', 'w1']);
    expect(screen.getByText('加载知识图谱...')).toBeInTheDocument();
    await arrive(1, graphOf(2));
    expect(screen.queryByRole('alert')).toBeNull();
    await act(async () => {
      useAuthStore.setState({ currentWorkspaceId: 'w3' });
    });
    // The old graph stays while the new one is on its way ...
    expect(screen.queryByText('加载知识图谱...')).toBeNull();
    await act(async () => calls[2]!.reject(new Error('Failed to fetch')));
    // ... but a failure never leaves another workspace's graph showing, and no browser text shows.
    expect(screen.getByRole('alert')).toHaveTextContent('加载失败，请重试');
    expect(screen.queryByText('实体')).toBeNull();
  });

  it.each([
    ['no nodes', graphOf(0), '暂无图谱数据'],
    ['nodes', graphOf(2), null],
  ])('with %s says %s', async (_, graph, text) => {
    render(<KnowledgeGraphView />);
    await arrive(0, graph);
    expect(document.querySelector('.kg-empty')?.textContent ?? null).toBe(text);
  });

  it('drops a reply for a workspace that is no longer current', async () => {
    render(<KnowledgeGraphView />);
    await act(async () => {
      useAuthStore.setState({ currentWorkspaceId: 'w2' });
    });
    expect(calls.map((c) => c.workspaceId)).toEqual(['w1', 'w2']);
    const second = graphOf(2);
    await arrive(1, second);
    await arrive(0, graphOf(5));
    expect(fg().graphData).toBe(second);
  });

  it.each([
    [300, true],
    [301, false],
  ])('lets the nodes of a graph of %d be dragged: %s', async (n, drag) => {
    render(<KnowledgeGraphView />);
    await arrive(0, graphOf(n));
    expect(fg().enableNodeDrag).toBe(drag);
    expect(typeof fg().onNodeClick).toBe('function');
  });

  it('pins a node where a drag left it', async () => {
    render(<KnowledgeGraphView />);
    await arrive(0, graphOf(2));
    const node: KnowledgeGraphNode = { id: 'n0', label: 'a', x: 12, y: -4 };
    call<(n: KnowledgeGraphNode) => void>('onNodeDragEnd')(node);
    expect(node).toMatchObject({ fx: 12, fy: -4 });
  });

  it('shows the truncation notice only when nodes were left out', async () => {
    render(<KnowledgeGraphView />);
    await arrive(0, graphOf(2, { truncated: true, total: 40, limit: undefined }));
    expect(screen.getByText('节点过多，仅显示连接度最高的 2 / 40 个（上限 2）。 缩小图谱范围或删除冗余节点后再查看完整关系。')).toBeInTheDocument();
  });
});

describe('KnowledgeGraphView selection and hover', () => {
  const a: KnowledgeGraphNode = { id: 'a', label: 'Alpha', type: 'concept', description: '<b>not bold</b>', x: 10, y: 20 };
  const b: KnowledgeGraphNode = { id: 'b', label: 'Beta', x: 0, y: 0 };
  const c: KnowledgeGraphNode = { id: 'c', label: 'Gamma', type: 'document' };

  async function shown() {
    render(<KnowledgeGraphView />);
    const links: KnowledgeGraphLink[] = [
      { source: 'b', target: 'a' },
      { source: 'c', target: 'a' },
      { source: 'a', target: 'b' },
      { source: 'b', target: 'c' },
    ];
    await arrive(0, { nodes: [a, b, c], links, truncated: false });
    // The layout has put the nodes in place of the ids.
    expect(links.map((l) => [typeof l.source, typeof l.target])).toEqual(links.map(() => ['object', 'object']));
  }

  it('opens the detail card on a click with the link count, and closes it on a second click', async () => {
    await shown();
    act(() => call<(n: KnowledgeGraphNode) => void>('onNodeClick')(a));
    const card = document.querySelector('.kg-detail')!;
    expect(card).toHaveTextContent('概念');
    expect(card).toHaveTextContent('Alpha');
    expect(card).toHaveTextContent('<b>not bold</b>');
    expect(card).toHaveTextContent('ID: a');
    expect(card).toHaveTextContent('连接: 3');
    act(() => call<(n: KnowledgeGraphNode) => void>('onNodeClick')(a));
    expect(document.querySelector('.kg-detail')).toBeNull();
    act(() => call<(n: KnowledgeGraphNode) => void>('onNodeClick')(c));
    fireEvent.click(screen.getByTitle('关闭'));
    expect(document.querySelector('.kg-detail')).toBeNull();
  });

  it('shows the tooltip above a hovered node only while nothing is selected', async () => {
    await shown();
    act(() => call<(n: KnowledgeGraphNode | null) => void>('onNodeHover')(a));
    const tip = document.querySelector<HTMLElement>('.kg-tooltip')!;
    expect(tip).toHaveTextContent('Alpha');
    expect(tip).toHaveTextContent('概念');
    // Where the layout put the node (the stand-in library's screen is the graph moved by 100 px), 40 px up.
    expect(tip.style.left).toBe(`${a.x! + 100}px`);
    expect(tip.style.top).toBe(`${a.y! + 60}px`);
    act(() => call<(n: KnowledgeGraphNode | null) => void>('onNodeHover')(null));
    expect(document.querySelector('.kg-tooltip')).toBeNull();
    act(() => call<(n: KnowledgeGraphNode) => void>('onNodeClick')(b));
    act(() => call<(n: KnowledgeGraphNode | null) => void>('onNodeHover')(a));
    expect(document.querySelector('.kg-tooltip')).toBeNull();
  });

  it('gives the library a hover label that holds the label as text', async () => {
    await shown();
    const el = call<(n: KnowledgeGraphNode) => HTMLElement>('nodeLabel')({ id: 'x', label: '<img src=x onerror=alert(1)>' });
    expect(el.textContent).toBe('<img src=x onerror=alert(1)>');
    expect(el.children).toHaveLength(0);
  });
});

describe('KnowledgeGraphView theme and zoom', () => {
  it('recolours nodes, links and the legend when the page switches theme, without reloading', async () => {
    render(<KnowledgeGraphView />);
    await arrive(0, graphOf(1));
    const colour = () => call<(n: KnowledgeGraphNode) => string>('nodeColor')({ id: 'x', label: 'x' });
    const link = () => call<() => string>('linkColor')();
    expect([colour(), link()]).toEqual(['#2483F0', 'rgba(255,255,255,0.38)']);
    await act(async () => document.documentElement.setAttribute('data-theme', 'light'));
    await vi.waitFor(() => expect(colour()).toBe('#1974EF'));
    expect(link()).toBe('rgba(0,0,0,0.3)');
    expect(call<(n: KnowledgeGraphNode) => string>('nodeColor')({ id: 'd', label: 'd', type: 'document' })).toBe('#16a34a');
    const dot = screen.getByText('概念').querySelector<HTMLElement>('.kg-dot')!;
    expect(dot.style.background).toBe('rgb(124, 58, 237)');
    expect(calls).toHaveLength(1);
  });

  it.each([
    ['放大', 4.9, 5, '500%'],
    ['缩小', 0.4, 0.3, '30%'],
    ['重置缩放', 2.5, 1, '100%'],
  ])('%s at %d zooms to %d', async (title, from, to, text) => {
    render(<KnowledgeGraphView />);
    await arrive(0, graphOf(1));
    fg().zoom = from;
    fireEvent.click(screen.getByTitle(title));
    expect(fg().zoom).toBeCloseTo(to, 10);
    expect(screen.getByTitle('重置缩放')).toHaveTextContent(text);
  });

  it('follows the zoom of wheel and pinch', async () => {
    render(<KnowledgeGraphView />);
    await arrive(0, graphOf(1));
    act(() => call<(t: { k: number }) => void>('onZoom')({ k: 2.345 }));
    expect(screen.getByTitle('重置缩放')).toHaveTextContent('235%');
  });
});

describe('KnowledgeGraphView drawing', () => {
  function recordingContext() {
    const fonts = new Set<string>();
    const texts: { text: string; k: number }[] = [];
    let measured = 0;
    let k = 1;
    const ctx = {
      set font(f: string) {
        fonts.add(f);
      },
      get font() {
        return '';
      },
      measureText: (t: string) => {
        measured++;
        return { width: t.length * 7 };
      },
      save() {},
      restore() {
        k = 1;
      },
      translate() {},
      scale(s: number) {
        k *= s;
      },
      fillText: (text: string) => texts.push({ text, k }),
      beginPath() {},
      arc() {},
      fill() {},
      stroke() {},
    };
    return { ctx, fonts, texts, measured: () => measured };
  }

  it('zooming measures no label again and sets no new font: labels are scaled to 12 and 10 px on screen', async () => {
    render(<KnowledgeGraphView />);
    const nodes: KnowledgeGraphNode[] = [
      { id: 'a', label: '甲', x: 0, y: 0 },
      { id: 'b', label: '乙乙', x: 5, y: 5 },
    ];
    const links: KnowledgeGraphLink[] = [{ source: nodes[0]!, target: nodes[1]!, label: '关联' }, { source: nodes[1]!, target: nodes[0]! }];
    await arrive(0, { nodes, links, truncated: false });
    const rec = recordingContext();
    const scales = [1, 1.13, 1.37, 2.01, 3.3, 4.99, 0.31];
    for (const s of scales) drawFrame(nodes, links, rec.ctx, s);
    expect(rec.measured()).toBe(2);
    expect([...rec.fonts].sort()).toEqual(['10px Sans-Serif', '12px Sans-Serif']);
    // On screen (graph units times the zoom) a node label stays 12 px and a link label 10 px.
    const nodeTexts = rec.texts.filter((t) => t.text === '甲');
    expect(nodeTexts.map((t, i) => t.k * scales[i]!)).toEqual(scales.map(() => expect.closeTo(1, 9)));
    const linkTexts = rec.texts.filter((t) => t.text === '关联');
    expect(linkTexts.map((t, i) => t.k * scales[i]!)).toEqual(scales.map(() => expect.closeTo(1, 9)));
    expect(rec.texts.filter((t) => t.text === '')).toHaveLength(0);
    expect(rec.texts).toHaveLength(scales.length * 3);
  });
});

describe('KnowledgeGraphView drawing order', () => {
  /** A canvas that writes down what is drawn, with the fill colour and opacity of each fill. */
  function paintLog() {
    const log: string[] = [];
    let fillStyle = '';
    let globalAlpha = 1;
    const ctx = {
      font: '',
      textAlign: '',
      textBaseline: '',
      strokeStyle: '',
      lineWidth: 1,
      set fillStyle(v: string) {
        fillStyle = v;
      },
      get fillStyle() {
        return fillStyle;
      },
      set globalAlpha(v: number) {
        globalAlpha = v;
      },
      get globalAlpha() {
        return globalAlpha;
      },
      measureText: (t: string) => ({ width: t.length * 7 }),
      save() {},
      restore() {},
      translate() {},
      scale() {},
      beginPath() {},
      arc() {},
      stroke() {},
      fill: () => log.push(`fill ${fillStyle} ${globalAlpha}`),
      fillText: (text: string) => log.push(`text ${text}`),
    };
    return { ctx, log };
  }

  it.each(['dark', 'light'])('%s: links lie under opaque nodes, and every node label is written over all circles', async (theme) => {
    document.documentElement.setAttribute('data-theme', theme);
    render(<KnowledgeGraphView />);
    const nodes: KnowledgeGraphNode[] = [
      { id: 'a', label: '季度报告.pdf', type: 'document', x: 0, y: 0 },
      { id: 'b', label: '知识库', type: 'concept', x: 30, y: 0 },
    ];
    const links: KnowledgeGraphLink[] = [{ source: nodes[0]!, target: nodes[1]!, label: '属于' }];
    await arrive(0, { nodes, links, truncated: false });
    const { ctx, log } = paintLog();
    drawFrame(nodes, links, ctx, 1);
    const fills = log.filter((l) => l.startsWith('fill'));
    // Each node one opaque fill in its type colour: no link shows through it.
    expect(fills).toHaveLength(2);
    for (const fill of fills) expect(fill).toMatch(/^fill #[0-9a-f]{6} 1$/i);
    // The link's label, then the circles, then the node labels over them.
    const texts = log.map((l, i) => [l, i] as const).filter(([l]) => l.startsWith('text'));
    expect(texts.map(([l]) => l)).toEqual(['text 属于', 'text 季度报告.pdf', 'text 知识库']);
    const lastFill = log.lastIndexOf(fills.at(-1)!);
    expect(texts[0]![1]).toBeLessThan(log.indexOf(fills[0]!));
    expect(texts[1]![1]).toBeGreaterThan(lastFill);
  });

  it.each([
    [{ x: 0, y: 0 }, { x: 100, y: 0 }],
    [{ x: 100, y: 0 }, { x: 0, y: 0 }],
    [{ x: 0, y: 0 }, { x: 60, y: 80 }],
  ])('a link label stands beside its curve from %j to %j, clear of the line', (a, b) => {
    for (const fontSize of [10, 4, 20]) {
      const at = linkLabelPlace(a, b, fontSize);
      const length = Math.hypot(b.x - a.x, b.y - a.y);
      const angle = Math.atan2(b.y - a.y, b.x - a.x) - Math.PI / 2;
      // The curve's middle: halfway between the chord's middle and the control point a tenth out.
      const mid = { x: (a.x + b.x) / 2 + 0.05 * length * Math.cos(angle), y: (a.y + b.y) / 2 + 0.05 * length * Math.sin(angle) };
      const away = Math.hypot(at.x - mid.x, at.y - mid.y);
      // Half a line of text and more from the curve, on the outer side of the bow.
      expect(away).toBeGreaterThanOrEqual(0.5 * fontSize + 0.1);
      expect(away).toBeLessThanOrEqual(fontSize * 1.5);
      expect((at.x - mid.x) * Math.cos(angle) + (at.y - mid.y) * Math.sin(angle)).toBeGreaterThan(0);
    }
  });
});

describe('KnowledgeGraphView drawing cost', () => {
  it('writes each link label from an empty path: the links the library left in it are not carried through its transform', async () => {
    render(<KnowledgeGraphView />);
    const nodes: KnowledgeGraphNode[] = Array.from({ length: 4 }, (_, i) => ({ id: `n${i}`, label: `节点 ${i}`, x: i * 10, y: i }));
    const links: KnowledgeGraphLink[] = nodes.slice(1).map((n, i) => ({ source: n, target: nodes[i]!, label: '关联' }));
    await arrive(0, { nodes, links, truncated: false });
    // The canvas keeps its current path through transforms: each change costs the path's length.
    let path = 0;
    const carried: number[] = [];
    const transform = () => carried.push(path);
    const ctx = {
      font: '',
      textAlign: '',
      textBaseline: '',
      fillStyle: '',
      beginPath: () => (path = 0),
      moveTo: () => path++,
      quadraticCurveTo: () => path++,
      save() {},
      restore: transform,
      translate: transform,
      scale: transform,
      fillText() {},
    };
    // As the library draws them: every link's curve in one path, stroked, then the labels.
    for (let i = 0; i < links.length; i++) {
      ctx.moveTo();
      ctx.quadraticCurveTo();
    }
    const drawLink = call<(l: KnowledgeGraphLink, c: unknown, s: number) => void>('linkCanvasObject');
    for (const link of links) drawLink(link, ctx, 1.5);
    expect(carried.length).toBeGreaterThan(0);
    expect(carried.every((n) => n === 0)).toBe(true);
  });
});

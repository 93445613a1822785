// The 知识图谱 tab: the current workspace's knowledge graph on a force-laid canvas, with a legend,
// zoom buttons, a hover tooltip and a detail card for the chosen node.
import ForceGraph from 'force-graph';
import { useEffect, useMemo, useRef, useState } from 'react';
import { messageOf } from '../../core/api/apiError';
import { useAuthStore } from '../../core/session/authStore';
import { fetchKnowledgeGraph } from './graphApi';
import { applyReadableLayout, canvasLabel, warmUp, type ForceHost } from './layout';
import {
  DRAG_MAX_NODES,
  KNOWLEDGE_NODE_TYPE_LABELS,
  LABEL_FONT,
  LABEL_FONT_PX,
  LINK_FONT,
  LINK_FONT_PX,
  MAX_ZOOM,
  MIN_ZOOM,
  NODE_TYPES,
  linkCount,
  linkFontSize,
  measureLabelWidth,
  nodeColor,
  nodeGeometry,
  nodeType,
  truncationNotice,
  zoomPercent,
  zoomStep,
  type KnowledgeGraph,
  type KnowledgeGraphLink,
  type KnowledgeGraphNode,
} from './graphData';
import './graph.css';

type Graph = ForceGraph<KnowledgeGraphNode, KnowledgeGraphLink>;

const LOAD_FAILED = '加载失败，请重试';
const LINK_CURVATURE = 0.1;
/** Links drawn a little stronger than faint, so that they read on either theme's background. */
const LINK_COLOUR = { dark: 'rgba(255,255,255,0.38)', light: 'rgba(0,0,0,0.3)' };

function isDarkNow(): boolean {
  return document.documentElement.getAttribute('data-theme') !== 'light';
}

/** Dark unless the root carries data-theme="light"; follows the attribute as it changes. */
function useDarkTheme(): boolean {
  const [dark, setDark] = useState(isDarkNow);
  useEffect(() => {
    const observer = new MutationObserver(() => setDark(isDarkNow()));
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme'] });
    setDark(isDarkNow());
    return () => observer.disconnect();
  }, []);
  return dark;
}

function placed(end: string | KnowledgeGraphNode): { x: number; y: number } {
  return typeof end === 'object' ? { x: end.x ?? 0, y: end.y ?? 0 } : { x: 0, y: 0 };
}

// The library's hover label takes HTML; a text node keeps the service's label as text.
function hoverLabel(node: KnowledgeGraphNode): HTMLElement {
  const span = document.createElement('span');
  span.textContent = node.label;
  return span;
}

/**
 * Where a link's label stands: beside its curve, on the outer side of the bow, clear of the line.
 * The curve bows out by `LINK_CURVATURE` of its length; its middle lies halfway to that bow.
 */
export function linkLabelPlace(a: { x: number; y: number }, b: { x: number; y: number }, fontSize: number): { x: number; y: number } {
  const length = Math.hypot(b.x - a.x, b.y - a.y);
  const angle = Math.atan2(b.y - a.y, b.x - a.x) - Math.PI / 2;
  const out = (LINK_CURVATURE * length) / 2 + 0.5 * fontSize + 0.3 * fontSize;
  return { x: (a.x + b.x) / 2 + out * Math.cos(angle), y: (a.y + b.y) / 2 + out * Math.sin(angle) };
}

// Links take no hover or click, so nothing of them is drawn where the library looks for the pointer.
function noPointerArea(): void {}

interface Viewport {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
  k: number;
}

// How far a node reaches beyond its centre, in graph units: its circle, or before its label was
// measured, a generous guess.
function reach(node: KnowledgeGraphNode, widths: WeakMap<KnowledgeGraphNode, number>, scale: number): number {
  const width = widths.get(node);
  return width === undefined ? 200 / scale : nodeGeometry(width, scale).radius + 4 / scale;
}

interface Hover {
  node: KnowledgeGraphNode;
  x: number;
  y: number;
}

export function KnowledgeGraphView() {
  const workspaceId = useAuthStore((s) => s.currentWorkspaceId);
  const dark = useDarkTheme();
  const [graph, setGraph] = useState<KnowledgeGraph | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [attempt, setAttempt] = useState(0);
  const [size, setSize] = useState({ width: 0, height: 0 });
  const sizeRef = useRef(size);
  sizeRef.current = size;
  const [selected, setSelected] = useState<KnowledgeGraphNode | null>(null);
  const [hover, setHover] = useState<Hover | null>(null);
  const [zoom, setZoom] = useState(1);
  const wrapRef = useRef<HTMLDivElement>(null);
  const hostRef = useRef<HTMLDivElement>(null);
  const fgRef = useRef<Graph | null>(null);
  // What the canvas shows, in graph units, as of the frame being drawn.
  const viewRef = useRef<Viewport | null>(null);
  // Label widths at the one label size, per node of this canvas.
  const widthsRef = useRef(new WeakMap<KnowledgeGraphNode, number>());
  // The label each node draws, cut so that a long one makes no huge circle.
  const drawnRef = useRef(new WeakMap<KnowledgeGraphNode, string>());

  useEffect(() => {
    if (!workspaceId) return;
    let current = true;
    setFailure(null);
    fetchKnowledgeGraph(workspaceId).then(
      (reply) => {
        // A reply for a workspace that is no longer current is dropped.
        if (!current || useAuthStore.getState().currentWorkspaceId !== workspaceId) return;
        setGraph(reply);
        setSelected(null);
        setHover(null);
      },
      (err: unknown) => {
        // Never another workspace's graph under this one: the failure takes its place.
        if (!current) return;
        setGraph(null);
        setFailure(messageOf(err, LOAD_FAILED));
      },
    );
    return () => {
      current = false;
    };
  }, [workspaceId, attempt]);

  useEffect(() => {
    const wrap = wrapRef.current;
    if (!wrap) return;
    const take = (width: number, height: number) => {
      if (width > 0 && height > 0) setSize((s) => (s.width === width && s.height === height ? s : { width, height }));
    };
    take(wrap.clientWidth, wrap.clientHeight);
    const observer = new ResizeObserver(() => take(wrap.clientWidth, wrap.clientHeight));
    observer.observe(wrap);
    return () => observer.disconnect();
  }, []);

  const ready = graph !== null && size.width > 0;

  // The canvas is made once, when there is something to draw, and lives as long as the view.
  useEffect(() => {
    const host = hostRef.current;
    if (!ready || fgRef.current || !host) return;
    // Made detached and sized, then attached: the library makes its canvases as it is attached,
    // at the size it has then (the window's by default), and width() and height() each make them
    // again. A canvas's first drawing after it is made was a long task each time.
    const fg = (ForceGraph as unknown as () => Graph)().width(sizeRef.current.width).height(sizeRef.current.height);
    fg.nodeId('id')
      .nodeLabel(hoverLabel)
      .nodeVal(1)
      .nodeRelSize(6)
      .linkWidth(1)
      .linkDirectionalArrowLength(4)
      .linkDirectionalArrowRelPos(1)
      .linkCurvature(LINK_CURVATURE)
      .linkCanvasObjectMode(() => 'after')
      // Only nodes answer the pointer: the hit canvas (redrawn with the view) gets no links.
      .linkPointerAreaPaint(noPointerArea)
      .d3AlphaDecay(0.08)
      .d3VelocityDecay(0.45)
      // The warm-up runs before the graph is handed over, in slices (see below).
      .warmupTicks(0)
      .cooldownTicks(60)
      .cooldownTime(8000)
      .backgroundColor('transparent')
      .enableZoomInteraction(true)
      .enablePanInteraction(true)
      .minZoom(MIN_ZOOM)
      .maxZoom(MAX_ZOOM)
      .onZoom(({ k }) => setZoom(k))
      // What lies outside the view is not drawn: a large graph zoomed in draws what shows.
      .nodeVisibility((node) => {
        const view = viewRef.current;
        if (!view || node.x === undefined || node.y === undefined) return true;
        const r = reach(node, widthsRef.current, view.k);
        return node.x + r >= view.x0 && node.x - r <= view.x1 && node.y + r >= view.y0 && node.y - r <= view.y1;
      })
      .linkVisibility((link) => {
        const view = viewRef.current;
        if (!view || typeof link.source !== 'object' || typeof link.target !== 'object') return true;
        const a = placed(link.source);
        const b = placed(link.target);
        // The curve bows out by a tenth of its length; the label stands above its middle.
        const pad = 0.1 * Math.hypot(b.x - a.x, b.y - a.y) + 60 / view.k;
        return Math.max(a.x, b.x) + pad >= view.x0 && Math.min(a.x, b.x) - pad <= view.x1 && Math.max(a.y, b.y) + pad >= view.y0 && Math.min(a.y, b.y) - pad <= view.y1;
      })
      .onNodeClick((node) => setSelected((s) => (s?.id === node.id ? null : node)))
      .onNodeHover((node) => {
        if (!node) {
          setHover(null);
          return;
        }
        const at = fg.graph2ScreenCoords(node.x ?? 0, node.y ?? 0);
        setHover({ node, x: at.x, y: at.y });
      })
      .onNodeDragEnd((node) => {
        // A dropped node stays where it was put.
        node.fx = node.x;
        node.fy = node.y;
      });
    (fg as unknown as (element: HTMLElement) => Graph)(host);
    fgRef.current = fg;
  }, [ready]);

  useEffect(
    () => () => {
      fgRef.current?._destructor();
      fgRef.current = null;
    },
    [],
  );

  useEffect(() => {
    const fg = fgRef.current;
    if (!fg || !graph) return;
    const widths = widthsRef.current;
    const drawn = drawnRef.current;
    const ctx = hostRef.current?.querySelector('canvas')?.getContext('2d') ?? null;
    const widthOf = (node: KnowledgeGraphNode) => {
      const known = widths.get(node);
      if (known !== undefined) return known;
      const label = canvasLabel(node.label);
      drawn.set(node, label);
      if (!ctx) return label.length * LABEL_FONT_PX;
      const width = measureLabelWidth(ctx, LABEL_FONT, label);
      widths.set(node, width);
      return width;
    };
    // The first ticks run in slices that let the page go on between them: hundreds of nodes
    // warmed up in one go held the page for seconds. The library then goes on at the heat reached.
    let cancelled = false;
    void warmUp(graph.nodes, graph.links, widthOf, () => cancelled).then((heat) => {
      if (heat === null || cancelled) return;
      applyReadableLayout(fg as unknown as ForceHost, graph.nodes, widthOf, graph.links, heat);
      fg.enableNodeDrag(graph.nodes.length <= DRAG_MAX_NODES).graphData(graph);
    });
    return () => {
      cancelled = true;
    };
  }, [ready, graph]);

  useEffect(() => {
    const fg = fgRef.current;
    if (!ready || !fg) return;
    // Each call makes the canvases again, even at the same size.
    if (fg.width() !== size.width) fg.width(size.width);
    if (fg.height() !== size.height) fg.height(size.height);
  }, [ready, size]);

  const selectedId = selected?.id ?? null;
  useEffect(() => {
    const fg = fgRef.current;
    if (!fg) return;
    const widths = widthsRef.current;
    const drawn = drawnRef.current;
    const labelColor = dark ? 'rgba(228,228,239,0.5)' : 'rgba(26,26,46,0.4)';
    const linkColour = dark ? LINK_COLOUR.dark : LINK_COLOUR.light;
    const labelOf = (node: KnowledgeGraphNode, ctx: CanvasRenderingContext2D) => {
      let label = drawn.get(node);
      if (label === undefined) {
        label = canvasLabel(node.label);
        drawn.set(node, label);
      }
      let base = widths.get(node);
      if (base === undefined) {
        base = measureLabelWidth(ctx, LABEL_FONT, label);
        widths.set(node, base);
      }
      return { label, base };
    };
    // The nodes drawn in the frame, whose labels go over everything once all circles are down.
    const frameNodes: KnowledgeGraphNode[] = [];
    fg.nodeColor((node) => nodeColor(node, dark))
      .linkColor(() => linkColour)
      .onRenderFramePre(() => {
        frameNodes.length = 0;
        const a = fg.screen2GraphCoords(0, 0);
        const b = fg.screen2GraphCoords(fg.width(), fg.height());
        viewRef.current = { x0: Math.min(a.x, b.x), y0: Math.min(a.y, b.y), x1: Math.max(a.x, b.x), y1: Math.max(a.y, b.y), k: fg.zoom() };
      })
      .nodeCanvasObject((node, ctx, scale) => {
        const { base } = labelOf(node, ctx);
        const { radius } = nodeGeometry(base, scale);
        const x = node.x ?? 0;
        const y = node.y ?? 0;
        const isSelected = node.id === selectedId;
        // Opaque, so that the links drawn before stay under the node rather than showing through it.
        ctx.globalAlpha = 1;
        ctx.fillStyle = nodeColor(node, dark);
        ctx.beginPath();
        ctx.arc(x, y, radius, 0, 2 * Math.PI);
        ctx.fill();
        if (isSelected) {
          ctx.strokeStyle = '#ffffff';
          ctx.lineWidth = 1.5 / scale;
          ctx.beginPath();
          ctx.arc(x, y, radius + 2 / scale, 0, 2 * Math.PI);
          ctx.stroke();
        }
        frameNodes.push(node);
      })
      .onRenderFramePost((ctx, scale) => {
        // Node labels last: no circle or link drawn later can run through one.
        for (const node of frameNodes) {
          const { label, base } = labelOf(node, ctx);
          const { fontSize } = nodeGeometry(base, scale);
          // One font for every frame; the zoom is a scale of the drawing, never a new font.
          const k = fontSize / LABEL_FONT_PX;
          ctx.save();
          ctx.font = LABEL_FONT;
          ctx.textAlign = 'center';
          ctx.textBaseline = 'middle';
          ctx.fillStyle = '#ffffff';
          ctx.translate(node.x ?? 0, node.y ?? 0);
          ctx.scale(k, k);
          ctx.fillText(label, 0, 0);
          ctx.restore();
        }
      })
      .linkCanvasObject((link, ctx, scale) => {
        if (!link.label) return;
        const fontSize = linkFontSize(scale);
        const k = fontSize / LINK_FONT_PX;
        const at = linkLabelPlace(placed(link.source), placed(link.target), fontSize);
        // The library leaves every link's curve in the current path, and the canvas carries that
        // path through each change of transform: without this, each label would cost as much as
        // all the links together.
        ctx.beginPath();
        ctx.save();
        ctx.font = LINK_FONT;
        ctx.textAlign = 'center';
        ctx.textBaseline = 'middle';
        ctx.fillStyle = labelColor;
        ctx.translate(at.x, at.y);
        ctx.scale(k, k);
        ctx.fillText(canvasLabel(link.label), 0, 0);
        ctx.restore();
      });
  }, [ready, dark, selectedId]);

  const connections = useMemo(() => (graph && selected ? linkCount(graph.links, selected.id) : 0), [graph, selected]);
  const notice = graph ? truncationNotice(graph) : null;

  const zoomTo = (k: number) => {
    const fg = fgRef.current;
    if (!fg) return;
    fg.zoom(k, 0);
    setZoom(k);
  };
  const current = () => fgRef.current?.zoom() ?? zoom;

  return (
    <div className={`kg-view${dark ? '' : ' light'}`} ref={wrapRef} data-testid="knowledge-graph">
      <div className="kg-canvas" ref={hostRef} />
      {!ready && failure === null && (
        <div className="kg-loading">
          <span className="spinner" />
          <span>加载知识图谱...</span>
        </div>
      )}
      {!ready && failure !== null && (
        <div className="kg-failed" role="alert">
          <span>{failure}</span>
          <button type="button" className="kg-retry" onClick={() => setAttempt((n) => n + 1)}>
            重试
          </button>
        </div>
      )}
      {ready && (
        <>
          {graph.nodes.length === 0 && <div className="kg-empty">暂无图谱数据</div>}
          {notice && <div className="kg-notice">{notice}</div>}
          <div className="kg-legend">
            {NODE_TYPES.map((t) => (
              <span key={t} className="kg-legend-item">
                <span className="kg-dot" style={{ background: nodeColor({ type: t }, dark) }} />
                {KNOWLEDGE_NODE_TYPE_LABELS[t]}
              </span>
            ))}
          </div>
          {hover && !selected && (
            <div className="kg-tooltip" style={{ left: hover.x, top: hover.y - 40 }}>
              <div className="kg-tooltip-label">{hover.node.label}</div>
              <div className="kg-tooltip-type" style={{ color: nodeColor(hover.node, dark) }}>
                {KNOWLEDGE_NODE_TYPE_LABELS[nodeType(hover.node)]}
              </div>
              {hover.node.description && <div className="kg-tooltip-desc">{hover.node.description}</div>}
            </div>
          )}
          {selected && (
            <div className="kg-detail">
              <div className="kg-detail-head">
                <span className="kg-badge" style={{ color: nodeColor(selected, dark), borderColor: nodeColor(selected, dark) }}>
                  {KNOWLEDGE_NODE_TYPE_LABELS[nodeType(selected)]}
                </span>
                <button type="button" className="kg-detail-close" title="关闭" onClick={() => setSelected(null)}>
                  ×
                </button>
              </div>
              <div className="kg-detail-label">{selected.label}</div>
              {selected.description && <div className="kg-detail-desc">{selected.description}</div>}
              <div className="kg-detail-meta">
                <span>ID: {selected.id}</span>
                <span>连接: {connections}</span>
              </div>
            </div>
          )}
          <div className="kg-zoom">
            <button type="button" title="缩小" onClick={() => zoomTo(zoomStep(current(), -1))}>
              −
            </button>
            <button type="button" title="重置缩放" className="kg-zoom-ratio" onClick={() => zoomTo(1)}>
              {zoomPercent(zoom)}
            </button>
            <button type="button" title="放大" onClick={() => zoomTo(zoomStep(current(), 1))}>
              +
            </button>
          </div>
        </>
      )}
    </div>
  );
}

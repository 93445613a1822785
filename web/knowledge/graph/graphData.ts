// The knowledge graph as the view holds it: the service's reply checked and cleaned, the colours
// and labels by node type, and the small rules the view's parts share (endpoints, link counts, the
// truncation notice, zoom steps, label widths).
import { listSteps } from '../../core/api/listReply';
import { runWhole, STEP_EVERY } from '../../core/api/slices';
import { clipped, shownName } from '../../core/display';

export type KnowledgeNodeType = 'entity' | 'concept' | 'document';

export interface KnowledgeGraphNode {
  id: string;
  label: string;
  type?: KnowledgeNodeType;
  description?: string;
  // Set by the layout.
  x?: number;
  y?: number;
  fx?: number;
  fy?: number;
}

export interface KnowledgeGraphLink {
  /** A node id as received; the layout replaces it by the node itself. */
  source: string | KnowledgeGraphNode;
  target: string | KnowledgeGraphNode;
  label?: string;
}

export interface KnowledgeGraph {
  nodes: KnowledgeGraphNode[];
  links: KnowledgeGraphLink[];
  total?: number;
  truncated: boolean;
  limit?: number;
}

export const KNOWLEDGE_NODE_COLORS_DARK: Readonly<Record<KnowledgeNodeType, string>> = {
  entity: '#2483F0',
  concept: '#8b5cf6',
  document: '#22c55e',
};
export const KNOWLEDGE_NODE_COLORS_LIGHT: Readonly<Record<KnowledgeNodeType, string>> = {
  entity: '#1974EF',
  concept: '#7c3aed',
  document: '#16a34a',
};
export const KNOWLEDGE_NODE_TYPE_LABELS: Readonly<Record<KnowledgeNodeType, string>> = {
  entity: '实体',
  concept: '概念',
  document: '文档',
};
export const NODE_TYPES: readonly KnowledgeNodeType[] = ['entity', 'concept', 'document'];

export const MIN_ZOOM = 0.3;
export const MAX_ZOOM = 5;
export const ZOOM_STEP = 0.25;
/** Above this many nodes, dragging a node is off. */
export const DRAG_MAX_NODES = 300;

export function nodeType(node: { type?: string }): KnowledgeNodeType {
  return node.type === 'concept' || node.type === 'document' ? node.type : 'entity';
}

export function nodeColor(node: { type?: string }, dark: boolean): string {
  return (dark ? KNOWLEDGE_NODE_COLORS_DARK : KNOWLEDGE_NODE_COLORS_LIGHT)[nodeType(node)];
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function idOf(value: unknown): string | null {
  if (typeof value === 'string' && value !== '') return value;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return null;
}

function text(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

function count(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) && value >= 0 ? Math.floor(value) : undefined;
}

/**
 * The graph of a reply, or null when the reply is no graph. Nodes without an id, repeated ids and
 * links whose endpoints name no node are left out: the layout throws on a link to a missing node.
 * Labels are shown without the controls that reorder text, and long texts are cut for display.
 */
export function shapeGraph(reply: unknown): KnowledgeGraph | null {
  return runWhole(shapeGraphSteps(reply));
}

/** `shapeGraph` as steps, run in slices for a reply that may be long (`fetchKnowledgeGraph`). */
export function* shapeGraphSteps(reply: unknown): Generator<void, KnowledgeGraph | null> {
  const ids = new Set<string>();
  const nodes = yield* listSteps(reply, 'nodes', (raw): KnowledgeGraphNode | null => {
    if (!isRecord(raw)) return null;
    const id = idOf(raw.id);
    if (id === null || ids.has(id)) return null;
    ids.add(id);
    const type = raw.type === 'entity' || raw.type === 'concept' || raw.type === 'document' ? raw.type : undefined;
    const description = text(raw.description);
    return {
      id,
      label: shownName(typeof raw.label === 'string' ? raw.label : id),
      ...(type && { type }),
      ...(description && { description: clipped(description) }),
    };
  });
  if (nodes === null || !isRecord(reply)) return null;
  const links = Array.isArray(reply.links)
    ? ((yield* listSteps(reply, 'links', (raw): KnowledgeGraphLink | null => {
        if (!isRecord(raw)) return null;
        const source = idOf(raw.source);
        const target = idOf(raw.target);
        if (source === null || target === null || !ids.has(source) || !ids.has(target)) return null;
        const label = text(raw.label);
        return { source, target, ...(label && { label: clipped(label) }) };
      })) ?? [])
    : [];
  return {
    nodes,
    links,
    total: count(reply.total),
    truncated: reply.truncated === true,
    limit: count(reply.limit),
  };
}

/** The most nodes the view lays out and draws; the rest are told of in the truncation notice. */
export const GRAPH_NODES_SHOWN = 500;
/** The most links drawn among the nodes shown. */
export const GRAPH_LINKS_SHOWN = 2000;

/**
 * The graph cut to the nodes the view draws: the best connected (ties in the service's order), the
 * links among them, and the notice's figures saying so. A graph within the bounds is returned as is.
 */
export function boundGraph(graph: KnowledgeGraph, maxNodes = GRAPH_NODES_SHOWN, maxLinks = GRAPH_LINKS_SHOWN): KnowledgeGraph {
  return runWhole(boundGraphSteps(graph, maxNodes, maxLinks));
}

/** `boundGraph` as steps. */
export function* boundGraphSteps(graph: KnowledgeGraph, maxNodes = GRAPH_NODES_SHOWN, maxLinks = GRAPH_LINKS_SHOWN): Generator<void, KnowledgeGraph> {
  const { nodes, links } = graph;
  if (nodes.length <= maxNodes && links.length <= maxLinks) return graph;
  let kept = nodes;
  if (nodes.length > maxNodes) {
    // Degrees by node position, and the cut found from them without sorting the nodes: on a
    // 20,000-node reply the sort with its map lookups was a long task of its own.
    const at = new Map<string, number>();
    for (let i = 0; i < nodes.length; i += 1) {
      if (i % STEP_EVERY === 0) yield;
      at.set(nodes[i]!.id, i);
    }
    const degree = new Int32Array(nodes.length);
    const count = (end: KnowledgeGraphLink['source']) => {
      const i = at.get(endpointId(end) ?? '');
      if (i !== undefined) degree[i] = degree[i]! + 1;
    };
    for (let i = 0; i < links.length; i += 1) {
      if (i % STEP_EVERY === 0) yield;
      count(links[i]!.source);
      count(links[i]!.target);
    }
    yield;
    // The degree of the last node kept; of the nodes that have it, the first in order are kept.
    const cut = Int32Array.from(degree).sort()[nodes.length - maxNodes]!;
    let atCut = maxNodes - degree.reduce((n, d) => (d > cut ? n + 1 : n), 0);
    yield;
    kept = nodes.filter((_, i) => degree[i]! > cut || (degree[i] === cut && atCut-- > 0));
  }
  const ids = new Set(kept.map((n) => n.id));
  const keptLinks: KnowledgeGraphLink[] = [];
  for (let i = 0; i < links.length && keptLinks.length < maxLinks; i += 1) {
    if (i % STEP_EVERY === 0) yield;
    const link = links[i]!;
    if (ids.has(endpointId(link.source)!) && ids.has(endpointId(link.target)!)) keptLinks.push(link);
  }
  if (kept === nodes) return { ...graph, links: keptLinks };
  return { ...graph, nodes: kept, links: keptLinks, truncated: true, total: Math.max(graph.total ?? 0, nodes.length), limit: maxNodes };
}

/** The id of a link's endpoint, whether the link still holds the id or the layout put the node there. */
export function endpointId(end: string | number | { id?: string | number } | null | undefined): string | null {
  if (end === null || end === undefined) return null;
  if (typeof end === 'object') return end.id === undefined ? null : String(end.id);
  return String(end);
}

/** How many links start or end at the node. */
export function linkCount(links: readonly KnowledgeGraphLink[], nodeId: string): number {
  let n = 0;
  for (const link of links) {
    if (endpointId(link.source) === nodeId || endpointId(link.target) === nodeId) n++;
  }
  return n;
}

/** The truncation notice, or null when the reply holds every node. */
export function truncationNotice(graph: KnowledgeGraph): string | null {
  const received = graph.nodes.length;
  const total = graph.total ?? received;
  if (!graph.truncated || total <= received) return null;
  const limit = graph.limit ?? received;
  return `节点过多，仅显示连接度最高的 ${received} / ${total} 个（上限 ${limit}）。 缩小图谱范围或删除冗余节点后再查看完整关系。`;
}

export function clampZoom(k: number): number {
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, k));
}

/** The zoom factor one button step away, rounded so that steps from 4.9 land on 5 exactly. */
export function zoomStep(k: number, direction: 1 | -1): number {
  return clampZoom(Math.round((k + direction * ZOOM_STEP) * 1000) / 1000);
}

export function zoomPercent(k: number): string {
  return `${Math.round(k * 100)}%`;
}

// Labels are measured at one size and scaled: a text's width grows in proportion to the font
// size, so a zoom frame needs neither a measurement nor a new font.
export const LABEL_FONT_PX = 12;
export const LABEL_FONT = `${LABEL_FONT_PX}px Sans-Serif`;
export const LINK_FONT_PX = 10;
export const LINK_FONT = `${LINK_FONT_PX}px Sans-Serif`;
const CACHE_MAX = 5000;

export const labelWidthCache = new Map<string, number>();

/** The text's width in the font, measured once per font and text. */
export function measureLabelWidth(ctx: Pick<CanvasRenderingContext2D, 'measureText' | 'font'>, font: string, label: string): number {
  const key = `${font}\u0000${label}`;
  const known = labelWidthCache.get(key);
  if (known !== undefined) return known;
  if (labelWidthCache.size > CACHE_MAX) labelWidthCache.clear();
  ctx.font = font;
  const width = ctx.measureText(label).width;
  labelWidthCache.set(key, width);
  return width;
}

/** The node's font size and circle radius at a zoom factor, from the label's width at the base size. */
export function nodeGeometry(baseWidth: number, scale: number): { fontSize: number; radius: number } {
  const fontSize = Math.max(LABEL_FONT_PX / scale, 2);
  const width = (baseWidth * fontSize) / LABEL_FONT_PX;
  return { fontSize, radius: Math.max(width / 2 + 0.4 * fontSize, 1.2 * fontSize) };
}

export function linkFontSize(scale: number): number {
  return Math.max(LINK_FONT_PX / scale, 1.5);
}

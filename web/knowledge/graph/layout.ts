// The first layout of the graph made readable at the zoom the canvas first shows: every node keeps
// its label's circle clear of the others, linked nodes stand a gap apart, and the labels drawn are
// short enough that no circle is huge.
import { forceCollide } from 'd3-force-3d';
import { clipped } from '../../core/display';
import { LABEL_FONT, LABEL_FONT_PX, MAX_ZOOM, MIN_ZOOM, measureLabelWidth, nodeGeometry, type KnowledgeGraphLink, type KnowledgeGraphNode } from './graphData';

/** The most characters of a label a node draws; the tooltip and the detail card show it whole. */
export const CANVAS_LABEL_MAX = 16;
/** Space kept between two node circles on the screen at the first zoom, in px. */
export const NODE_GAP_PX = 14;

const GOLDEN_ANGLE = Math.PI * (3 - Math.sqrt(5));

/** The label as the canvas draws it. */
export function canvasLabel(label: string): string {
  return clipped(label, CANVAS_LABEL_MAX);
}

/** The zoom the canvas first shows a graph of `nodes` nodes at (the canvas library's own rule). */
export function firstZoom(nodes: number): number {
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, 4 / Math.cbrt(Math.max(1, nodes))));
}

let measurer: CanvasRenderingContext2D | null | undefined;

/** A label's width at the node font; a guess of a full em a character where no canvas can measure. */
export function labelWidth(label: string): number {
  if (measurer === undefined) {
    try {
      measurer = document.createElement('canvas').getContext('2d');
    } catch {
      measurer = null;
    }
  }
  return measurer ? measureLabelWidth(measurer, LABEL_FONT, label) : label.length * LABEL_FONT_PX;
}

/** A node's circle on the screen, in px: its drawn label's width and the font's margins. */
export function screenRadius(width: number): number {
  return nodeGeometry(width, 1).radius;
}

type Force = ((alpha: number) => void) & { initialize?: (nodes: KnowledgeGraphNode[], ...rest: never[]) => void };
interface LinkForce {
  distance(d: (link: KnowledgeGraphLink) => number): unknown;
}
interface ChargeForce {
  strength(s: number): unknown;
  distanceMax?(d: number): unknown;
}

/** What the layout is set through: the canvas library's `d3Force`, or a simulation's `force`. */
export interface ForceHost {
  d3Force(name: string): unknown;
  d3Force(name: string, force: Force | null): unknown;
}

/**
 * Sets the layout's forces for `nodes`, whose drawn labels are `widthOf(node)` px wide: each node
 * collides at its circle plus half the gap, as the first zoom shows it, and a link is long enough
 * for its two circles, the gap and its label.
 */
export function applyReadableLayout(host: ForceHost, nodes: readonly KnowledgeGraphNode[], widthOf: (node: KnowledgeGraphNode) => number): void {
  const k = firstZoom(nodes.length);
  const radius = new Map<string, number>();
  for (const node of nodes) radius.set(node.id, (screenRadius(widthOf(node)) + NODE_GAP_PX / 2) / k);
  const of = (end: string | KnowledgeGraphNode) => radius.get(typeof end === 'object' ? end.id : end) ?? 0;
  // Nodes not yet placed start on a spiral wide enough for their circles, as the layout would
  // otherwise start them packed and have to push them apart over many ticks.
  let sum = 0;
  for (const r of radius.values()) sum += r;
  const spacing = 2.6 * (nodes.length > 0 ? sum / nodes.length : 0);
  nodes.forEach((node, i) => {
    if (node.x !== undefined || node.y !== undefined) return;
    const at = spacing * Math.sqrt(0.5 + i);
    const angle = i * GOLDEN_ANGLE;
    node.x = at * Math.cos(angle);
    node.y = at * Math.sin(angle);
  });
  const collide = forceCollide<KnowledgeGraphNode>((node) => radius.get(node.id) ?? 0).iterations(6);
  host.d3Force('collide', collide as unknown as Force);
  (host.d3Force('link') as LinkForce | undefined)?.distance((link) => of(link.source) + of(link.target) + 24 / k);
  const charge = host.d3Force('charge') as ChargeForce | undefined;
  charge?.strength(-120 / k);
}

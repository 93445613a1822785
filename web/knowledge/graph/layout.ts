// The first layout of the graph made readable at the zoom the canvas first shows: every node keeps
// its label's circle clear of the others, linked nodes stand a gap apart, and the labels drawn are
// short enough that no circle is huge.
import { forceCenter, forceCollide, forceLink, forceManyBody, forceSimulation } from 'd3-force-3d';
import { clipped } from '../../core/display';
import { LABEL_FONT, LABEL_FONT_PX, MAX_ZOOM, MIN_ZOOM, endpointId, measureLabelWidth, nodeGeometry, type KnowledgeGraphLink, type KnowledgeGraphNode } from './graphData';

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
  strength(s: (link: KnowledgeGraphLink) => number): unknown;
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
 * for its two circles, the gap and its label. `heat` scales the forces that cool with the layout
 * (links and charge): a layout handed over part way, at the heat it had reached, goes on as if
 * it had never stopped.
 */
export function applyReadableLayout(
  host: ForceHost,
  nodes: readonly KnowledgeGraphNode[],
  widthOf: (node: KnowledgeGraphNode) => number,
  links: readonly KnowledgeGraphLink[] = [],
  heat = 1,
): void {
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
  const link = host.d3Force('link') as LinkForce | undefined;
  link?.distance((l) => of(l.source) + of(l.target) + 24 / k);
  if (heat !== 1 && link) {
    // The link force's own strength (one over the busier end's link count), scaled.
    const count = new Map<string, number>();
    for (const l of links) for (const end of [endpointId(l.source), endpointId(l.target)]) if (end !== null) count.set(end, (count.get(end) ?? 0) + 1);
    const linksAt = (end: string | KnowledgeGraphNode) => count.get(endpointId(end) ?? '') ?? 1;
    link.strength((l) => heat / Math.min(linksAt(l.source), linksAt(l.target)));
  }
  const charge = host.d3Force('charge') as ChargeForce | undefined;
  charge?.strength((-120 / k) * heat);
}

/** The canvas library's own cooling: how fast the heat goes, and how much speed a tick keeps. */
export const ALPHA_DECAY = 0.08;
export const VELOCITY_DECAY = 0.45;
/** Ticks laid out before the first frame; the canvas library takes the rest as it draws. */
export const WARM_UP_TICKS = 30;
/** The longest a run of warm-up ticks holds the page before it lets the page go on, in ms. */
export const WARM_UP_SLICE_MS = 12;

/** A simulation as the canvas library makes its own: links, charge and centre on a plane. */
export function layoutSimulation() {
  return forceSimulation<KnowledgeGraphNode>()
    .force('link', forceLink<KnowledgeGraphNode>())
    .force('charge', forceManyBody())
    .force('center', forceCenter())
    .stop()
    .numDimensions(2)
    .alphaDecay(ALPHA_DECAY)
    .velocityDecay(VELOCITY_DECAY);
}

/** A simulation as a `ForceHost`. */
export function simulationHost(sim: ReturnType<typeof layoutSimulation>): ForceHost {
  return { d3Force: (name: string, force?: unknown) => (force === undefined ? sim.force(name) : sim.force(name, force as never)) } as ForceHost;
}

const nextTurn = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/**
 * The layout's first `ticks` ticks on `nodes` (placed as they go; `links` get their nodes), run in
 * slices of at most `sliceMs` with the page let go between them, so that a graph of hundreds of
 * nodes never holds the page for the whole warm-up. Resolves with the heat reached, for
 * `applyReadableLayout` on the canvas library's own simulation; null when `cancelled()` said so.
 */
export async function warmUp(
  nodes: KnowledgeGraphNode[],
  links: KnowledgeGraphLink[],
  widthOf: (node: KnowledgeGraphNode) => number,
  cancelled: () => boolean = () => false,
  ticks = WARM_UP_TICKS,
  sliceMs = WARM_UP_SLICE_MS,
): Promise<number | null> {
  const sim = layoutSimulation();
  applyReadableLayout(simulationHost(sim), nodes, widthOf);
  sim.nodes(nodes);
  (sim.force('link') as ReturnType<typeof forceLink<KnowledgeGraphNode>>).id((n) => n.id).links(links);
  let done = 0;
  while (done < ticks) {
    const start = performance.now();
    do {
      sim.tick();
      done += 1;
    } while (done < ticks && performance.now() - start < sliceMs);
    if (done < ticks) {
      await nextTurn();
      if (cancelled()) return null;
    }
  }
  return sim.alpha();
}

// The first layout of the graph made readable at the zoom the canvas first shows: every node keeps
// its label's circle clear of the others, linked nodes stand a gap apart, and the labels drawn are
// short enough that no circle is huge.
import { forceCenter, forceLink, forceManyBody, forceSimulation } from 'd3-force-3d';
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

type Placed = KnowledgeGraphNode & { vx?: number; vy?: number };

/**
 * Keeps circles of `radiusOf(node)` apart, `iterations` passes a tick, as a collision force on a
 * quadtree does (each pair pushed apart along its centres by its overlap, the smaller circle
 * moving more), with the candidates found on a grid of cells as wide as the largest circle. A
 * quadtree built six times a tick (and the garbage it leaves) made most of the layout's cost.
 */
export function gridCollide(radiusOf: (node: KnowledgeGraphNode) => number, iterations: number): Force {
  let nodes: Placed[] = [];
  // The simulation's own random source, as its built-in forces take it: circles on one point part
  // the same way each time, and a graph lays out alike on every load.
  let random: () => number = Math.random;
  let radii = new Float64Array(0);
  let maxR = 0;
  let cellX = new Int32Array(0);
  let cellY = new Int32Array(0);
  let next = new Int32Array(0);
  let head = new Int32Array(0);
  const bucket = (cx: number, cy: number) => (((Math.imul(cx, 73856093) ^ Math.imul(cy, 19349663)) >>> 0) % head.length);
  const force = (() => {
    const n = nodes.length;
    if (n < 2 || maxR <= 0) return;
    const cell = 2 * maxR;
    for (let k = 0; k < iterations; k++) {
      head.fill(-1);
      for (let i = 0; i < n; i++) {
        const node = nodes[i]!;
        const cx = Math.floor(((node.x ?? 0) + (node.vx ?? 0)) / cell);
        const cy = Math.floor(((node.y ?? 0) + (node.vy ?? 0)) / cell);
        cellX[i] = cx;
        cellY[i] = cy;
        const b = bucket(cx, cy);
        next[i] = head[b]!;
        head[b] = i;
      }
      for (let i = 0; i < n; i++) {
        const node = nodes[i]!;
        const ri = radii[i]!;
        const ri2 = ri * ri;
        const xi = (node.x ?? 0) + (node.vx ?? 0);
        const yi = (node.y ?? 0) + (node.vy ?? 0);
        for (let dx = -1; dx <= 1; dx++) {
          for (let dy = -1; dy <= 1; dy++) {
            const cx = cellX[i]! + dx;
            const cy = cellY[i]! + dy;
            for (let j = head[bucket(cx, cy)]!; j !== -1; j = next[j]!) {
              // Each pair once, and only the nodes of this very cell (another may share its bucket).
              if (j <= i || cellX[j] !== cx || cellY[j] !== cy) continue;
              const other = nodes[j]!;
              const rj = radii[j]!;
              const r = ri + rj;
              let x = xi - (other.x ?? 0) - (other.vx ?? 0);
              let y = yi - (other.y ?? 0) - (other.vy ?? 0);
              let l = x * x + y * y;
              if (l >= r * r) continue;
              // Circles on one point part in a random direction.
              if (x === 0) {
                x = (random() - 0.5) * 1e-6;
                l += x * x;
              }
              if (y === 0) {
                y = (random() - 0.5) * 1e-6;
                l += y * y;
              }
              l = Math.sqrt(l);
              l = (r - l) / l;
              x *= l;
              y *= l;
              const share = (rj * rj) / (ri2 + rj * rj);
              node.vx = (node.vx ?? 0) + x * share;
              node.vy = (node.vy ?? 0) + y * share;
              other.vx = (other.vx ?? 0) - x * (1 - share);
              other.vy = (other.vy ?? 0) - y * (1 - share);
            }
          }
        }
      }
    }
  }) as Force;
  force.initialize = (given: KnowledgeGraphNode[], source?: () => number) => {
    nodes = given;
    random = source ?? Math.random;
    const n = given.length;
    radii = new Float64Array(n);
    maxR = 0;
    given.forEach((node, i) => {
      radii[i] = radiusOf(node);
      maxR = Math.max(maxR, radii[i]!);
    });
    cellX = new Int32Array(n);
    cellY = new Int32Array(n);
    next = new Int32Array(n);
    head = new Int32Array(Math.max(1, 2 * n));
  };
  return force;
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
  host.d3Force('collide', gridCollide((node) => radius.get(node.id) ?? 0, 6));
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
export const WARM_UP_SLICE_MS = 40;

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
  // The first slice too runs in a task of its own: the caller's (the view's effects, which also
  // make and size the canvas) stays short.
  await nextTurn();
  if (cancelled()) return null;
  const sim = layoutSimulation();
  applyReadableLayout(simulationHost(sim), nodes, widthOf);
  sim.nodes(nodes);
  (sim.force('link') as ReturnType<typeof forceLink<KnowledgeGraphNode>>).id((n) => n.id).links(links);
  // Measuring the labels and the first tick (of code not yet run) were one long slice together.
  await nextTurn();
  if (cancelled()) return null;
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

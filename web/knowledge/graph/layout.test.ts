// The first layout, run as the canvas library runs it (the same simulation, forces and ticks), must
// leave every node's label clear of the others at the zoom the canvas first shows.
import { forceCollide, forceLink, forceSimulation } from 'd3-force-3d';
import type { KnowledgeGraphLink, KnowledgeGraphNode } from './graphData';
import { WARM_UP_TICKS, applyReadableLayout, canvasLabel, firstZoom, gridCollide, labelWidth, layoutSimulation, screenRadius, simulationHost, warmUp } from './layout';

interface Case {
  name: string;
  nodes: KnowledgeGraphNode[];
  links: KnowledgeGraphLink[];
}

const node = (id: string, label: string): KnowledgeGraphNode => ({ id, label });

// The stand-in's demo graph.
const demo: Case = {
  name: 'the demo graph',
  nodes: [
    node('d1', '需求说明.md'),
    node('d2', '季度报告.pdf'),
    node('e1', '知识库'),
    node('e2', '回收站'),
    node('e3', '助手'),
    node('c1', '文档检索'),
    node('c2', '版本恢复'),
  ],
  links: [
    { source: 'd1', target: 'e1', label: '描述' },
    { source: 'd1', target: 'e2', label: '描述' },
    { source: 'd2', target: 'e3', label: '提及' },
    { source: 'e3', target: 'c1', label: '使用' },
    { source: 'e1', target: 'c1', label: '支持' },
    { source: 'e2', target: 'c2', label: '支持' },
    { source: 'e1', target: 'e2' },
  ],
};

function tree(size: number): Case {
  const nodes = Array.from({ length: size }, (_, i) => node(`n${i}`, `节点 ${i}`));
  const links = nodes.slice(1).map((_, j) => ({ source: `n${j + 1}`, target: `n${Math.floor(j / 2)}` }));
  return { name: `a tree of ${size}`, nodes, links };
}

function star(size: number, label: string): Case {
  const nodes = Array.from({ length: size }, (_, i) => node(`s${i}`, `${label}${i}`));
  return { name: `a star of ${size} long labels`, nodes, links: nodes.slice(1).map((n) => ({ source: n.id, target: 's0' })) };
}

const cases: Case[] = [demo, tree(60), tree(300), star(40, '一个非常非常长的实体名称用来撑大节点的圆')];

/** A simulation as the canvas library makes its own, given the graph: its settings and ours. */
function librarySimulation(ns: KnowledgeGraphNode[], ls: KnowledgeGraphLink[], heat: number) {
  const sim = layoutSimulation();
  applyReadableLayout(simulationHost(sim), ns, (n) => labelWidth(canvasLabel(n.label)), ls, heat);
  sim.nodes(ns);
  (sim.force('link') as ReturnType<typeof forceLink<KnowledgeGraphNode>>).id((n) => n.id).links(ls);
  return sim;
}

/**
 * The layout as the view runs it: the warm-up before the first frame, then the canvas library's
 * simulation at the heat reached for the ticks after it.
 */
async function firstFrame({ nodes, links }: Case, ticks: number) {
  const ns = nodes.map((n) => ({ ...n }));
  const ls = links.map((l) => ({ ...l }));
  const heat = await warmUp(ns, ls, (n) => labelWidth(canvasLabel(n.label)));
  if (ticks > WARM_UP_TICKS) librarySimulation(ns, ls, heat!).tick(ticks - WARM_UP_TICKS);
  return ns;
}

interface Box {
  what: string;
  x: number;
  y: number;
  w: number;
  h: number;
}

/**
 * What the first zoom shows, in screen px around the centre: each node's circle (its label lies
 * inside), and each link label's box, 0.6 of its 10 px font above the link's middle.
 */
function boxes(nodes: KnowledgeGraphNode[], links: KnowledgeGraphLink[], k: number): { nodes: Box[]; labels: Box[] } {
  const at = new Map(nodes.map((n) => [n.id, n]));
  const nodeBoxes = nodes.map((n) => {
    const r = screenRadius(labelWidth(canvasLabel(n.label)));
    return { what: n.label, x: n.x! * k, y: n.y! * k, w: 2 * r, h: 2 * r };
  });
  const labels = links
    .filter((l) => l.label)
    .map((l) => {
      const a = at.get(l.source as string)!;
      const b = at.get(l.target as string)!;
      const w = (labelWidth(l.label!) * 10) / 12;
      return { what: `${a.label}→${b.label} ${l.label}`, x: ((a.x! + b.x!) / 2) * k, y: ((a.y! + b.y!) / 2) * k - 6, w, h: 10 };
    });
  return { nodes: nodeBoxes, labels };
}

/** Pairs that overlap: as circles (a node's box is its circle's), or as boxes. */
function overlapping(list: Box[], circles: boolean): string[] {
  const found: string[] = [];
  for (let i = 0; i < list.length; i++) {
    for (let j = i + 1; j < list.length; j++) {
      const a = list[i]!;
      const b = list[j]!;
      const hit = circles
        ? Math.hypot(a.x - b.x, a.y - b.y) < (a.w + b.w) / 2
        : Math.abs(a.x - b.x) < (a.w + b.w) / 2 && Math.abs(a.y - b.y) < (a.h + b.h) / 2;
      if (hit) found.push(`${a.what} / ${b.what}`);
    }
  }
  return found;
}

describe('the first layout', () => {
  it.each(cases)('keeps the nodes and link labels of $name apart at the first zoom, on the first frame and at rest', async (c) => {
    const k = firstZoom(c.nodes.length);
    // 30 warm-up ticks before the first frame; 60 more until the layout rests.
    for (const ticks of [30, 90]) {
      const shown = boxes(await firstFrame(c, ticks), c.links, k);
      expect(overlapping(shown.nodes, true), `nodes after ${ticks} ticks`).toEqual([]);
      expect(overlapping(shown.labels, false), `link labels after ${ticks} ticks`).toEqual([]);
    }
  });

  it('goes on after the warm-up as one simulation run without a break would', async () => {
    for (const c of [demo, tree(300)]) {
      const whole = librarySimulation(
        c.nodes.map((n) => ({ ...n })),
        c.links.map((l) => ({ ...l })),
        1,
      );
      whole.tick(90);
      const split = await firstFrame(c, 90);
      const at = new Map(whole.nodes().map((n) => [n.id, n]));
      for (const n of split) {
        expect(n.x, `${c.name}: ${n.id}`).toBeCloseTo(at.get(n.id)!.x!, 6);
        expect(n.y, `${c.name}: ${n.id}`).toBeCloseTo(at.get(n.id)!.y!, 6);
      }
    }
  });

  it('lets the page go on between slices of the warm-up, and stops when told', async () => {
    const c = tree(300);
    let turns = 0;
    const counter = setInterval(() => (turns += 1), 0);
    try {
      // Slices of no time at all: a tick each, the page let go after each.
      expect(await warmUp(c.nodes.map((n) => ({ ...n })), c.links.map((l) => ({ ...l })), () => 10, () => false, WARM_UP_TICKS, 0)).toBeGreaterThan(0);
      expect(turns).toBeGreaterThan(0);
      let asked = 0;
      expect(await warmUp(c.nodes.map((n) => ({ ...n })), c.links.map((l) => ({ ...l })), () => 10, () => ++asked > 2, WARM_UP_TICKS, 0)).toBeNull();
      expect(asked).toBe(3);
    } finally {
      clearInterval(counter);
    }
  });

  it.each([
    ['two circles of different sizes', [[0, 0, 10], [5, 3, 30]]],
    ['a pair far apart and a pair on one point', [[0, 0, 5], [1000, 0, 5], [-400, 300, 8], [-400, 300, 2]]],
  ])('pushes %s apart as the collision force on a quadtree does', (_, circles) => {
    const run = (collide: unknown) => {
      const ns = circles.map(([x, y, r], i) => ({ id: `c${i}`, label: '', x, y, r }));
      const sim = forceSimulation(ns).numDimensions(2).stop().force('collide', collide as never);
      sim.tick(1);
      return ns.map((n) => [n.x!, n.y!]);
    };
    const radius = (n: KnowledgeGraphNode) => (n as KnowledgeGraphNode & { r: number }).r;
    const ours = run(gridCollide(radius, 1));
    const theirs = run(forceCollide<KnowledgeGraphNode>(radius));
    // Each pair (0 and 1, 2 and 3) ends as far apart; a pair on one point parts in a random direction.
    const gap = (at: number[][], i: number) => Math.hypot(at[i]![0]! - at[i + 1]![0]!, at[i]![1]! - at[i + 1]![1]!);
    for (let i = 0; i + 1 < circles.length; i += 2) expect(gap(ours, i)).toBeCloseTo(gap(theirs, i), 3);
    expect(ours.slice(0, 2)).toEqual(theirs.slice(0, 2));
  });

  it('leaves no two of many crowded circles overlapping after a few ticks', () => {
    const ns = Array.from({ length: 300 }, (_, i) => ({ id: `c${i}`, label: '', x: (i * 7919) % 97, y: (i * 104729) % 89, r: 3 + (i % 5) * 4 }));
    const radius = (n: KnowledgeGraphNode) => (n as KnowledgeGraphNode & { r: number }).r;
    forceSimulation(ns).numDimensions(2).stop().force('collide', gridCollide(radius, 6) as never).tick(40);
    const overlaps: string[] = [];
    for (let i = 0; i < ns.length; i++) {
      for (let j = i + 1; j < ns.length; j++) {
        const a = ns[i]!;
        const b = ns[j]!;
        if (Math.hypot(a.x - b.x, a.y - b.y) < 0.95 * (a.r + b.r)) overlaps.push(`${a.id}/${b.id}`);
      }
    }
    expect(overlaps).toEqual([]);
  });

  it('cuts a long label for the canvas', () => {
    expect(canvasLabel('短')).toBe('短');
    expect(canvasLabel('一'.repeat(1_000_000))).toBe(`${'一'.repeat(16)}…`);
  });
});

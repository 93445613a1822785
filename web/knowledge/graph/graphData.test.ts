import { runInSlices } from '../../core/api/slices';
import { boundGraph, boundGraphSteps, endpointId, labelWidthCache, linkCount, measureLabelWidth, nodeGeometry, shapeGraph, shapeGraphSteps, truncationNotice, zoomPercent, zoomStep, type KnowledgeGraph } from './graphData';

describe('shapeGraph', () => {
  it('keeps nodes and links as received, leaving out links to missing nodes, repeated ids and nodes without an id', () => {
    const g = shapeGraph({
      nodes: [
        { id: 'a', label: 'A', type: 'concept', description: 'about A' },
        { id: 'b', label: 'B' },
        { id: 'a', label: 'again' },
        { label: 'no id' },
        null,
        { id: 7, label: 'seven', type: 'weird' },
      ],
      links: [
        { source: 'a', target: 'b', label: '提及' },
        { source: 'a', target: 'gone' },
        { source: 'gone', target: 'b' },
        { source: 'b', target: 7 },
        { source: 'b' },
        'junk',
      ],
      total: 9,
      truncated: true,
      limit: 6,
    });
    expect(g).toEqual({
      nodes: [
        { id: 'a', label: 'A', type: 'concept', description: 'about A' },
        { id: 'b', label: 'B' },
        { id: '7', label: 'seven' },
      ],
      links: [
        { source: 'a', target: 'b', label: '提及' },
        { source: 'b', target: '7' },
      ],
      total: 9,
      truncated: true,
      limit: 6,
    });
  });

  it.each([
    ['not an object', 'oops'],
    ['no node list', { links: [] }],
    ['nodes not a list', { nodes: {} }],
  ])('refuses a reply with %s', (_, reply) => {
    expect(shapeGraph(reply)).toBeNull();
  });

  it('takes a missing link list, total and limit as absent, and a label that is no text as the id', () => {
    expect(shapeGraph({ nodes: [{ id: 'x', label: { html: '<b>' } }], total: 'many', limit: -1 })).toEqual({
      nodes: [{ id: 'x', label: 'x' }],
      links: [],
      total: undefined,
      truncated: false,
      limit: undefined,
    });
  });
});

describe('link endpoints', () => {
  const a = { id: 'a', label: 'A', x: 1, y: 2 };
  const b = { id: 'b', label: 'B' };
  const c = { id: 'c', label: 'C' };

  it.each([
    ['an id', 'a', 'a'],
    ['a node', a, 'a'],
    ['a numeric id', 3, '3'],
    ['nothing', undefined, null],
  ])('reads %s', (_, end, id) => {
    expect(endpointId(end as never)).toBe(id);
  });

  it('counts two incoming and one outgoing link whether the links hold ids or the layout put nodes there', () => {
    const byId = [
      { source: 'b', target: 'a' },
      { source: 'c', target: 'a' },
      { source: 'a', target: 'b' },
      { source: 'b', target: 'c' },
    ];
    const byNode = [
      { source: b, target: a },
      { source: c, target: a },
      { source: a, target: b },
      { source: b, target: c },
    ];
    const mixed = [byId[0]!, byNode[1]!, byNode[2]!, byId[3]!];
    for (const links of [byId, byNode, mixed]) expect(linkCount(links, 'a')).toBe(3);
    expect(linkCount(byNode, 'c')).toBe(2);
  });
});

describe('truncationNotice', () => {
  const graph = (over: Partial<KnowledgeGraph>): KnowledgeGraph => ({
    nodes: [{ id: '1', label: '1' }, { id: '2', label: '2' }],
    links: [],
    truncated: true,
    total: 10,
    limit: 2,
    ...over,
  });
  it.each([
    ['truncated with more in all', {}, '节点过多，仅显示连接度最高的 2 / 10 个（上限 2）。 缩小图谱范围或删除冗余节点后再查看完整关系。'],
    ['without a limit: the received count stands in', { limit: undefined }, '节点过多，仅显示连接度最高的 2 / 10 个（上限 2）。 缩小图谱范围或删除冗余节点后再查看完整关系。'],
    ['a limit of its own', { limit: 300 }, '节点过多，仅显示连接度最高的 2 / 10 个（上限 300）。 缩小图谱范围或删除冗余节点后再查看完整关系。'],
    ['truncated but total equals received', { total: 2 }, null],
    ['truncated without a total', { total: undefined }, null],
    ['not truncated', { truncated: false }, null],
  ])('%s', (_, over, text) => {
    expect(truncationNotice(graph(over))).toBe(text);
  });
});

describe('zoom steps', () => {
  it.each([
    [1, 1, 1.25, '125%'],
    [4.9, 1, 5, '500%'],
    [5, 1, 5, '500%'],
    [0.4, -1, 0.3, '30%'],
    [0.3, -1, 0.3, '30%'],
    [1.1, -1, 0.85, '85%'],
  ] as const)('%d stepped %d gives %d', (k, dir, next, percent) => {
    expect(zoomStep(k, dir)).toBeCloseTo(next, 10);
    expect(zoomPercent(zoomStep(k, dir))).toBe(percent);
  });
});

describe('label widths', () => {
  beforeEach(() => labelWidthCache.clear());

  function fakeContext() {
    const calls: string[] = [];
    const ctx = {
      font: '',
      measureText(label: string) {
        calls.push(`${this.font}|${label}`);
        return { width: label.length * 6 } as TextMetrics;
      },
    };
    return { ctx, calls };
  }

  it('measures a label once per font, and empties the cache whole once it holds more than 5000 entries', () => {
    const { ctx, calls } = fakeContext();
    expect(measureLabelWidth(ctx, '12px Sans-Serif', 'abc')).toBe(18);
    expect(measureLabelWidth(ctx, '12px Sans-Serif', 'abc')).toBe(18);
    expect(calls).toEqual(['12px Sans-Serif|abc']);
    for (let i = 0; i < 5000; i++) measureLabelWidth(ctx, '12px Sans-Serif', `n${i}`);
    expect(labelWidthCache.size).toBe(5001);
    measureLabelWidth(ctx, '12px Sans-Serif', 'new');
    expect(labelWidthCache.size).toBe(1);
    measureLabelWidth(ctx, '12px Sans-Serif', 'abc');
    expect(calls.filter((c) => c.endsWith('|abc'))).toHaveLength(2);
  });

  it.each([
    // scale, expected font size, expected radius for a label 60 px wide at 12 px
    [1, 12, 60 / 2 + 4.8],
    [2, 6, 15 + 2.4],
    [5, 2.4, 6 + 0.96],
    [0.3, 40, 100 + 16],
    [10, 2, 5 + 0.8],
  ])('at zoom %d a node is sized as if its label were measured in its own font', (scale, font, radius) => {
    const g = nodeGeometry(60, scale);
    expect(g.fontSize).toBeCloseTo(font, 10);
    expect(g.radius).toBeCloseTo(radius, 10);
  });

  it('a short label keeps the circle at 1.2 font sizes', () => {
    expect(nodeGeometry(6, 1).radius).toBeCloseTo(14.4, 10);
  });
});

describe('what the view takes of a large or odd reply', () => {
  it.each([
    ['a reversing control', 'report\u202egpj.exe.md', 'reportgpj.exe.md'],
    ['isolates', '\u2066甲\u2069乙', '甲乙'],
    ['a megabyte', 'x'.repeat(1_000_000), `${'x'.repeat(500)}…`],
  ])('shows a label with %s as %s', (_, label, shown) => {
    expect(shapeGraph({ nodes: [{ id: 'a', label }] })!.nodes[0]!.label).toBe(shown);
  });

  it('is no graph without a node list, and keeps the usable nodes of a list', () => {
    expect(shapeGraph(null)).toBeNull();
    expect(shapeGraph({ links: [] })).toBeNull();
    expect(shapeGraph({ nodes: [null, 3, { id: 'a' }] })!.nodes.map((n) => n.id)).toEqual(['a']);
  });

  it('lays out only the best connected nodes of a huge graph and says how many there were', () => {
    const n = 20_000;
    const nodes = Array.from({ length: n }, (_, i) => ({ id: `n${i}`, label: `节点 ${i}` }));
    // A star around n7: it and its first 10 neighbours are the best connected.
    const links = Array.from({ length: n - 1 }, (_, i) => ({ source: `n${i + 1 === 7 ? 0 : i + 1}`, target: 'n7' }));
    const graph = boundGraph(shapeGraph({ nodes, links, total: n })!, 500, 2000);
    expect(graph.nodes).toHaveLength(500);
    expect(graph.nodes.some((node) => node.id === 'n7')).toBe(true);
    expect(graph.links.length).toBeLessThanOrEqual(2000);
    const ids = new Set(graph.nodes.map((node) => node.id));
    expect(graph.links.every((l) => ids.has(endpointId(l.source)!) && ids.has(endpointId(l.target)!))).toBe(true);
    expect(truncationNotice(graph)).toBe('节点过多，仅显示连接度最高的 500 / 20000 个（上限 500）。 缩小图谱范围或删除冗余节点后再查看完整关系。');
  });

  it('checks and cuts a huge reply in slices that let the page go, to the graph one go makes', async () => {
    const n = 20_000;
    const nodes = Array.from({ length: n }, (_, i) => ({ id: `n${i}`, label: `节点 ${i}`, type: 'entity' }));
    // Each node linked to one before it, with a few links to nodes that are not there.
    const links = Array.from({ length: n - 1 }, (_, i) => ({ source: `n${Math.floor(i / 3)}`, target: i % 1000 === 0 ? 'gone' : `n${i + 1}` }));
    const reply = { nodes, links, total: n };
    const whole = boundGraph(shapeGraph(reply)!);
    let turns = 0;
    let clock = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => (clock += 1));
    const sliced = await runInSlices(
      (function* () {
        const graph = yield* shapeGraphSteps(reply);
        return graph && (yield* boundGraphSteps(graph));
      })(),
      async () => void turns++,
    );
    vi.restoreAllMocks();
    expect(sliced).toEqual(whole);
    expect(sliced!.nodes).toHaveLength(500);
    expect(turns).toBeGreaterThan(n / 64 / 10);
  });

  it('keeps the best connected nodes, ties in the service\'s order, whatever the degrees', () => {
    // The order the cut follows, by sorting: more links first, then the service's order.
    const bySorting = (graph: KnowledgeGraph, max: number) => {
      const degree = (id: string) => graph.links.filter((l) => endpointId(l.source) === id).length + graph.links.filter((l) => endpointId(l.target) === id).length;
      const order = graph.nodes.map((node, i) => ({ id: node.id, i, d: degree(node.id) })).sort((a, b) => b.d - a.d || a.i - b.i);
      const chosen = new Set(order.slice(0, max).map((o) => o.id));
      return graph.nodes.filter((node) => chosen.has(node.id)).map((node) => node.id);
    };
    const n = 300;
    const nodes = Array.from({ length: n }, (_, i) => ({ id: `n${i}` }));
    // Degrees 0 to a few, many alike, so that the cut falls among ties; a loop counts twice.
    const links = Array.from({ length: 400 }, (_, i) => ({ source: `n${(i * 37) % n}`, target: `n${(i * i) % 97}` }));
    const graph = shapeGraph({ nodes, links })!;
    for (const max of [1, 10, 97, 150, 299]) {
      expect(boundGraph(graph, max, 10_000).nodes.map((node) => node.id), `${max}`).toEqual(bySorting(graph, max));
    }
  });

  it('leaves a graph within the bounds as it is', () => {
    const graph = shapeGraph({ nodes: [{ id: 'a' }, { id: 'b' }], links: [{ source: 'a', target: 'b' }] })!;
    expect(boundGraph(graph)).toBe(graph);
  });
});

// Seed data of the knowledge base and the works: the demo's small tree, graph and works of each
// category, and the bulk makers the control routes use (trees of a size, with a cycle or orphans;
// graphs of a size; many works).
import { demoArchive, demoPdf, demoPicture, demoVideo, melodyWav } from './demo-samples.ts';
import type { Graph, GraphLink, GraphNode, KnowledgeEntry } from './knowledge.ts';
import { GRAPH_LIMIT } from './knowledge.ts';
import type { Store } from './store.ts';
import { WORK_CATEGORIES, type WorkCategory, type WorkRecord } from './works.ts';

const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);

/** `seconds` of silence as 8 kHz 8-bit mono WAV. */
export function silentWav(seconds = 0.25): Buffer {
  const samples = Math.round(8000 * seconds);
  const header = Buffer.alloc(44);
  header.write('RIFF', 0, 'latin1');
  header.writeUInt32LE(36 + samples, 4);
  header.write('WAVEfmt ', 8, 'latin1');
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(8000, 24);
  header.writeUInt32LE(8000, 28);
  header.writeUInt16LE(1, 32);
  header.writeUInt16LE(8, 34);
  header.write('data', 36, 'latin1');
  header.writeUInt32LE(samples, 40);
  return Buffer.concat([header, Buffer.alloc(samples, 0x80)]);
}

/** An empty zip archive (only the end-of-directory record). */
const EMPTY_ZIP = Buffer.from([0x50, 0x4b, 0x05, 0x06, ...new Array<number>(18).fill(0)]);

/** A name, type and content for a work of `category`, numbered `i`. */
export function sampleWork(category: WorkCategory, i: number): { filename: string; mimeType: string; data: Buffer } {
  switch (category) {
    case 'image':
      return { filename: `图片 ${i}.png`, mimeType: 'image/png', data: PNG };
    case 'video':
      return { filename: `视频 ${i}.mp4`, mimeType: 'video/mp4', data: Buffer.from(`video ${i}`) };
    case 'audio':
      return { filename: `音频 ${i}.wav`, mimeType: 'audio/wav', data: silentWav() };
    case 'document':
      return { filename: `文档 ${i}.md`, mimeType: 'text/markdown', data: Buffer.from(`# 文档 ${i}\n\n由助手生成。\n`) };
    default:
      return { filename: `数据 ${i}.zip`, mimeType: 'application/zip', data: EMPTY_ZIP };
  }
}

export interface TreeOptions {
  size: number;
  /** Children per folder. */
  fanout: number;
  /** Two folders that name each other as parent. */
  cycle: boolean;
  /** Files whose folder does not exist. */
  orphans: number;
}

/**
 * Lays down `size` live entries as a tree in breadth-first order: entry i's folder is entry
 * floor((i - 1) / fanout), and an entry with children is a folder. Answers the ids made.
 */
export function seedTree(store: Store, workspaceId: string, options: TreeOptions): string[] {
  const { size, fanout } = options;
  const knowledge = store.knowledge;
  const at = new Date(store.now()).toISOString();
  const made: KnowledgeEntry[] = [];
  for (let i = 0; i < size; i++) {
    const isFolder = i * fanout + 1 < size;
    const parent = i === 0 ? null : made[Math.floor((i - 1) / fanout)]!;
    made.push(
      knowledge.add({
        workspaceId,
        name: isFolder ? `文件夹 ${i}` : `文件 ${i}.txt`,
        parentId: parent?.id ?? null,
        isFolder,
        isSystem: false,
        uploadedAt: at,
        deletedAt: null,
        ...(isFolder ? {} : { data: Buffer.from(`文件 ${i} 的内容\n`) }),
      }),
    );
  }
  if (options.cycle) {
    const a = knowledge.add({ workspaceId, name: '环 A', parentId: null, isFolder: true, isSystem: false, uploadedAt: at, deletedAt: null });
    const b = knowledge.add({ workspaceId, name: '环 B', parentId: a.id, isFolder: true, isSystem: false, uploadedAt: at, deletedAt: null });
    a.parentId = b.id;
    made.push(a, b);
  }
  for (let i = 0; i < options.orphans; i++) {
    made.push(
      knowledge.add({
        workspaceId,
        name: `孤儿 ${i}.txt`,
        parentId: `missing-${i}`,
        isFolder: false,
        isSystem: false,
        uploadedAt: at,
        deletedAt: null,
        data: Buffer.from(`孤儿 ${i}\n`),
      }),
    );
  }
  return made.map((e) => e.id);
}

const NODE_TYPES = ['entity', 'concept', 'document'] as const;

/**
 * A graph of `size` nodes as a binary tree: node i links to node floor((i - 1) / 2), so n1, n2, ...
 * (three links each) are the best connected, then n0 and the last parent (two), then the leaves;
 * `dangling` more links point at nodes that do not exist; `extraPerNode` more labelled links start at
 * each node and end at another, spread over the graph (for graphs denser than a tree).
 */
export function makeGraph(size: number, limit: number = GRAPH_LIMIT, dangling = 0, extraPerNode = 0): Graph {
  const nodes: GraphNode[] = [];
  const links: GraphLink[] = [];
  for (let i = 0; i < size; i++) {
    nodes.push({ id: `n${i}`, label: `节点 ${i}`, type: NODE_TYPES[i % 3]!, ...(i % 4 === 0 ? { description: `节点 ${i} 的说明` } : {}) });
    if (i > 0) links.push({ source: `n${i}`, target: `n${Math.floor((i - 1) / 2)}`, label: '关联' });
  }
  for (let i = 0; size > 1 && i < size; i++) {
    for (let j = 1; j <= extraPerNode; j++) {
      let target = (i * 31 + j * 17 + 1) % size;
      if (target === i) target = (target + 1) % size;
      links.push({ source: `n${i}`, target: `n${target}`, label: '引用' });
    }
  }
  for (let i = 0; i < dangling; i++) links.push({ source: size > 0 ? 'n0' : `gone-src-${i}`, target: `gone-${i}`, label: '缺失' });
  return { nodes, links, limit };
}

/** Makes `count` works cycling through the categories, newest first, one minute apart. */
export function seedWorks(store: Store, userId: string, count: number, folderId: string | null): WorkRecord[] {
  const made: WorkRecord[] = [];
  for (let i = 0; i < count; i++) {
    const category = WORK_CATEGORIES[i % WORK_CATEGORIES.length]!;
    made.push(
      store.works.add({
        userId,
        ...sampleWork(category, i),
        category,
        conversationId: null,
        folderId,
        timestamp: store.now() - i * 60_000,
      }),
    );
  }
  return made;
}

const DEMO_DOCUMENT = `# 产品试用总结

本文档汇总了「智能助手」首个试用版本的反馈，供下周评审使用。

## 主要收获

- 对话体验获得普遍认可，平均满意度达到 **92%**；
- 知识库引用让回答更可信，用户希望支持更多文件格式；
- 会议纪要功能需求强烈，建议提前排期。

## 待改进

| 问题 | 影响 | 负责人 |
| --- | --- | --- |
| 长文档预览较慢 | 中 | 研发组 |
| 移动端排版错位 | 低 | 设计组 |

> 下一步：在四月第二周发布正式版本前完成上述改进。
`;

/** The demo account's knowledge base, graph and works, so that each panel shows its kinds. */
export function seedDemoKnowledge(store: Store, userId: string, workspaceId: string): void {
  const knowledge = store.knowledge;
  const now = store.now();
  const at = (minutesAgo: number) => new Date(now - minutesAgo * 60_000).toISOString();
  const entry = (name: string, parentId: string | null, data: Buffer | null, extra: Partial<KnowledgeEntry> = {}) =>
    knowledge.add({
      workspaceId,
      name,
      parentId,
      isFolder: data === null,
      isSystem: extra.isSystem ?? false,
      uploadedAt: at(extra.isSystem ? 600 : 30),
      deletedAt: extra.deletedAt ?? null,
      ...(data ? { data } : {}),
    });
  const shared = entry('公共资料', null, null, { isSystem: true });
  entry('使用说明.md', shared.id, Buffer.from('# 使用说明\n\n把文档上传到知识库，助手回答时会引用它们。\n'));
  const product = entry('产品文档', null, null);
  entry('需求说明.md', product.id, Buffer.from('# 需求说明\n\n- 支持知识库上传\n- 支持回收站恢复\n'));
  entry('季度报告.pdf', product.id, demoPdf());
  const design = entry('设计稿', product.id, null);
  entry('界面说明.txt', design.id, Buffer.from('界面说明：左侧为文件树，右侧为预览。\n'));
  entry('周报.txt', null, Buffer.from('本周完成：知识库与作品面板。\n'));
  entry('旧方案.txt', null, Buffer.from('已废弃的方案。\n'), { deletedAt: at(10) });

  const node = (id: string, label: string, type: string, description?: string): GraphNode => ({ id, label, type, ...(description ? { description } : {}) });
  knowledge.graphs.set(workspaceId, {
    nodes: [
      node('d1', '需求说明.md', 'document'),
      node('d2', '季度报告.pdf', 'document'),
      node('e1', '知识库', 'entity', '工作空间的文档集合'),
      node('e2', '回收站', 'entity'),
      node('e3', '助手', 'entity', '回答问题的智能体'),
      node('c1', '文档检索', 'concept'),
      node('c2', '版本恢复', 'concept'),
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
    limit: GRAPH_LIMIT,
  });

  const works = store.works;
  const reports = works.addFolder(userId, '报告');
  works.addFolder(userId, '素材');
  const add = (category: WorkCategory, i: number, minutesAgo: number, folderId: string | null, over: Partial<WorkRecord> = {}) =>
    works.add({ userId, ...sampleWork(category, i), category, conversationId: null, folderId, timestamp: now - minutesAgo * 60_000, ...over });
  // Real content under the usual names: each preview shows what it is for.
  add('image', 1, 5, null, { data: demoPicture() });
  add('video', 1, 60, null, { data: demoVideo() });
  add('audio', 1, 120, null, { data: melodyWav() });
  add('document', 1, 24 * 60 + 30, reports.id, { data: Buffer.from(DEMO_DOCUMENT) });
  add('document', 2, 3 * 24 * 60, reports.id, { filename: '季度报告.pdf', mimeType: 'application/pdf', data: demoPdf() });
  add('other', 1, 10 * 24 * 60, null, { data: demoArchive() });
}

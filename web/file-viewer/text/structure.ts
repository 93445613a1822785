// A short structural summary of notebooks, NDJSON and JSON, kept hidden beside the code view.
import type { TextLanguage } from './languages';

export type StructureEntry = readonly [label: string, value: string];

const NDJSON_PARSE_LINES = 1000;
const JSON_PREVIEW_KEYS = 8;

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const TYPE_NAMES: Record<string, string> = { string: '字符串', number: '数字', boolean: '布尔值' };

function typeName(value: unknown): string {
  return value === null ? '空值' : TYPE_NAMES[typeof value] ?? typeof value;
}

function summarizeJsonValue(value: unknown): StructureEntry[] {
  if (Array.isArray(value)) return [['结构', '数组'], ['条目', String(value.length)]];
  if (isRecord(value)) {
    const keys = Object.keys(value);
    return [
      ['结构', '对象'],
      ['键', String(keys.length)],
      ['预览', keys.length ? keys.slice(0, JSON_PREVIEW_KEYS).join(', ') : '无键'],
    ];
  }
  return [['结构', typeName(value)]];
}

function parseJson(text: string): { ok: true; value: unknown } | { ok: false } {
  try {
    return { ok: true, value: JSON.parse(text) };
  } catch {
    return { ok: false };
  }
}

function text(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

function summarizeNotebook(source: string): StructureEntry[] {
  const parsed = parseJson(source);
  if (!parsed.ok) return [];
  const notebook = parsed.value;
  if (!isRecord(notebook) || !Array.isArray(notebook.cells)) return summarizeJsonValue(notebook);
  const counts = new Map<string, number>();
  for (const cell of notebook.cells) {
    const type = isRecord(cell) && typeof cell.cell_type === 'string' ? cell.cell_type : 'unknown';
    counts.set(type, (counts.get(type) ?? 0) + 1);
  }
  const entries: StructureEntry[] = [
    ['笔记本', `${notebook.cells.length} 个单元格`],
    ['类型', counts.size ? [...counts].map(([type, count]) => `${type} ${count}`).join(', ') : '未知'],
  ];
  const metadata = isRecord(notebook.metadata) ? notebook.metadata : {};
  const kernel = isRecord(metadata.kernelspec) ? metadata.kernelspec : {};
  const language = isRecord(metadata.language_info) ? metadata.language_info : {};
  const kernelName = text(kernel.display_name) ?? text(kernel.name) ?? text(language.name);
  if (kernelName) entries.push(['内核', kernelName]);
  return entries;
}

function summarizeNdjson(source: string): StructureEntry[] {
  const lines = source.split(/\r\n|\r|\n/).filter((line) => line.trim() !== '');
  let parsedCount = 0;
  let objects = 0;
  let arrays = 0;
  for (const line of lines.slice(0, NDJSON_PARSE_LINES)) {
    const parsed = parseJson(line);
    if (!parsed.ok) continue;
    parsedCount += 1;
    if (Array.isArray(parsed.value)) arrays += 1;
    else if (isRecord(parsed.value)) objects += 1;
  }
  return [
    ['NDJSON', `${lines.length} lines`],
    ['可解析', String(parsedCount)],
    ['类型', `object ${objects}, array ${arrays}`],
  ];
}

export function summarizeTextStructure(
  source: string,
  extension: string,
  language: TextLanguage,
  mimeType: string,
): StructureEntry[] {
  if (extension === 'ipynb' || mimeType === 'application/x-ipynb+json') return summarizeNotebook(source);
  if (extension === 'ndjson' || extension === 'jsonl' || mimeType === 'application/x-ndjson') {
    return summarizeNdjson(source);
  }
  if (language === 'json' || language === 'json5') {
    const parsed = parseJson(source);
    return parsed.ok ? summarizeJsonValue(parsed.value) : [];
  }
  return [];
}

// Probing ZIP packages behind ambiguous extensions (WPS, iWork): what standard entry they hold decides
// the view; an iWork package or an unknown one shows its structure.
import { createSection } from '../utils';
import { readPackagePictures, renderOdfSlides, renderOdfText } from './odf';
import { parseOdfTables, renderDocx, renderOdfSheets, renderPptx, renderSpreadsheet } from './renderers';
import { openZip, type ZipPackage } from './zip';

const MAX_LISTED_ENTRIES = 120;
const MAX_PROPERTY_LISTS = 6;

export const IWORK_NOTE =
  '检测到 Apple iWork 包结构。当前解析包内 plist 元数据并展示 IWA/资源结构；正文 IWA 数据可后续接入专用解析器增强。';
export const UNKNOWN_PACKAGE_NOTE = '检测到 ZIP 包结构，但未发现标准 OOXML/ODF 入口。可后续接入对应厂商格式解析器或服务端转换。';

export type PlistValue = string | number | boolean | PlistValue[] | { [key: string]: PlistValue };

function plistValueOf(element: Element): PlistValue {
  switch (element.tagName) {
    case 'dict': {
      const record: { [key: string]: PlistValue } = {};
      const children = Array.from(element.children);
      for (let index = 0; index < children.length; index += 1) {
        const child = children[index];
        if (child.tagName !== 'key') continue;
        const value = children[index + 1];
        if (value && value.tagName !== 'key') record[child.textContent ?? ''] = plistValueOf(value);
      }
      return record;
    }
    case 'array':
      return Array.from(element.children, plistValueOf);
    case 'true':
      return true;
    case 'false':
      return false;
    case 'integer':
    case 'real':
      return Number((element.textContent ?? '').trim());
    default:
      return (element.textContent ?? '').trim();
  }
}

/** An XML property list's first dict under the root, or nothing when it does not parse. */
export function parsePlist(xml: string): { [key: string]: PlistValue } | undefined {
  const parsed = new DOMParser().parseFromString(xml, 'application/xml');
  if (parsed.getElementsByTagName('parsererror').length > 0) return undefined;
  const dict = Array.from(parsed.documentElement?.children ?? []).find((child) => child.tagName === 'dict');
  if (!dict) return undefined;
  return plistValueOf(dict) as { [key: string]: PlistValue };
}

export interface IworkMetadata {
  title?: string;
  author?: string;
  company?: string;
  subject?: string;
  keywords?: string;
  created?: string;
  modified?: string;
}

const METADATA_FIELDS: Array<[keyof IworkMetadata, string, string[]]> = [
  ['title', '标题', ['Title', 'title', 'DocumentTitle', 'SFDocumentTitle', 'kMDItemTitle']],
  ['author', '作者', ['Author', 'author', 'Authors', 'kMDItemAuthors', 'creator']],
  ['company', '公司', ['Company', 'company', 'Organization']],
  ['subject', '主题', ['Subject', 'subject', 'Description', 'comment']],
  ['keywords', '关键词', ['Keywords', 'keywords', 'kMDItemKeywords']],
  ['created', '创建时间', ['CreationDate', 'created', 'kMDItemFSCreationDate']],
  ['modified', '修改时间', ['ModificationDate', 'modified', 'kMDItemFSContentChangeDate']],
];

const nonBlankTexts = (value: PlistValue | undefined): string[] =>
  Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string' && item.trim() !== '').map((item) => item.trim()) : [];

function fieldValue(list: { [key: string]: PlistValue }, field: keyof IworkMetadata, keys: string[]): string | undefined {
  for (const key of keys) {
    const value = list[key];
    if (typeof value === 'string' && value.trim()) {
      if (field !== 'keywords') return value.trim();
      const words = value.split(/[,;]/).map((word) => word.trim()).filter(Boolean);
      if (words.length > 0) return words.join(', ');
      continue;
    }
    const texts = nonBlankTexts(value);
    if (texts.length > 0) return texts.join(', ');
  }
  return undefined;
}

export async function readIworkMetadata(pkg: ZipPackage): Promise<IworkMetadata> {
  const candidates = pkg.entries
    .filter((entry) => {
      const name = entry.name.toLowerCase();
      return !entry.dir && ((name.startsWith('metadata/') && name.endsWith('.plist')) || name.endsWith('properties.plist'));
    })
    .slice(0, MAX_PROPERTY_LISTS);
  const metadata: IworkMetadata = {};
  for (const entry of candidates) {
    let text: string;
    try {
      text = await pkg.text(entry.name);
    } catch {
      continue;
    }
    if (!/<plist[\s>]/.test(text)) continue;
    const list = parsePlist(text);
    if (!list) continue;
    for (const [field, , keys] of METADATA_FIELDS) {
      if (metadata[field] !== undefined) continue;
      const value = fieldValue(list, field, keys);
      if (value !== undefined) metadata[field] = value;
    }
  }
  return metadata;
}

function renderMetadata(metadata: IworkMetadata): HTMLElement | undefined {
  const rows = METADATA_FIELDS.filter(([field]) => metadata[field] !== undefined);
  if (rows.length === 0) return undefined;
  const block = document.createElement('div');
  block.className = 'qvw-iwork-meta';
  const heading = document.createElement('strong');
  heading.textContent = 'iWork 元数据';
  const grid = document.createElement('div');
  grid.className = 'qvw-iwork-meta-grid';
  for (const [field, label] of rows) {
    const row = document.createElement('div');
    row.className = 'qvw-meta-row';
    const name = document.createElement('span');
    name.textContent = label;
    const value = document.createElement('strong');
    value.textContent = metadata[field] ?? '';
    row.append(name, value);
    grid.append(row);
  }
  block.append(heading, grid);
  return block;
}

export function renderPackageStructure(
  panel: HTMLElement,
  key: string,
  pkg: ZipPackage,
  note: string,
  metadata?: IworkMetadata,
): void {
  const section = createSection('Office 包结构预览');
  const metadataBlock = metadata && renderMetadata(metadata);
  if (metadataBlock) section.append(metadataBlock);
  const paragraph = document.createElement('p');
  paragraph.className = 'qvw-office-package-note';
  paragraph.textContent = `.${key} ${note}`;
  const list = document.createElement('ul');
  list.className = 'qvw-office-package-list';
  for (const entry of pkg.entries.slice(0, MAX_LISTED_ENTRIES)) {
    const item = document.createElement('li');
    item.textContent = entry.name;
    list.append(item);
  }
  if (pkg.entries.length > MAX_LISTED_ENTRIES) {
    const more = document.createElement('li');
    more.textContent = `还有 ${pkg.entries.length - MAX_LISTED_ENTRIES} 个文件未展示。`;
    list.append(more);
  }
  section.append(paragraph, list);
  panel.append(section);
}

const startsElement = (xml: string, name: string): boolean => new RegExp(`<${name}(?![A-Za-z0-9_.:-])`, 'i').test(xml);

/** Shows a ZIP package by what it holds; false when the bytes are no ZIP archive or it is empty. */
export async function renderOfficePackage(panel: HTMLElement, bytes: ArrayBuffer, key: string): Promise<boolean> {
  let pkg: ZipPackage;
  try {
    pkg = await openZip(bytes);
  } catch {
    return false;
  }
  const files = pkg.entries.filter((entry) => !entry.dir);
  const has = (name: string) => files.some((entry) => entry.name.toLowerCase() === name);

  if (has('word/document.xml')) {
    await renderDocx(panel, bytes);
    return true;
  }
  if (has('xl/workbook.xml')) {
    await renderSpreadsheet(panel, bytes, key);
    return true;
  }
  if (has('ppt/presentation.xml')) {
    await renderPptx(panel, bytes);
    return true;
  }

  const content = files.find((entry) => (entry.name.split('/').pop() ?? '').toLowerCase() === 'content.xml');
  if (content) {
    const xml = await pkg.text(content.name);
    if (startsElement(xml, 'office:spreadsheet') || startsElement(xml, 'table:table')) {
      renderOdfSheets(panel, parseOdfTables(xml), `${key.toUpperCase()} 文件未解析到表格。`);
      return true;
    }
    if (startsElement(xml, 'office:presentation') || startsElement(xml, 'draw:page')) {
      renderOdfSlides(panel, `${key.toUpperCase()} 演示文稿`, xml, await readPackagePictures(pkg));
      return true;
    }
    if (startsElement(xml, 'office:text') || startsElement(xml, 'text:p')) {
      renderOdfText(panel, `${key.toUpperCase()} 文档`, xml);
      return true;
    }
  }

  if (files.some((entry) => entry.name.toLowerCase().startsWith('index/') || entry.name.toLowerCase().endsWith('.iwa'))) {
    renderPackageStructure(panel, key, pkg, IWORK_NOTE, await readIworkMetadata(pkg));
    return true;
  }
  if (files.length > 0) {
    renderPackageStructure(panel, key, pkg, UNKNOWN_PACKAGE_NOTE);
    return true;
  }
  return false;
}

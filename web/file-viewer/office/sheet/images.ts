// Pictures anchored in worksheet drawings, keyed by sheet name.
import { pickMimeTypes } from '../../../core/files/mime';
import {
  attributeByLocalName,
  elementsByLocalName,
  parseRelationships,
  parseXml,
  relationshipsPathOf,
  resolvePartTarget,
  type PackageRelationship,
} from '../parts';
import { openZip, type ZipPackage } from '../zip';

export interface WorkbookImage {
  row: number;
  column: number;
  fileName: string;
  mimeType: string;
  dataUrl: string;
  title?: string;
}

// PNG is the fallback, so it needs no entry.
const MIME_BY_EXTENSION = pickMimeTypes(['jpg', 'jpeg', 'gif', 'webp', 'bmp', 'svg']);

export function imageMimeType(fileName: string): string {
  const extension = fileName.slice(fileName.lastIndexOf('.') + 1).toLowerCase();
  return MIME_BY_EXTENSION[extension] ?? 'image/png';
}

export function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) {
    binary += String.fromCharCode(...bytes.subarray(i, i + chunk));
  }
  return btoa(binary);
}

async function readPart(archive: ZipPackage, name: string): Promise<string | null> {
  if (!archive.find(name)) return null;
  return archive.text(name);
}

async function relationshipsOf(archive: ZipPackage, partName: string): Promise<PackageRelationship[]> {
  const xml = await readPart(archive, relationshipsPathOf(partName)).catch(() => null);
  return xml ? parseRelationships(xml) : [];
}

function findRelationship(
  relationships: readonly PackageRelationship[],
  id: string | null,
  typeEnding: string,
): PackageRelationship | undefined {
  if (!id) return undefined;
  return relationships.find((rel) => rel.id === id && rel.type.toLowerCase().endsWith(typeEnding));
}

function anchorIndex(element: Element | undefined, name: string): number {
  const child = element ? elementsByLocalName(element, name)[0] : undefined;
  const n = child ? Number.parseInt(child.textContent ?? '', 10) : NaN;
  return Number.isFinite(n) && n >= 0 ? n : 0;
}

async function drawingImages(archive: ZipPackage, drawingPart: string): Promise<WorkbookImage[]> {
  const xml = await readPart(archive, drawingPart);
  const doc = xml ? parseXml(xml) : null;
  if (!doc) return [];
  const relationships = await relationshipsOf(archive, drawingPart);
  const anchors = [...elementsByLocalName(doc, 'twoCellAnchor'), ...elementsByLocalName(doc, 'oneCellAnchor')];
  const images: WorkbookImage[] = [];
  for (const anchor of anchors) {
    const from = Array.from(anchor.children).find((child) => child.localName === 'from');
    if (!from) continue;
    const blip = elementsByLocalName(anchor, 'blip')[0];
    if (!blip) continue;
    const id = attributeByLocalName(blip, 'embed') || attributeByLocalName(blip, 'link');
    const relationship = findRelationship(relationships, id, '/image');
    const entry = relationship ? resolvePartTarget(drawingPart, relationship.target) : null;
    if (!entry || !archive.find(entry)) continue;
    let bytes: Uint8Array;
    try {
      bytes = await archive.bytes(entry);
    } catch {
      continue;
    }
    const fileName = entry.slice(entry.lastIndexOf('/') + 1);
    const mimeType = imageMimeType(fileName);
    const properties = elementsByLocalName(anchor, 'cNvPr')[0];
    const title = properties
      ? attributeByLocalName(properties, 'descr') || attributeByLocalName(properties, 'name') || undefined
      : undefined;
    images.push({
      row: anchorIndex(from, 'row'),
      column: anchorIndex(from, 'col'),
      fileName,
      mimeType,
      dataUrl: `data:${mimeType};base64,${bytesToBase64(bytes)}`,
      ...(title ? { title } : {}),
    });
  }
  return images;
}

// A large sheet part is mostly cells: its drawing elements are found without parsing all of it.
const DRAWING_TAG = /<(?:[A-Za-z_][\w.-]*:)?drawing\b[^>]*>/g;
const ID_ATTRIBUTE = /(?:^|\s)(?:[A-Za-z_][\w.-]*:)?id\s*=\s*(?:"([^"]*)"|'([^']*)')/;

export function drawingIdsOf(sheetXml: string): string[] {
  const ids: string[] = [];
  for (const [tag] of sheetXml.matchAll(DRAWING_TAG)) {
    const match = ID_ATTRIBUTE.exec(tag.slice(tag.indexOf(' ')));
    const id = match?.[1] ?? match?.[2];
    if (id) ids.push(id);
  }
  return ids;
}

/** Pictures of every sheet that has any; rejects for bytes that are not a ZIP archive. */
export async function readWorkbookImages(bytes: ArrayBuffer): Promise<Map<string, WorkbookImage[]>> {
  const archive = await openZip(bytes);
  const result = new Map<string, WorkbookImage[]>();
  const names = archive.entries.filter((entry) => !entry.dir).map((entry) => entry.name);
  const hasDrawing = names.some((name) => /^xl\/drawings\/.+\.xml$/i.test(name));
  const hasMedia = names.some((name) => /^xl\/media\//i.test(name));
  if (!hasDrawing || !hasMedia) return result;
  const workbookPart = 'xl/workbook.xml';
  const workbookXml = await readPart(archive, workbookPart);
  const workbook = workbookXml ? parseXml(workbookXml) : null;
  if (!workbook) return result;
  const workbookRels = await relationshipsOf(archive, workbookPart);
  for (const sheet of elementsByLocalName(workbook, 'sheet')) {
    const name = sheet.getAttribute('name') ?? '';
    const sheetRel = findRelationship(workbookRels, attributeByLocalName(sheet, 'id'), '/worksheet');
    const sheetPart = sheetRel ? resolvePartTarget(workbookPart, sheetRel.target) : null;
    if (!sheetPart) continue;
    const sheetXml = await readPart(archive, sheetPart).catch(() => null);
    if (!sheetXml) continue;
    const sheetRels = await relationshipsOf(archive, sheetPart);
    const images: WorkbookImage[] = [];
    for (const id of drawingIdsOf(sheetXml)) {
      const drawingRel = findRelationship(sheetRels, id, '/drawing');
      const drawingPart = drawingRel ? resolvePartTarget(sheetPart, drawingRel.target) : null;
      if (drawingPart) images.push(...(await drawingImages(archive, drawingPart)));
    }
    if (images.length > 0) result.set(name, images);
  }
  return result;
}

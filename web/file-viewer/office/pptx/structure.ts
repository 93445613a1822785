// One reading of a PresentationML package: per slide its title, layout, texts, pictures, notes,
// transition and animation marks.
import {
  elementsByLocalName,
  parseRelationships,
  parseXml,
  relationshipsPathOf,
  resolvePartTarget,
  type PackageRelationship,
} from '../parts';
import type { ZipPackage } from '../zip';
import { extractDrawingParagraphs, extractRunTexts } from './peers';

export interface SlideInsight {
  title: string;
  layout: string | null;
  textCount: number;
  imageCount: number;
  notesCount: number;
  hasTransition: boolean;
  animationCount: number;
  sampleTexts: string[];
}

export interface PresentationStructure {
  title: string;
  slideCount: number;
  imageCount: number;
  notesCount: number;
  transitionCount: number;
  animationCount: number;
  layouts: string[];
  slides: SlideInsight[];
}

const SLIDE_PART = /^ppt\/slides\/slide(\d*)\.xml$/i;
const ANIMATION_TAG = /<p:(?:anim|animEffect|animMotion|animRot|animScale|cmd|set)(?=[\s/>])/gi;
const SAMPLE_TEXTS = 4;

async function readOptional(archive: ZipPackage, name: string): Promise<string | null> {
  const entry = archive.find(name);
  if (!entry || entry.dir) return null;
  try {
    return await archive.text(entry.name);
  } catch {
    return null;
  }
}

function decodeEntities(text: string): string {
  return text.replace(/&(#x[0-9a-f]+|#\d+|lt|gt|amp|quot|apos);/gi, (whole, body: string) => {
    const lower = body.toLowerCase();
    if (lower.startsWith('#x')) return String.fromCodePoint(Number.parseInt(lower.slice(2), 16));
    if (lower.startsWith('#')) return String.fromCodePoint(Number.parseInt(lower.slice(1), 10));
    return { lt: '<', gt: '>', amp: '&', quot: '"', apos: "'" }[lower] ?? whole;
  });
}

async function layoutNameOf(archive: ZipPackage, layoutPart: string): Promise<string> {
  const xml = await readOptional(archive, layoutPart);
  const match = xml ? /<p:cSld\b[^>]*?\bname\s*=\s*("([^"]*)"|'([^']*)')/i.exec(xml) : null;
  const name = match ? decodeEntities(match[2] ?? match[3] ?? '') : '';
  if (name) return name;
  const file = layoutPart.slice(layoutPart.lastIndexOf('/') + 1);
  return file.replace(/\.xml$/i, '');
}

function firstOfType(relationships: readonly PackageRelationship[], ending: string): PackageRelationship | undefined {
  return relationships.find((rel) => rel.type.toLowerCase().endsWith(ending));
}

function countPictures(slideXml: string, relationships: readonly PackageRelationship[]): number {
  const imageIds = new Set(relationships.filter((rel) => rel.type.toLowerCase().endsWith('/image')).map((rel) => rel.id));
  const doc = parseXml(slideXml);
  const references = doc
    ? elementsByLocalName(doc, 'blip')
        .map((blip) => blip.getAttributeNS(RELATIONSHIP_ATTRIBUTES_NS, 'embed') || blip.getAttributeNS(RELATIONSHIP_ATTRIBUTES_NS, 'link'))
        .filter((id): id is string => Boolean(id))
    : [];
  if (references.length === 0) return imageIds.size;
  if (imageIds.size === 0) return references.length;
  return references.filter((id) => imageIds.has(id)).length;
}

const RELATIONSHIP_ATTRIBUTES_NS = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';

async function analyzeSlide(archive: ZipPackage, part: string, position: number): Promise<SlideInsight> {
  const xml = (await readOptional(archive, part)) ?? '';
  // A paragraph's runs are one text: split at runs, "Hello " and "world" were two.
  const paragraphs = extractDrawingParagraphs(xml);
  const texts = paragraphs.length > 0 ? paragraphs : extractRunTexts(xml).map((text) => text.trim()).filter(Boolean);
  const relsXml = await readOptional(archive, relationshipsPathOf(part));
  const relationships = relsXml ? parseRelationships(relsXml) : [];
  const layoutRel = firstOfType(relationships, '/slidelayout');
  const layoutPart = layoutRel ? resolvePartTarget(part, layoutRel.target) : null;
  const layout = layoutPart ? await layoutNameOf(archive, layoutPart) : null;
  const notesRel = firstOfType(relationships, '/notesslide');
  const notesPart = notesRel ? resolvePartTarget(part, notesRel.target) : null;
  const notesXml = notesPart ? await readOptional(archive, notesPart) : null;
  return {
    title: texts[0] ?? `第 ${position} 页`,
    layout,
    textCount: texts.length,
    imageCount: countPictures(xml, relationships),
    notesCount: notesXml ? extractRunTexts(notesXml).filter((text) => text.trim() !== '').length : 0,
    hasTransition: /<p:transition/i.test(xml),
    animationCount: xml.match(ANIMATION_TAG)?.length ?? 0,
    sampleTexts: texts.slice(0, SAMPLE_TEXTS),
  };
}

/** Slide parts ordered by their number, not by name nor by the deck's slide list. */
export function slidePartsOf(archive: ZipPackage): string[] {
  return archive.entries
    .filter((entry) => !entry.dir && SLIDE_PART.test(entry.name))
    .map((entry) => ({ name: entry.name, n: Number.parseInt(SLIDE_PART.exec(entry.name)?.[1] ?? '', 10) || 0 }))
    .sort((a, b) => a.n - b.n)
    .map((entry) => entry.name);
}

export async function analyzePptxStructure(archive: ZipPackage): Promise<PresentationStructure> {
  const slides: SlideInsight[] = [];
  const parts = slidePartsOf(archive);
  for (let i = 0; i < parts.length; i += 1) slides.push(await analyzeSlide(archive, parts[i], i + 1));
  const layouts: string[] = [];
  for (const slide of slides) if (slide.layout && !layouts.includes(slide.layout)) layouts.push(slide.layout);
  return {
    title: 'PPTX 演示文稿结构',
    slideCount: slides.length,
    imageCount: slides.reduce((sum, slide) => sum + slide.imageCount, 0),
    notesCount: slides.reduce((sum, slide) => sum + slide.notesCount, 0),
    transitionCount: slides.filter((slide) => slide.hasTransition).length,
    animationCount: slides.reduce((sum, slide) => sum + slide.animationCount, 0),
    layouts,
    slides,
  };
}

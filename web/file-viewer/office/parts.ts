// Package relationships and part addressing shared by the workbook and slide readers.

export interface PackageRelationship {
  id: string;
  type: string;
  target: string;
}

const RELATIONSHIPS_NS = 'http://schemas.openxmlformats.org/package/2006/relationships';

/** Parses XML; a parse error gives null instead of a document holding the error. */
export function parseXml(xml: string): Document | null {
  const doc = new DOMParser().parseFromString(xml, 'application/xml');
  if (doc.getElementsByTagName('parsererror').length > 0) return null;
  return doc;
}

/** The part's relationships file: "<folder>/_rels/<file>.rels". */
export function relationshipsPathOf(partName: string): string {
  const slash = partName.lastIndexOf('/');
  const folder = slash >= 0 ? partName.slice(0, slash) : '';
  const file = partName.slice(slash + 1);
  return folder ? `${folder}/_rels/${file}.rels` : `_rels/${file}.rels`;
}

/** Relationship elements of a relationships file; an unparsable file gives none. */
export function parseRelationships(xml: string): PackageRelationship[] {
  const doc = parseXml(xml);
  if (!doc) return [];
  return Array.from(doc.getElementsByTagNameNS(RELATIONSHIPS_NS, 'Relationship')).map((element) => ({
    id: element.getAttribute('Id') ?? '',
    type: element.getAttribute('Type') ?? '',
    target: element.getAttribute('Target') ?? '',
  }));
}

/**
 * Resolves a relationship target against the part that holds it. External targets (with a
 * scheme) and empty ones give null; "/"-rooted targets start at the package root.
 */
export function resolvePartTarget(partName: string, target: string | undefined): string | null {
  if (!target) return null;
  if (/^[a-z][a-z0-9+.-]*:/i.test(target)) return null;
  let segments: string[];
  let rest = target;
  if (target.startsWith('/')) {
    segments = [];
    rest = target.slice(1);
  } else {
    segments = partName.split('/').slice(0, -1).filter((segment) => segment !== '');
  }
  for (const segment of rest.split('/')) {
    if (segment === '' || segment === '.') continue;
    if (segment === '..') segments.pop();
    else segments.push(segment);
  }
  return segments.join('/');
}

/** Local name of an element, without its prefix. */
export function localNameOf(element: Element): string {
  return element.localName || element.nodeName.replace(/^.*:/, '');
}

/** Elements with the given local name in any namespace, in document order. */
export function elementsByLocalName(root: Document | Element, name: string): Element[] {
  return Array.from(root.getElementsByTagNameNS('*', name));
}

/** An attribute by local name in any namespace. */
export function attributeByLocalName(element: Element, name: string): string | null {
  for (const attribute of Array.from(element.attributes)) {
    if ((attribute.localName || attribute.name.replace(/^.*:/, '')) === name) return attribute.value;
  }
  return null;
}

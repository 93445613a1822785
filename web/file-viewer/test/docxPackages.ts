// Small WordprocessingML packages for the unit tests, built with a ZIP writer at test time.
import JSZip from 'jszip';

export const W_NS = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';
const NAMESPACES = [
  `xmlns:w="${W_NS}"`,
  'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"',
  'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"',
  'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"',
  'xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape"',
  'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006"',
  'xmlns:v="urn:schemas-microsoft-com:vml"',
  'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"',
].join(' ');

const EMU = 12700;

export function escapeXml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

export function paragraphXml(text: string): string {
  return `<w:p><w:r><w:t xml:space="preserve">${escapeXml(text)}</w:t></w:r></w:p>`;
}

export function documentXml(body: string): string {
  return `<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document ${NAMESPACES}><w:body>${body}</w:body></w:document>`;
}

export interface AnchorSpec {
  /** Points. */
  x?: number;
  y?: number;
  width?: number;
  height?: number;
  relativeV?: string;
  fill?: string;
  /** Absent: a filled shape without a text box. */
  paragraphs?: string[];
  /** Also write the text box's legacy VML copy, as word processors do. */
  vmlCopy?: boolean;
}

function textboxContent(paragraphs: readonly string[]): string {
  return `<w:txbxContent>${paragraphs.map(paragraphXml).join('')}</w:txbxContent>`;
}

/** A paragraph anchoring one floating drawing: a text box, a filled shape or both. */
export function anchorXml(spec: AnchorSpec): string {
  const { x = 0, y = 0, width = 100, height = 50, relativeV = 'paragraph', fill, paragraphs, vmlCopy } = spec;
  const fillXml = fill ? `<a:solidFill><a:srgbClr val="${fill}"/></a:solidFill>` : '';
  const textbox = paragraphs ? `<wps:txbx>${textboxContent(paragraphs)}</wps:txbx>` : '';
  const drawing =
    `<w:drawing><wp:anchor distT="0" distB="0" behindDoc="0" locked="0" allowOverlap="1">` +
    `<wp:positionH relativeFrom="page"><wp:posOffset>${Math.round(x * EMU)}</wp:posOffset></wp:positionH>` +
    `<wp:positionV relativeFrom="${relativeV}"><wp:posOffset>${Math.round(y * EMU)}</wp:posOffset></wp:positionV>` +
    `<wp:extent cx="${Math.round(width * EMU)}" cy="${Math.round(height * EMU)}"/><wp:wrapNone/>` +
    `<a:graphic><a:graphicData uri="http://schemas.microsoft.com/office/word/2010/wordprocessingShape">` +
    `<wps:wsp><wps:spPr>${fillXml}</wps:spPr>${textbox}</wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing>`;
  const content =
    vmlCopy && paragraphs
      ? `<mc:AlternateContent><mc:Choice Requires="wps">${drawing}</mc:Choice><mc:Fallback><w:pict>` +
        `<v:rect><v:textbox>${textboxContent(paragraphs)}</v:textbox></v:rect></w:pict></mc:Fallback></mc:AlternateContent>`
      : drawing;
  return `<w:p><w:r>${content}</w:r></w:p>`;
}

/** A text box laid inline (no anchor), as some templates do. */
export function inlineTextboxXml(paragraphs: readonly string[]): string {
  return `<w:p><w:r><w:pict><v:rect><v:textbox>${textboxContent(paragraphs)}</v:textbox></v:rect></w:pict></w:r></w:p>`;
}

export async function makeDocx(document: string | null, extra: Record<string, string | Uint8Array> = {}): Promise<ArrayBuffer> {
  const zip = new JSZip();
  zip.file(
    '[Content_Types].xml',
    '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
      '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
      '<Default Extension="xml" ContentType="application/xml"/>' +
      '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
  );
  zip.file(
    '_rels/.rels',
    '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
      '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>',
  );
  if (document !== null) zip.file('word/document.xml', document);
  for (const [name, content] of Object.entries(extra)) zip.file(name, content);
  return zip.generateAsync({ type: 'arraybuffer' });
}

/** A résumé-like layout: a dark band, boxes on it (x below 0) and a column of boxes beside it. */
export function resumeAnchors(options: { secondBand?: boolean } = {}): string {
  const parts = [
    anchorXml({ x: -10, y: -10, width: 200, height: 860, relativeV: 'page', fill: '1F1C34' }),
    anchorXml({ x: -5, y: 40, width: 150, height: 40, relativeV: 'page', paragraphs: ['张三'] }),
    anchorXml({ x: -5, y: 100, width: 150, height: 80, relativeV: 'page', paragraphs: ['基本信息', '电话 138-0000-0000'] }),
    anchorXml({ x: 230, y: 40, width: 320, height: 30, relativeV: 'page', paragraphs: ['求职意向：前端工程师'] }),
    anchorXml({ x: 230, y: 90, width: 320, height: 30, relativeV: 'page', paragraphs: ['教育背景'] }),
    anchorXml({ x: 230, y: 10, width: 320, height: 60, paragraphs: ['某某大学 计算机科学 2015-2019', '主修课程：数据结构'] }),
    anchorXml({ x: 230, y: 20, width: 320, height: 20, paragraphs: ['工作经历'] }),
    anchorXml({ x: 230, y: 30, width: 320, height: 60, paragraphs: ['某公司 前端工程师 2019-2023', '负责页面开发'] }),
    anchorXml({ x: -5, y: 10, width: 150, height: 60, paragraphs: ['专业技能', 'TypeScript', 'React'] }),
  ];
  if (options.secondBand) {
    parts.push(
      anchorXml({ x: -10, y: -10, width: 200, height: 860, relativeV: 'page', fill: '1F1C34' }),
      anchorXml({ x: 230, y: 40, width: 320, height: 30, relativeV: 'paragraph', paragraphs: ['项目经验'] }),
      anchorXml({ x: 230, y: 60, width: 320, height: 60, relativeV: 'paragraph', paragraphs: ['项目一 2022', '设计组件库'] }),
      anchorXml({ x: -5, y: 50, width: 150, height: 20, relativeV: 'paragraph', paragraphs: ['工作经历'] }),
      anchorXml({ x: -5, y: 70, width: 150, height: 40, relativeV: 'paragraph', paragraphs: ['兼职助教 2018'] }),
    );
  }
  return parts.join('');
}

/** The same package with one entry's listed uncompressed size rewritten in the central directory. */
export function withListedSize(buffer: ArrayBuffer, name: string, size: number): ArrayBuffer {
  const copy = buffer.slice(0);
  const view = new DataView(copy);
  const encoded = new TextEncoder().encode(name);
  for (let offset = 0; offset + 46 <= view.byteLength; offset += 1) {
    if (view.getUint32(offset, true) !== 0x02014b50) continue;
    const nameLength = view.getUint16(offset + 28, true);
    const candidate = new Uint8Array(copy, offset + 46, nameLength);
    if (nameLength === encoded.length && candidate.every((byte, i) => byte === encoded[i])) {
      view.setUint32(offset + 24, size, true);
      return copy;
    }
  }
  throw new Error(`No central directory record for ${name}.`);
}

export function hyperlinkDocx(links: ReadonlyArray<readonly [string, string]>, body = ''): Promise<ArrayBuffer> {
  const rels = links
    .map(([, target], i) => `<Relationship Id="rIdL${i}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="${escapeXml(target)}" TargetMode="External"/>`)
    .join('');
  const paragraphs = links
    .map(([text], i) => `<w:p><w:hyperlink r:id="rIdL${i}"><w:r><w:t>${escapeXml(text)}</w:t></w:r></w:hyperlink></w:p>`)
    .join('');
  return makeDocx(documentXml(paragraphs + body), {
    'word/_rels/document.xml.rels': `<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${rels}</Relationships>`,
  });
}

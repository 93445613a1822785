import { buildZip, type ZipFixtureEntry } from '../../../test/zipBuilder';
import { drawingIdsOf, imageMimeType, readWorkbookImages } from './images';

const REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const PKG = 'http://schemas.openxmlformats.org/package/2006/relationships';

const rels = (items: Array<[string, string, string]>) =>
  `<?xml version="1.0"?><Relationships xmlns="${PKG}">${items
    .map(([id, type, target]) => `<Relationship Id="${id}" Type="${REL}/${type}" Target="${target}"/>`)
    .join('')}</Relationships>`;

const anchor = (kind: string, row: number | string, col: number | string, embed: string, props = '') =>
  `<xdr:${kind}><xdr:from><xdr:col>${col}</xdr:col><xdr:row>${row}</xdr:row></xdr:from>` +
  `<xdr:pic><xdr:nvPicPr><xdr:cNvPr id="2" ${props}/></xdr:nvPicPr><xdr:blipFill><a:blip r:embed="${embed}"/></xdr:blipFill></xdr:pic></xdr:${kind}>`;

function workbookPackage(extra: ZipFixtureEntry[] = []): ArrayBuffer {
  const drawing = `<?xml version="1.0"?><xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="${REL}">${[
    anchor('twoCellAnchor', 3, 2, 'rId1', 'name="图片 1" descr="销售图"'),
    anchor('oneCellAnchor', 'x', -4, 'rId2', 'name="logo"'),
    anchor('twoCellAnchor', 1, 1, 'rId9'),
  ].join('')}</xdr:wsDr>`;
  return buildZip([
    {
      name: 'xl/workbook.xml',
      data: `<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="${REL}"><sheets><sheet name="图表页" sheetId="1" r:id="rId1"/><sheet name="空页" sheetId="2" r:id="rId2"/></sheets></workbook>`,
    },
    { name: 'xl/_rels/workbook.xml.rels', data: rels([['rId1', 'worksheet', 'worksheets/sheet1.xml'], ['rId2', 'worksheet', '/xl/worksheets/sheet2.xml']]) },
    { name: 'xl/worksheets/sheet1.xml', data: `<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="${REL}"><drawing r:id="rId5"/></worksheet>` },
    { name: 'xl/worksheets/_rels/sheet1.xml.rels', data: rels([['rId5', 'drawing', '../drawings/drawing1.xml']]) },
    { name: 'xl/worksheets/sheet2.xml', data: '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"/>' },
    { name: 'xl/drawings/drawing1.xml', data: drawing },
    { name: 'xl/drawings/_rels/drawing1.xml.rels', data: rels([['rId1', 'image', '../media/image1.png'], ['rId2', 'image', '../media/photo.JPG'], ['rId9', 'image', '../media/missing.gif']]) },
    { name: 'xl/media/image1.png', data: new Uint8Array([0x89, 0x50, 0x4e, 0x47]) },
    { name: 'xl/media/photo.JPG', data: new Uint8Array([0xff, 0xd8, 0xff]) },
    ...extra,
  ]);
}

describe('drawingIdsOf', () => {
  it.each<[string, string[]]>([
    ['<worksheet><sheetData/><drawing r:id="rId5"/></worksheet>', ['rId5']],
    ["<x:worksheet><x:drawing xmlns:r='urn:r' r:id='rId2'></x:drawing><legacyDrawing r:id=\"rId9\"/></x:worksheet>", ['rId2']],
    ['<worksheet><drawingX r:id="rId1"/><drawing/></worksheet>', []],
  ])('%s', (xml, ids) => {
    expect(drawingIdsOf(xml)).toEqual(ids);
  });
});

describe('readWorkbookImages', () => {
  it('places each readable picture at its anchor cell of its sheet', async () => {
    const images = await readWorkbookImages(workbookPackage());
    expect([...images.keys()]).toEqual(['图表页']);
    expect(images.get('图表页')).toEqual([
      { row: 3, column: 2, fileName: 'image1.png', mimeType: 'image/png', dataUrl: 'data:image/png;base64,iVBORw==', title: '销售图' },
      { row: 0, column: 0, fileName: 'photo.JPG', mimeType: 'image/jpeg', dataUrl: 'data:image/jpeg;base64,/9j/', title: 'logo' },
    ]);
  });

  it('reads nothing without both a drawing and a media entry', async () => {
    const bytes = buildZip([{ name: 'xl/workbook.xml', data: '<workbook/>' }, { name: 'xl/media/a.png', data: 'x' }]);
    expect((await readWorkbookImages(bytes)).size).toBe(0);
  });

  it('rejects bytes that are not a ZIP archive', async () => {
    await expect(readWorkbookImages(new Uint8Array([1, 2, 3, 4]).buffer)).rejects.toThrow();
  });

  it.each([
    ['a.jpg', 'image/jpeg'],
    ['a.JPEG', 'image/jpeg'],
    ['a.gif', 'image/gif'],
    ['a.webp', 'image/webp'],
    ['a.bmp', 'image/bmp'],
    ['a.svg', 'image/svg+xml'],
    ['a.emf', 'image/png'],
    ['noextension', 'image/png'],
  ])('types %s as %s', (name, type) => {
    expect(imageMimeType(name)).toBe(type);
  });
});

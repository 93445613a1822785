import { parseRelationships, relationshipsPathOf, resolvePartTarget } from './parts';

describe('resolvePartTarget', () => {
  it.each([
    ['ppt/slides/slide1.xml', '../slideLayouts/slideLayout2.xml', 'ppt/slideLayouts/slideLayout2.xml'],
    ['ppt/slides/slide1.xml', './media/../media/image1.png', 'ppt/slides/media/image1.png'],
    ['xl/workbook.xml', 'worksheets/sheet1.xml', 'xl/worksheets/sheet1.xml'],
    ['xl/workbook.xml', '/xl/worksheets/sheet2.xml', 'xl/worksheets/sheet2.xml'],
    ['xl/worksheets/sheet1.xml', '../../../outside.xml', 'outside.xml'],
    ['xl/drawings/drawing1.xml', '..//media//image1.png', 'xl/media/image1.png'],
  ])('%s + %s → %s', (part, target, expected) => {
    expect(resolvePartTarget(part, target)).toBe(expected);
  });

  it.each([[''], [undefined], ['https://example.invalid/a.png'], ['file:///etc/passwd'], ['mailto:a@b.c']])(
    'gives none for the target %s',
    (target) => {
      expect(resolvePartTarget('ppt/slides/slide1.xml', target)).toBeNull();
    },
  );
});

describe('relationships', () => {
  it('finds the relationships file beside a part', () => {
    expect(relationshipsPathOf('ppt/slides/slide3.xml')).toBe('ppt/slides/_rels/slide3.xml.rels');
    expect(relationshipsPathOf('workbook.xml')).toBe('_rels/workbook.xml.rels');
  });

  it('reads Relationship elements of the package namespace only, with empty defaults', () => {
    const xml = `<?xml version="1.0"?>
      <Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
        <Relationship Id="rId1" Type="http://x/slideLayout" Target="../slideLayouts/slideLayout1.xml"/>
        <Relationship Id="rId2" Type="http://x/image"/>
        <other:Relationship xmlns:other="urn:other" Id="rId9" Type="t" Target="x"/>
      </Relationships>`;
    expect(parseRelationships(xml)).toEqual([
      { id: 'rId1', type: 'http://x/slideLayout', target: '../slideLayouts/slideLayout1.xml' },
      { id: 'rId2', type: 'http://x/image', target: '' },
    ]);
    expect(parseRelationships('<Relationships><unclosed')).toEqual([]);
  });
});

import {
  extractDocxTextboxes,
  heightEstimate,
  isBand,
  isComplexTextboxDocx,
  isComplexTextboxXml,
  isHeadingBox,
  isTextboxHeavyDocx,
  isTextboxHeavyXml,
  type DocxTextbox,
} from './textboxes';
import { anchorXml, documentXml, inlineTextboxXml, makeDocx, paragraphXml } from '../../test/docxPackages';

function record(partial: Partial<DocxTextbox>): DocxTextbox {
  return { order: 0, x: 0, y: 0, relativeV: 'page', width: 100, height: 50, paragraphs: [], ...partial };
}

describe('extractDocxTextboxes', () => {
  it('reads position, size, fill and paragraphs of each anchor, in points', () => {
    const xml = documentXml(
      anchorXml({ x: -12.5, y: 30, width: 150, height: 40, relativeV: 'page', fill: '38449A', paragraphs: ['  联系  方式 ', '电话'] }),
    );
    expect(extractDocxTextboxes(xml)).toEqual([
      { order: 0, x: -12.5, y: 30, relativeV: 'page', width: 150, height: 40, fill: '38449A', paragraphs: ['联系 方式', '电话'] },
    ]);
  });

  it('skips anchors with neither text box nor fill, and uses up the order of zero-sized ones', () => {
    const xml = documentXml(
      anchorXml({ paragraphs: ['first'] }) +
        anchorXml({}) +
        anchorXml({ width: 0, paragraphs: ['no size'] }) +
        anchorXml({ fill: 'FF0000' }),
    );
    const records = extractDocxTextboxes(xml);
    expect(records.map((r) => [r.order, r.paragraphs, r.fill])).toEqual([
      [0, ['first'], undefined],
      [2, [], 'FF0000'],
    ]);
  });

  it('counts missing offsets as 0 and a missing vertical relation as empty', () => {
    const xml =
      '<wp:anchor><wp:extent cx="127000" cy="254000"/><wps:txbx><w:txbxContent>' +
      paragraphXml('x') +
      '</w:txbxContent></wps:txbx></wp:anchor>';
    expect(extractDocxTextboxes(xml)).toEqual([
      { order: 0, x: 0, y: 0, relativeV: '', width: 10, height: 20, fill: undefined, paragraphs: ['x'] },
    ]);
  });

  it('takes the fill from the colour after the first solid fill, not from an earlier colour', () => {
    const xml = documentXml(anchorXml({ paragraphs: ['x'] })).replace(
      '<wps:spPr>',
      '<wps:spPr><a:ln><a:srgbClr val="000000"/></a:ln><a:solidFill><a:srgbClr val="ABCDEF"/></a:solidFill>',
    );
    expect(extractDocxTextboxes(xml)[0].fill).toBe('ABCDEF');
  });

  it('gives no records for text boxes laid inline', () => {
    expect(extractDocxTextboxes(documentXml(inlineTextboxXml(['a', 'b', 'c', 'd'])))).toEqual([]);
  });

  it('lists a box stored as a drawing and as VML once', () => {
    const xml = documentXml(anchorXml({ paragraphs: ['联系方式', '邮箱'], vmlCopy: true }));
    expect(extractDocxTextboxes(xml).map((r) => r.paragraphs)).toEqual([['联系方式', '邮箱']]);
  });
});

describe('record terms', () => {
  it.each([
    ['a filled page strip from the left edge', {}, true],
    ['with text', { paragraphs: ['x'] }, false],
    ['without fill', { fill: undefined }, false],
    ['relative to the paragraph', { relativeV: 'paragraph' }, false],
    ['starting right of the edge', { x: 0 }, false],
    ['too narrow', { width: 119 }, false],
    ['too short', { height: 499 }, false],
  ])('band: %s', (_, change, expected) => {
    expect(isBand(record({ fill: '000000', x: -1, width: 120, height: 500, ...change }))).toBe(expected);
  });

  it.each([
    [['工作经历'], true],
    [['工作经历', '某公司'], false],
    [['2019-2023'], false],
  ])('heading box %j → %s', (paragraphs, expected) => {
    expect(isHeadingBox(record({ paragraphs }))).toBe(expected);
  });

  it('estimates a height from the paragraph count when the box is shorter', () => {
    expect(heightEstimate(record({ height: 10, paragraphs: ['a', 'b', 'c'] }))).toBe(60);
    expect(heightEstimate(record({ height: 100, paragraphs: ['a'] }))).toBe(100);
  });
});

describe('text-box-heavy documents', () => {
  it.each([
    ['three boxes of short text', anchorXml({ paragraphs: ['甲乙丙丁'] }) + anchorXml({ paragraphs: ['戊己庚辛'] }) + anchorXml({ paragraphs: ['壬癸子丑'] }), true],
    ['one box with three paragraphs', anchorXml({ paragraphs: ['第一段文字', '第二段文字', '第三段'] }), true],
    ['one long box', anchorXml({ paragraphs: ['长'.repeat(160)] }), true],
    ['one short box', anchorXml({ paragraphs: ['一句话而已的文字'] }), false],
    ['boxes with too little text', anchorXml({ paragraphs: ['a'] }) + anchorXml({ paragraphs: ['b'] }) + anchorXml({ paragraphs: ['c'] }), false],
    [
      'boxes beside far more body text',
      anchorXml({ paragraphs: ['甲乙丙丁'] }) + anchorXml({ paragraphs: ['戊己庚辛'] }) + anchorXml({ paragraphs: ['壬癸子丑'] }) + paragraphXml('正文'.repeat(40)),
      false,
    ],
    ['no text box at all', paragraphXml('正文'.repeat(40)), false],
  ])('%s → %s', (_, body, expected) => {
    expect(isTextboxHeavyXml(documentXml(body))).toBe(expected);
  });

  it('reads the package itself and answers false when it cannot', async () => {
    const heavy = documentXml(anchorXml({ paragraphs: ['第一段文字', '第二段文字', '第三段'] }));
    await expect(isTextboxHeavyDocx(await makeDocx(heavy))).resolves.toBe(true);
    await expect(isTextboxHeavyDocx(await makeDocx(null))).resolves.toBe(false);
    await expect(isTextboxHeavyDocx(new TextEncoder().encode('not a zip').buffer as ArrayBuffer)).resolves.toBe(false);
  });
});

describe('complex text-box layouts', () => {
  interface Shape {
    bands?: number;
    sidebar?: number;
    mainPage?: number;
    mainParagraph?: number;
    mainX?: number;
  }
  const body = ({ bands = 2, sidebar = 3, mainPage = 1, mainParagraph = 4, mainX = 230 }: Shape = {}) =>
    [
      ...Array.from({ length: bands }, () => anchorXml({ x: -10, y: -10, width: 200, height: 860, relativeV: 'page', fill: '1F1C34' })),
      ...Array.from({ length: sidebar }, (_, i) => anchorXml({ x: -5, y: 40 * i, relativeV: 'page', paragraphs: [`侧栏${i}`] })),
      ...Array.from({ length: mainPage }, (_, i) => anchorXml({ x: mainX, y: 40 * i, relativeV: 'page', paragraphs: [`标题${i}`] })),
      ...Array.from({ length: mainParagraph }, (_, i) => anchorXml({ x: mainX, y: 40 * i, paragraphs: [`正文${i}`] })),
    ].join('');

  it('holds for two bands, eight boxes, page and paragraph anchors, both columns', async () => {
    expect(isComplexTextboxXml(documentXml(body()))).toBe(true);
    await expect(isComplexTextboxDocx(await makeDocx(documentXml(body())))).resolves.toBe(true);
  });

  it.each([
    ['one band', { bands: 1 }],
    ['seven boxes with text', { mainParagraph: 3 }],
    ['three boxes relative to the page', { sidebar: 2, mainPage: 1, mainParagraph: 5 }],
    ['one box not relative to the page', { mainPage: 4, mainParagraph: 1 }],
    ['two boxes left of the page edge', { sidebar: 2, mainPage: 2 }],
    ['a main column starting before 80 points', { mainX: 79 }],
  ])('fails with %s', (_, shape: Shape) => {
    expect(isComplexTextboxXml(documentXml(body(shape)))).toBe(false);
  });

  it('answers false without a text box or without a readable part', async () => {
    expect(isComplexTextboxXml(documentXml(body().replace(/txbxContent/g, 'notATextbox')))).toBe(false);
    await expect(isComplexTextboxDocx(new Uint8Array([0x50, 0x4b, 3, 4, 0, 0]).buffer)).resolves.toBe(false);
  });
});

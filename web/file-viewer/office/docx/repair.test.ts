import { readFloatingPictures, repairDocxLayout } from './repair';
import { documentXml, makeDocx, paragraphXml } from '../../test/docxPackages';

const EMU = 12700;

function pictureAnchor(options: { cx?: number; cy?: number; h?: string; v?: string; x?: number; y?: number; wrap?: string; uri?: string }): string {
  const {
    cx = 100,
    cy = 120,
    h = 'column',
    v = 'paragraph',
    x = 300,
    y = 10,
    wrap = '<wp:wrapSquare wrapText="bothSides"/>',
    uri = 'http://schemas.openxmlformats.org/drawingml/2006/picture',
  } = options;
  return (
    `<w:p><w:r><w:drawing><wp:anchor>` +
    `<wp:positionH relativeFrom="${h}"><wp:posOffset>${x * EMU}</wp:posOffset></wp:positionH>` +
    `<wp:positionV relativeFrom="${v}"><wp:posOffset>${y * EMU}</wp:posOffset></wp:positionV>` +
    `<wp:extent cx="${cx * EMU}" cy="${cy * EMU}"/>${wrap}` +
    `<a:graphic><a:graphicData uri="${uri}"><pic:pic/></a:graphicData></a:graphic></wp:anchor></w:drawing></w:r></w:p>`
  );
}

function page(html: string, style = ''): { root: HTMLElement; page: HTMLElement } {
  const root = document.createElement('div');
  root.innerHTML = `<div class="qvw-docx-wrapper"><section class="qvw-docx" style="${style}">${html}</section></div>`;
  document.body.append(root);
  return { root, page: root.querySelector('section') as HTMLElement };
}

function rect(element: Element, box: Partial<DOMRect>): void {
  vi.spyOn(element, 'getBoundingClientRect').mockReturnValue({ top: 0, left: 0, width: 0, height: 0, ...box } as DOMRect);
}

afterEach(() => document.body.replaceChildren());

describe('readFloatingPictures', () => {
  it('reads extent, offsets, relations and wrap of anchored pictures, in points', () => {
    const xml = documentXml(pictureAnchor({}) + pictureAnchor({ h: 'page', v: 'page', wrap: '<wp:wrapNone/>', x: -5, y: 0 }));
    expect(readFloatingPictures(xml)).toEqual([
      { widthPt: 100, heightPt: 120, offsetXPt: 300, offsetYPt: 10, relativeFrom: 'column', relativeToParagraph: true, wrap: 'square' },
      { widthPt: 100, heightPt: 120, offsetXPt: -5, offsetYPt: 0, relativeFrom: 'page', relativeToParagraph: false, wrap: 'none' },
    ]);
  });

  it('skips shapes that are not pictures and pictures without a size', () => {
    const xml = documentXml(
      pictureAnchor({ uri: 'http://schemas.microsoft.com/office/word/2010/wordprocessingShape' }) +
        pictureAnchor({ cx: 0 }) +
        pictureAnchor({ wrap: '<wp:wrapTopAndBottom/>' }),
    );
    expect(readFloatingPictures(xml)).toEqual([expect.objectContaining({ wrap: '' })]);
  });
});

describe('repairDocxLayout', () => {
  const plainPackage = () => makeDocx(documentXml(paragraphXml('x')));

  it('puts a filled rectangle behind an image that carries a fill, once', async () => {
    const { root, page: section } = page(
      '<p><svg><image fill="#38449A" stroke="#000000" stroke-width="2"></image></svg>' +
        '<svg><image fill="red" stroke="null"></image></svg><svg><image></image></svg></p>',
    );
    const bytes = await plainPackage();
    await repairDocxLayout(root, bytes);
    await repairDocxLayout(root, bytes);
    const svgs = section.querySelectorAll('svg');
    const marks = Array.from(svgs, (svg) => svg.querySelectorAll('rect[data-qvw-docx-shape-fill]').length);
    expect(marks).toEqual([1, 1, 0]);
    const first = svgs[0].firstElementChild as Element;
    expect(['x', 'y', 'width', 'height', 'fill', 'stroke', 'stroke-width'].map((n) => first.getAttribute(n))).toEqual([
      '0',
      '0',
      '100%',
      '100%',
      '#38449A',
      '#000000',
      '2',
    ]);
    const second = svgs[1].firstElementChild as Element;
    expect([second.getAttribute('fill'), second.getAttribute('stroke')]).toEqual(['red', null]);
  });

  it('places the first column-relative square-wrapped picture absolutely on each page', async () => {
    const { root, page: section } = page(
      '<p>before</p><p class="holder"><span><img src="data:image/png;base64,AA=="></span></p>',
      'width: 600pt; padding: 72pt 90pt 72pt 90pt',
    );
    rect(section, { top: 100, width: 800 });
    rect(section.querySelector('.holder') as Element, { top: 260 });
    await repairDocxLayout(root, await makeDocx(documentXml(pictureAnchor({ x: 500, y: 10 }))));
    const box = section.querySelector('span') as HTMLElement;
    expect(box.getAttribute('data-qvw-docx-float-repaired')).toBe('true');
    // Left clamps to 600 − 90 − 100; the paragraph is 160px down a page drawn at 4/3 px per point.
    expect([box.style.position, box.style.left, box.style.top, box.style.width, box.style.height, box.style.zIndex]).toEqual([
      'absolute',
      '410pt',
      '130pt',
      '100pt',
      '120pt',
      '1',
    ]);
    const image = box.querySelector('img') as HTMLElement;
    expect([image.style.width, image.style.height, image.style.objectFit]).toEqual(['100%', '100%', 'cover']);
  });

  it.each([
    ['wrapped with none', { wrap: '<wp:wrapNone/>' }],
    ['relative to the page', { h: 'page' }],
  ])('leaves a picture %s where the layout put it', async (_, change) => {
    const { root, page: section } = page('<p><span><img src="data:image/png;base64,AA=="></span></p>', 'width: 600pt');
    await repairDocxLayout(root, await makeDocx(documentXml(pictureAnchor(change))));
    expect(section.querySelector('[data-qvw-docx-float-repaired]')).toBeNull();
  });

  it('uses the page-relative offset alone when the vertical position is not paragraph-relative', async () => {
    const { root, page: section } = page('<div><img src="data:image/png;base64,AA=="></div>', 'width: 600pt; padding-top: 50pt');
    await repairDocxLayout(root, await makeDocx(documentXml(pictureAnchor({ v: 'page', x: 20, y: 30 }))));
    const box = section.querySelector('div') as HTMLElement;
    expect([box.style.left, box.style.top]).toEqual(['20pt', '30pt']);
  });

  it('moves a wide heading bar past its heading text and recolours it', async () => {
    const { root, page: section } = page(
      '<p><span style="background-color: #FFFFFF">教育</span><span>背景</span>' +
        '<svg style="width: 400pt; margin-left: 36pt; margin-top: 10pt"><image fill="#38449A"></image></svg></p>' +
        '<p><span>2019.09 某大学</span><svg style="width: 400pt; margin-left: 36pt"></svg></p>',
    );
    const spans = section.querySelectorAll('span');
    rect(spans[0], { width: 40 });
    rect(spans[1], { width: 40 });
    await repairDocxLayout(root, await plainPackage());
    const [bar, dated] = Array.from(section.querySelectorAll('svg'));
    // 80px of heading text is 60pt: 36 + 60 × 0.68.
    expect([bar.style.marginLeft, bar.style.marginTop]).toEqual(['76.8pt', '6pt']);
    expect(Array.from(bar.querySelectorAll('[fill]'), (e) => e.getAttribute('fill'))).toEqual(['#3f4aa3', '#3f4aa3']);
    expect(dated.style.marginLeft).toBe('36pt');
    // Only the last span with text gets the padding, and only when it is white.
    expect(spans[1].style.paddingRight).toBe('');
  });

  it.each([
    ['a narrow bar', 'width: 200pt; margin-left: 36pt', '36pt'],
    ['a bar not beside the margin', 'width: 400pt; margin-left: 60pt', '60pt'],
    ['a bar at the edge of the range, without measured text', 'width: 300pt; margin-left: 44pt', '48pt'],
  ])('leaves or floors %s', async (_, style, expected) => {
    const { root, page: section } = page(`<p><span>技能</span><svg style="${style}"></svg></p>`);
    await repairDocxLayout(root, await plainPackage());
    expect((section.querySelector('svg') as SVGElement).style.marginLeft).toBe(expected);
  });

  it('pads a white last heading span so its background covers the bar', async () => {
    const { root, page: section } = page(
      '<p><span>教育</span><span style="background-color: rgb(255, 255, 255)">背景</span><svg style="width: 400pt; margin-left: 36pt"></svg></p>',
    );
    await repairDocxLayout(root, await plainPackage());
    const last = section.querySelectorAll('span')[1];
    expect([last.style.paddingRight, last.style.paddingTop, last.style.paddingBottom]).toEqual(['3pt', '2pt', '2pt']);
    expect(last.style.getPropertyValue('box-decoration-break')).toBe('clone');
  });

  it.each([
    ['after a paragraph about the job', ['<p>工作描述：</p>', '<p class="qvw-docx-num-1-0">负责前端</p>'], '42px'],
    ['before an item numbered 3', ['<p class="qvw-docx-num-1-0">负责前端</p>', '<p></p>', '<p>3. 其他</p>'], '42px'],
    ['before an item numbered 3 with 、', ['<p class="qvw-docx-num-1-0">负责前端</p>', '<p>4、其他</p>'], '42px'],
    ['that is numbered itself', ['<p>工作描述</p>', '<p class="qvw-docx-num-1-0">1. 负责前端</p>'], ''],
    ['that is numbered itself with 、', ['<p>工作描述</p>', '<p class="qvw-docx-num-1-0">12、负责前端</p>'], ''],
    ['before an item numbered 2', ['<p class="qvw-docx-num-1-0">负责前端</p>', '<p>2. 其他</p>'], ''],
    ['without a numbering class', ['<p>工作描述</p>', '<p class="qvw-docx-p">负责前端</p>'], ''],
    ['without text', ['<p>工作描述</p>', '<p class="qvw-docx-num-1-0"> </p>'], ''],
  ])('indents a numbered paragraph %s: %j', async (_, paragraphs, indent) => {
    const { root, page: section } = page(paragraphs.join(''));
    await repairDocxLayout(root, await plainPackage());
    const numbered = section.querySelector<HTMLElement>('[class*="qvw-docx-num-"], .qvw-docx-p') as HTMLElement;
    expect(numbered.style.textIndent).toBe(indent);
  });

  it.each([
    ['0.8', '1.2'],
    ['80%', '1.2'],
    ['0.99', '1.2'],
    ['normal', 'normal'],
    ['1.5', '1.5'],
    ['1', '1'],
    ['12pt', '12pt'],
  ])('line height %s becomes %s', async (value, expected) => {
    const { root, page: section } = page(`<p style="line-height: ${value}"><span>x</span></p>`);
    await repairDocxLayout(root, await plainPackage());
    expect((section.querySelector('p') as HTMLElement).style.lineHeight).toBe(expected);
  });

  it('repairs without floating pictures when the package cannot be read', async () => {
    const { root, page: section } = page('<p style="line-height: 0.5">x</p>');
    await repairDocxLayout(root, new ArrayBuffer(8));
    expect((section.querySelector('p') as HTMLElement).style.lineHeight).toBe('1.2');
  });
});

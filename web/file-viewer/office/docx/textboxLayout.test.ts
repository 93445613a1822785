import type { DocxTextbox } from './textboxes';
import {
  buildTextboxBlock,
  mergeHeadings,
  readingOrder,
  renderDocxTextboxLayout,
  renderDocxTextboxPage,
  sidebarBandWidth,
  splitTextboxColumns,
} from './textboxLayout';
import { anchorXml, documentXml, makeDocx, resumeAnchors } from '../../test/docxPackages';

function box(order: number, paragraphs: string[], partial: Partial<DocxTextbox> = {}): DocxTextbox {
  return { order, x: 0, y: 0, relativeV: 'paragraph', width: 100, height: 40, paragraphs, ...partial };
}

const texts = (list: readonly DocxTextbox[]) => list.map((b) => b.paragraphs.join('|'));
const blockTexts = (root: Element, selector: string) =>
  Array.from(root.querySelectorAll(`${selector} > .qvw-docx-textbox-block`), (b) => b.querySelector('h3')?.textContent);

describe('splitTextboxColumns', () => {
  it('splits at the middle of the widest gap between distinct x values', () => {
    const boxes = [box(0, ['a'], { x: 10 }), box(1, ['b'], { x: 200 }), box(2, ['c'], { x: 220 }), box(3, ['d'], { x: 220 })];
    const columns = splitTextboxColumns(boxes, (b) => b.x);
    expect(columns.splitX).toBe(105);
    expect(texts([...columns.sidebar])).toEqual(['a']);
    expect(texts([...columns.main])).toEqual(['b', 'c', 'd']);
  });

  it('takes the first of equally wide gaps and rounds x to a tenth', () => {
    const boxes = [box(0, ['a'], { x: 0 }), box(1, ['b'], { x: 100.04 }), box(2, ['c'], { x: 200 })];
    expect(splitTextboxColumns(boxes, (b) => b.x).splitX).toBe(50);
  });

  it.each([
    ['no box', [], 0],
    ['one x value', [box(0, ['a'], { x: 42 }), box(1, ['b'], { x: 42 })], 42],
  ])('with %s the split is that value', (_, boxes: DocxTextbox[], split) => {
    expect(splitTextboxColumns(boxes, (b) => b.x).splitX).toBe(split);
  });

  it('bounds the columns and derives the band width from them', () => {
    const boxes = [
      box(0, ['side'], { x: 0, width: 90 }),
      box(1, ['wide'], { x: 300, width: 500 }),
      box(2, ['narrow'], { x: 310, width: 50 }),
    ];
    const columns = splitTextboxColumns(boxes, (b) => b.x + 5);
    expect(columns).toMatchObject({ sidebarLeft: 28, mainLeft: 305, sidebarWidth: 120, mainWidth: 380 });
    expect(sidebarBandWidth(columns)).toBe(152);
    const wideSidebar = splitTextboxColumns([box(0, ['s'], { x: 40, width: 170 }), box(1, ['m'], { x: 200 })], (b) => b.x);
    expect(wideSidebar).toMatchObject({ sidebarLeft: 40, mainLeft: 210, sidebarWidth: 170, mainWidth: 280 });
    expect(sidebarBandWidth(wideSidebar)).toBe(174);
  });
});

describe('reading order and heading merge', () => {
  it('moves a heading anchored after two bodies in front of the last body', () => {
    const list = [box(0, ['正文一', '第二行']), box(1, ['正文二', '第二行']), box(2, ['工作经历'])];
    expect(texts(readingOrder(list))).toEqual(['正文一|第二行', '工作经历', '正文二|第二行']);
  });

  it('leaves a heading that follows a heading-body pair, and sorts by order first', () => {
    const list = [box(3, ['正文二。']), box(0, ['教育背景']), box(2, ['工作经历']), box(1, ['正文一。'])];
    expect(texts(readingOrder(list))).toEqual(['教育背景', '正文一。', '工作经历', '正文二。']);
  });

  it('merges a heading with the body right after it, keeping the heading order', () => {
    const merged = mergeHeadings([box(4, ['工作经历']), box(5, ['某公司', '2019-2023']), box(6, ['技能']), box(7, ['专业技能'])]);
    expect(merged.map((b) => [b.order, b.paragraphs])).toEqual([
      [4, ['工作经历', '某公司', '2019-2023']],
      [6, ['技能']],
      [7, ['专业技能']],
    ]);
  });
});

describe('blocks', () => {
  it('makes the first paragraph the heading and the rest paragraphs, as text', () => {
    const block = buildTextboxBlock(box(0, ['<b>标题</b>', '<img src=x onerror=alert(1)>']), ['extra']);
    expect(block.className).toBe('qvw-docx-textbox-block extra');
    expect(block.querySelector('h3')?.textContent).toBe('<b>标题</b>');
    expect(block.querySelector('p')?.textContent).toBe('<img src=x onerror=alert(1)>');
    expect(block.querySelector('img, b')).toBeNull();
  });

  it('moves the heading of a filled bar to the front and shows the fill', () => {
    const block = buildTextboxBlock(box(0, ['2015-2019 某大学', '教育背景'], { fill: '38449A' }));
    expect(block.classList).toContain('qvw-docx-textbox-block-filled');
    expect(block.style.getPropertyValue('--qvw-docx-textbox-fill')).toBe('#38449A');
    expect(block.querySelector('h3')?.textContent).toBe('教育背景');
    expect(block.classList).toContain('qvw-docx-textbox-section-education');
  });

  it.each([
    ['FFFFFF', true],
    ['f2f2f2', true],
    ['FFC000', true],
    ['1F1C34', false],
    ['38449A', false],
    ['FF0000', false],
    ['auto', false],
  ])('fill %s is light: %s', (fill, light) => {
    const block = buildTextboxBlock(box(0, ['标题', '内容'], { fill }));
    expect(block.classList.contains('qvw-docx-textbox-block-light-fill')).toBe(light);
  });

  it.each([
    ['教育背景', 'education'],
    ['专业技能与证书', 'skills'],
    ['工 作 经 历', 'work'],
    ['项目经验', 'projects'],
    ['自我评价', 'summary'],
    ['基本信息', 'profile'],
    ['工作经历与项目经验', 'work'],
  ])('first paragraph %s gives the %s kind', (heading, kind) => {
    const block = buildTextboxBlock(box(0, [heading, '内容']));
    expect(Array.from(block.classList).filter((c) => c.startsWith('qvw-docx-textbox-section-'))).toEqual([
      `qvw-docx-textbox-section-${kind}`,
    ]);
  });
});

describe('renderDocxTextboxLayout', () => {
  async function render(body: string): Promise<{ shown: boolean; element: HTMLElement }> {
    const element = document.createElement('div');
    const shown = await renderDocxTextboxLayout(element, await makeDocx(documentXml(body)));
    return { shown, element };
  }

  it('does not apply with fewer than four boxes with text, or inline boxes, or no package', async () => {
    const three = ['一', '二', '三'].map((t) => anchorXml({ paragraphs: [t] })).join('');
    expect((await render(three)).shown).toBe(false);
    const inline = '<w:p><w:r><w:pict><v:rect><v:textbox><w:txbxContent><w:p><w:r><w:t>x</w:t></w:r></w:p></w:txbxContent></v:textbox></v:rect></w:pict></w:r></w:p>';
    expect((await render(inline.repeat(5))).shown).toBe(false);
    const element = document.createElement('div');
    await expect(renderDocxTextboxLayout(element, new TextEncoder().encode('junk').buffer as ArrayBuffer)).resolves.toBe(false);
    expect(element.childElementCount).toBe(0);
  });

  it('builds the two-column article when three boxes are page-anchored and three are not', async () => {
    const body = [
      anchorXml({ x: -5, y: 10, relativeV: 'page', width: 150, paragraphs: ['姓名'] }),
      anchorXml({ x: -5, y: 60, relativeV: 'page', width: 150, paragraphs: ['电话'] }),
      anchorXml({ x: 230, y: 10, relativeV: 'page', width: 300, paragraphs: ['求职意向'] }),
      anchorXml({ x: 230, y: 10, width: 300, paragraphs: ['教育背景', '某大学'] }),
      anchorXml({ x: 230, y: 40, width: 300, paragraphs: ['工作经历', '某公司'] }),
      anchorXml({ x: -5, y: 40, width: 150, paragraphs: ['技能'] }),
    ].join('');
    const { shown, element } = await render(body);
    expect(shown).toBe(true);
    const article = element.querySelector('article.qvw-document.qvw-docx-textbox-layout') as HTMLElement;
    expect(blockTexts(article, '.qvw-docx-textbox-sidebar')).toEqual(['姓名', '电话', '技能']);
    expect(blockTexts(article, '.qvw-docx-textbox-main')).toEqual(['求职意向', '教育背景', '工作经历']);
    expect(element.querySelector('.qvw-docx-textbox-page')).toBeNull();
  });

  it('puts every block straight into the article when one column stays empty', async () => {
    const body = ['一', '二', '三', '四'].map((t, i) => anchorXml({ x: 300 + i, width: 300, paragraphs: [t] })).join('');
    const { element } = await render(body);
    const article = element.querySelector('.qvw-docx-textbox-layout') as HTMLElement;
    expect(blockTexts(article, '.qvw-docx-textbox-layout')).toEqual(['一', '二', '三', '四']);
    expect(article.querySelector('.qvw-docx-textbox-sidebar, .qvw-docx-textbox-main')).toBeNull();
  });

  it('lays out page 1 in two flowing columns under the band, headings merged in the sidebar', async () => {
    const { shown, element } = await render(resumeAnchors());
    expect(shown).toBe(true);
    const pages = element.querySelectorAll('article.qvw-docx-textbox-page');
    expect(pages).toHaveLength(1);
    const page = pages[0] as HTMLElement;
    expect(page.classList).toContain('qvw-docx-textbox-page-flow-layout');
    expect(page.style.getPropertyValue('--qvw-docx-textbox-page-width')).toBe('595pt');
    expect(page.style.getPropertyValue('--qvw-docx-textbox-sidebar-bg')).toBe('#1F1C34');
    expect(page.style.getPropertyValue('--qvw-docx-textbox-sidebar-width')).toBe('182pt');
    // The name box is a heading box: it merges with the box after it.
    expect(blockTexts(page, '.qvw-docx-textbox-page-flow-sidebar')).toEqual(['张三', '专业技能']);
    // Page-anchored boxes first, then the flowing ones by position.
    expect(blockTexts(page, '.qvw-docx-textbox-page-flow-main')).toEqual([
      '求职意向：前端工程师',
      '教育背景',
      '某某大学 计算机科学 2015-2019',
      '工作经历',
      '某公司 前端工程师 2019-2023',
    ]);
    for (const block of Array.from(page.querySelectorAll('.qvw-docx-textbox-block'))) {
      expect(block.classList).toContain('qvw-docx-textbox-flow-block');
    }
  });

  it('shows two pages for two bands: everything from the second band on goes to page 2', async () => {
    const { element } = await render(resumeAnchors({ secondBand: true }));
    const pages = Array.from(element.querySelectorAll<HTMLElement>('article.qvw-docx-textbox-page'));
    expect(pages).toHaveLength(2);
    expect(pages[0].textContent).not.toContain('项目经验');
    const second = pages[1];
    expect(second.classList).toContain('qvw-docx-textbox-continuation-flow-layout');
    // The sidebar heading box merges with the body after it; the main heading keeps a block of its own.
    const sidebarBlocks = second.querySelectorAll('.qvw-docx-textbox-page-flow-sidebar > .qvw-docx-textbox-block');
    expect(Array.from(sidebarBlocks, (b) => b.innerHTML)).toEqual(['<h3>工作经历</h3><p>兼职助教 2018</p>']);
    expect(sidebarBlocks[0].classList).toContain('qvw-docx-textbox-section-work');
    const mainBlocks = Array.from(second.querySelectorAll('.qvw-docx-textbox-page-flow-main > .qvw-docx-textbox-block'));
    expect(mainBlocks.map((b) => b.querySelector('h3')?.textContent)).toEqual(['项目经验', '项目一 2022']);
    expect(mainBlocks[0].classList).toContain('qvw-docx-textbox-section-heading');
    expect(mainBlocks[0].classList).toContain('qvw-docx-textbox-section-projects');
  });
});

describe('renderDocxTextboxPage, absolute form', () => {
  const band: DocxTextbox = { order: 0, x: -10, y: -10, relativeV: 'page', width: 200, height: 860, fill: '223344', paragraphs: [] };
  const placed = [
    box(1, ['张三'], { x: -5, y: 20, width: 150, height: 30, relativeV: 'page' }),
    box(2, ['求职意向'], { x: 230, y: 20, width: 320, height: 30, relativeV: 'page' }),
    box(3, ['联系电话 138', '邮箱 a@b.c', '地址'], { x: 230, y: 80, width: 320, height: 20, relativeV: 'page', fill: '303241' }),
  ];
  const flowing = [
    box(4, ['教育背景'], { x: 230, y: 0 }),
    box(5, ['某大学'], { x: 230, y: 10 }),
    box(6, ['工作经历'], { x: 230, y: 20 }),
    box(7, ['某公司'], { x: 230, y: 30 }),
  ];

  it('places page-anchored boxes absolutely and flows the others below them when the sidebar list is short', () => {
    const element = document.createElement('div');
    const boxes = [...placed, ...flowing];
    expect(renderDocxTextboxPage(element, boxes, [band, ...boxes])).toBe(true);
    const page = element.querySelector('article.qvw-docx-textbox-page') as HTMLElement;
    expect(page.classList).toContain('qvw-docx-textbox-page-has-sidebar');
    expect(page.classList).not.toContain('qvw-docx-textbox-page-flow-layout');
    const blocks = Array.from(page.querySelectorAll<HTMLElement>(':scope > .qvw-docx-textbox-page-block'));
    expect(blocks.map((b) => [b.className, b.style.left, b.style.top, b.style.width, b.style.minHeight])).toEqual([
      [
        'qvw-docx-textbox-block qvw-docx-textbox-page-block qvw-docx-textbox-page-title-block qvw-docx-textbox-page-sidebar-block',
        '2pt',
        '44pt',
        '150pt',
        '30pt',
      ],
      [
        'qvw-docx-textbox-block qvw-docx-textbox-page-block qvw-docx-textbox-page-title-block qvw-docx-textbox-page-main-block',
        '237pt',
        '44pt',
        '320pt',
        '30pt',
      ],
      // A filled main block loses the filled page class but keeps its own fill.
      ['qvw-docx-textbox-block qvw-docx-textbox-page-block qvw-docx-textbox-page-main-block qvw-docx-textbox-block-filled', '237pt', '104pt', '320pt', '20pt'],
    ]);
    // The main flow starts 14pt below the lowest main box: 104 + max(20, 18 + 14 × 3) = 164.
    const mainFlow = page.querySelector<HTMLElement>('.qvw-docx-textbox-page-main-flow') as HTMLElement;
    expect([mainFlow.style.left, mainFlow.style.top, mainFlow.style.width]).toEqual(['237pt', '178pt', '320pt']);
    expect(Array.from(mainFlow.children, (b) => b.textContent)).toEqual(['教育背景', '某大学', '工作经历', '某公司']);
    expect(page.querySelector('.qvw-docx-textbox-page-sidebar-flow')).toBeNull();
    expect(page.style.minHeight).toBe('842pt');
  });

  it('grows the page past A4 when its flows end lower', () => {
    const element = document.createElement('div');
    const tall = Array.from({ length: 30 }, (_, i) => box(10 + i, [`条目${i}`, '说明'], { x: 230, y: i, height: 40 }));
    const boxes = [...placed, ...flowing, ...tall];
    renderDocxTextboxPage(element, boxes, [band, ...boxes]);
    const page = element.querySelector('article.qvw-docx-textbox-page') as HTMLElement;
    // The four flowing boxes are 40pt high, the thirty of two paragraphs estimated at 46pt.
    expect(page.style.minHeight).toBe(`${178 + 4 * (40 + 10) + 30 * (46 + 10) + 36}pt`);
  });

  it('does not apply with fewer than three page boxes before the first break', () => {
    const element = document.createElement('div');
    const secondBand = { ...band, order: 2 };
    const later = flowing.map((b) => ({ ...b, order: b.order + 1 }));
    const boxes = [placed[0], { ...placed[1], order: 3 }, { ...placed[2], order: 4 }, ...later];
    expect(renderDocxTextboxPage(element, boxes, [band, placed[0], secondBand, ...boxes.slice(1)])).toBe(false);
    expect(element.childElementCount).toBe(0);
  });

  it('without a band places the continuation flows at 42pt and no sidebar colour', () => {
    const element = document.createElement('div');
    const hoisted = box(8, ['页首浮动'], { x: 230, y: -40 });
    const boxes = [...placed, ...flowing, hoisted];
    expect(renderDocxTextboxPage(element, boxes, boxes)).toBe(true);
    const pages = Array.from(element.querySelectorAll<HTMLElement>('article.qvw-docx-textbox-page'));
    expect(pages).toHaveLength(2);
    expect(pages[0].classList).not.toContain('qvw-docx-textbox-page-has-sidebar');
    const flow = pages[1].querySelector<HTMLElement>('.qvw-docx-textbox-page-main-flow') as HTMLElement;
    expect(flow.style.top).toBe('42pt');
    expect(flow.textContent).toBe('页首浮动');
    expect(pages[1].style.getPropertyValue('--qvw-docx-textbox-sidebar-bg')).toBe('');
  });
});

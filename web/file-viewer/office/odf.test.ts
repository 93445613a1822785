import { extractOdfParagraphs, odfDocumentTitle, renderOdfSlides, renderOdfText, renderTextSection, summarizeOdfPresentation } from './odf';

const isHidden = (element: Element | null) =>
  element instanceof HTMLElement && element.hidden && element.getAttribute('aria-hidden') === 'true' && element.style.display === 'none';

describe('extractOdfParagraphs', () => {
  it.each([
    ['paragraphs and headings in order', '<text:h text:outline-level="1">Title</text:h><text:p>Body</text:p>', ['Title', 'Body']],
    ['line breaks and tabs', '<text:p>a<text:line-break/>b<text:tab/>c<text:tab-stop/>d</text:p>', ['a\nb\tcd']],
    ['other tags removed, text of spans kept', '<text:p text:style-name="P1"><text:span>季度</text:span>报告<text:s/>v2</text:p>', ['季度报告v2']],
    ['entities decoded once', '<text:p>&lt;b&gt; &amp;amp; &quot;q&quot; &apos;s&apos;</text:p>', ['<b> &amp; "q" \'s\'']],
    ['empty and blank paragraphs dropped, others trimmed', '<text:p/><text:p>  </text:p><text:p> x </text:p>', ['x']],
    ['nothing outside paragraphs', '<office:text><table:table-cell>cell</table:table-cell></office:text>', []],
  ])('%s', (_label, xml, expected) => {
    expect(extractOdfParagraphs(xml)).toEqual(expected);
  });
});

describe('summarizeOdfPresentation', () => {
  const xml =
    '<office:document-content><office:body><office:presentation>' +
    '<draw:page draw:name="p1" draw:style-name="dp1" presentation:presentation-page-layout-name="AL1T0">' +
    '<draw:frame presentation:class="title"><draw:text-box><text:p>开场</text:p></draw:text-box></draw:frame>' +
    '<draw:frame><draw:text-box><text:p>一</text:p><text:p>二</text:p><text:p>三</text:p><text:p>四</text:p><text:p>五</text:p></draw:text-box></draw:frame>' +
    '<draw:frame><draw:image xlink:href="Pictures/a.png"/></draw:frame>' +
    '<presentation:notes><draw:page-thumbnail draw:page-number="1"/><draw:frame><draw:text-box><text:p>备注</text:p></draw:text-box></draw:frame></presentation:notes>' +
    '<anim:par><anim:set/></anim:par>' +
    '</draw:page>' +
    '<draw:page draw:name="p2" draw:style-name="dp&amp;2" presentation:transition-type="automatic"><draw:frame><draw:image/><draw:image/></draw:frame></draw:page>' +
    '<draw:page draw:name="p3" draw:style-name="dp1" smil:type="fade"><presentation:animations><presentation:show-shape/></presentation:animations></draw:page>' +
    '</office:presentation></office:body></office:document-content>';

  it('counts pages, texts, pictures, notes, transitions and animations', () => {
    const structure = summarizeOdfPresentation('年度汇报', xml, 1);
    // The notes thumbnail begins a piece of its own, so page 1 is split there.
    expect(structure.slideCount).toBe(4);
    expect(structure.slides[0]).toEqual({
      title: '开场',
      layout: 'title',
      textCount: 6,
      imageCount: 1,
      notesCount: 1,
      hasTransition: false,
      animationCount: 0,
      sampleTexts: ['开场', '一', '二', '三'],
    });
    expect(structure.slides[1]).toMatchObject({ title: '备注', layout: null, animationCount: 2, textCount: 1 });
    expect(structure.slides[2]).toMatchObject({ title: '第 3 页', layout: 'dp&2', imageCount: 2, hasTransition: true });
    expect(structure.slides[3]).toMatchObject({ title: '第 4 页', layout: 'dp1', hasTransition: true, animationCount: 2 });
    expect(structure).toMatchObject({
      title: '年度汇报',
      imageCount: 3,
      notesCount: 1,
      transitionCount: 2,
      animationCount: 4,
      layouts: ['title', 'dp&2', 'dp1'],
    });
  });

  it('takes the package picture count when it is larger, and the whole XML as one page without pages', () => {
    const structure = summarizeOdfPresentation('t', '<office:text><text:p>only</text:p></office:text>', 5);
    expect(structure.slideCount).toBe(1);
    expect(structure.imageCount).toBe(5);
    expect(structure.slides[0].title).toBe('only');
  });

  it('does not split at longer element names', () => {
    expect(summarizeOdfPresentation('t', '<draw:page_x/><draw:pages/><draw:page>a</draw:page>', 0).slideCount).toBe(1);
  });
});

describe('plain OpenDocument views', () => {
  it('shows paragraphs in an article and hides the heading', () => {
    const panel = document.createElement('div');
    renderOdfText(panel, 'ODT 文档', '<text:p>第一段</text:p><text:p>second</text:p>');
    expect(isHidden(panel.querySelector('section.qvw-section h3'))).toBe(true);
    expect(Array.from(panel.querySelectorAll('article.qvw-document p'), (p) => p.textContent)).toEqual(['第一段', 'second']);
  });

  it('says so under a visible heading when there is no text', () => {
    const panel = document.createElement('div');
    renderOdfText(panel, 'FODT 文档', '<office:text/>');
    expect(panel.querySelector('h3')?.textContent).toBe('FODT 文档');
    expect(isHidden(panel.querySelector('h3'))).toBe(false);
    expect(panel.querySelector('article.qvw-document')?.textContent).toBe('未提取到可展示文本。');
  });

  it.each([
    ['text', 'a\n b', 'a\n b', true],
    ['empty text', '', '未提取到可展示文本。', false],
    ['blank text', '  ', '  ', false],
  ])('shows %s in a text block', (_label, text, shown, hidden) => {
    const panel = document.createElement('div');
    renderTextSection(panel, 'RTF 文档', text);
    expect(panel.querySelector('pre.qvw-text-block')?.textContent).toBe(shown);
    expect(isHidden(panel.querySelector('h3'))).toBe(hidden);
  });

  it('shows one slide per page, pictures on the first, and a note for pages without text', () => {
    const panel = document.createElement('div');
    renderOdfSlides(panel, 'ODP 演示文稿', '<draw:page><text:p>封面</text:p></draw:page><draw:page></draw:page>', [
      { name: 'a.png', dataUrl: 'data:image/png;base64,AA==' },
      { name: 'b.jpg', dataUrl: 'data:image/jpeg;base64,AA==' },
    ]);
    const sections = panel.querySelectorAll('section.qvw-section');
    expect(Array.from(sections, (section) => section.querySelector('h3')?.textContent)).toEqual(['ODP 演示文稿 1', 'ODP 演示文稿 2']);
    expect(isHidden(sections[0].querySelector('h3'))).toBe(true);
    expect(isHidden(sections[1].querySelector('h3'))).toBe(false);
    expect(sections[1].querySelector('.qvw-slide')?.textContent).toBe('这一页没有可提取文本。');
    const figures = sections[0].querySelectorAll('.qvw-slide figure.qvw-slide-image');
    expect(Array.from(figures, (figure) => [figure.querySelector('img')?.getAttribute('src'), figure.querySelector('img')?.alt, figure.querySelector('figcaption')?.textContent])).toEqual([
      ['data:image/png;base64,AA==', 'a.png', 'a.png'],
      ['data:image/jpeg;base64,AA==', 'b.jpg', 'b.jpg'],
    ]);
    expect(sections[1].querySelector('figure')).toBeNull();
  });

  it('shows text as text, never as markup', () => {
    const panel = document.createElement('div');
    renderOdfText(panel, 'x', '<text:p>&lt;img src=x onerror=alert(1)&gt;</text:p>');
    expect(panel.querySelector('img')).toBeNull();
    expect(panel.querySelector('article p')?.textContent).toBe('<img src=x onerror=alert(1)>');
  });

  it.each([
    ['the first dc:title inside office:meta', '<office:meta><dc:title>A &amp; B</dc:title><dc:title>2</dc:title></office:meta>', 'A & B'],
    ['none outside office:meta', '<dc:title>outside</dc:title><office:meta></office:meta>', undefined],
    ['none when blank', '<office:meta><dc:title> </dc:title></office:meta>', undefined],
  ])('reads the document title: %s', (_label, xml, title) => {
    expect(odfDocumentTitle(xml)).toBe(title);
  });
});

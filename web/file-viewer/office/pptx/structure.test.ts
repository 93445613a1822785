import { buildZip, type ZipFixtureEntry } from '../../../test/zipBuilder';
import { openZip } from '../zip';
import { analyzePptxStructure } from './structure';

const P = 'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"';
const REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';

const rels = (items: Array<[string, string, string]>) =>
  `<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${items
    .map(([id, type, target]) => `<Relationship Id="${id}" Type="${REL}/${type}" Target="${target}"/>`)
    .join('')}</Relationships>`;

interface SlideSpec {
  n: number;
  texts?: string[];
  layout?: string;
  blips?: string[];
  images?: string[];
  notes?: string[];
  extra?: string;
}

function slideXml({ texts = [], blips = [], extra = '' }: SlideSpec): string {
  const shapes = texts.map((text) => `<p:sp><p:txBody><a:p><a:r><a:t>${text}</a:t></a:r></a:p></p:txBody></p:sp>`).join('');
  const pictures = blips.map((id) => `<p:pic><p:blipFill><a:blip r:embed="${id}"/></p:blipFill></p:pic>`).join('');
  return `<?xml version="1.0"?><p:sld ${P}><p:cSld><p:spTree>${shapes}${pictures}</p:spTree></p:cSld>${extra}</p:sld>`;
}

function deck(slides: SlideSpec[], layouts: Record<string, string | null> = {}, extra: ZipFixtureEntry[] = []): ArrayBuffer {
  const entries: ZipFixtureEntry[] = [{ name: 'ppt/presentation.xml', data: `<p:presentation ${P}/>` }];
  for (const [file, name] of Object.entries(layouts)) {
    entries.push({ name: `ppt/slideLayouts/${file}`, data: `<p:sldLayout ${P}><p:cSld${name === null ? '' : ` name="${name}"`}/></p:sldLayout>` });
  }
  for (const slide of slides) {
    entries.push({ name: `ppt/slides/slide${slide.n}.xml`, data: slideXml(slide) });
    const relations: Array<[string, string, string]> = [];
    if (slide.layout) relations.push(['rIdL', 'slideLayout', `../slideLayouts/${slide.layout}`]);
    (slide.images ?? []).forEach((id, i) => relations.push([id, 'image', `../media/image${i}.png`]));
    if (slide.notes) {
      relations.push(['rIdN', 'notesSlide', `../notesSlides/notesSlide${slide.n}.xml`]);
      entries.push({
        name: `ppt/notesSlides/notesSlide${slide.n}.xml`,
        data: `<p:notes ${P}>${slide.notes.map((text) => `<a:t>${text}</a:t>`).join('')}</p:notes>`,
      });
    }
    if (relations.length) entries.push({ name: `ppt/slides/_rels/slide${slide.n}.xml.rels`, data: rels(relations) });
  }
  return buildZip([...entries, ...extra]);
}

async function analyze(bytes: ArrayBuffer) {
  return analyzePptxStructure(await openZip(bytes));
}

describe('analyzePptxStructure', () => {
  it('orders slide parts by their number, not by name', async () => {
    const structure = await analyze(deck([{ n: 10, texts: ['十'] }, { n: 2, texts: ['二'] }, { n: 1, texts: ['一'] }]));
    expect(structure.slides.map((slide) => slide.title)).toEqual(['一', '二', '十']);
  });

  it('counts a deck of 3 slides with 2 layouts, 4 pictures and 1 transition', async () => {
    const structure = await analyze(
      deck(
        [
          { n: 1, texts: ['封面', '副标题'], layout: 'slideLayout1.xml', blips: ['rId2', 'rId3'], images: ['rId2', 'rId3'], extra: '<p:transition spd="fast"/>' },
          { n: 2, texts: ['a', 'b', 'c', 'd', 'e'], layout: 'slideLayout2.xml', blips: ['rId2', 'rId9'], images: ['rId2'] },
          { n: 3, layout: 'slideLayout1.xml', images: ['rId4', 'rId5'] },
        ],
        { 'slideLayout1.xml': 'Title Slide', 'slideLayout2.xml': null },
      ),
    );
    expect(structure).toMatchObject({
      title: 'PPTX 演示文稿结构',
      slideCount: 3,
      imageCount: 5,
      notesCount: 0,
      transitionCount: 1,
      animationCount: 0,
      layouts: ['Title Slide', 'slideLayout2'],
    });
    expect(structure.slides.map((slide) => slide.imageCount)).toEqual([2, 1, 2]);
    expect(structure.slides[1]).toEqual({
      title: 'a',
      layout: 'slideLayout2',
      textCount: 5,
      imageCount: 1,
      notesCount: 0,
      hasTransition: false,
      animationCount: 0,
      sampleTexts: ['a', 'b', 'c', 'd'],
    });
    expect(structure.slides[2]).toMatchObject({ title: '第 3 页', sampleTexts: [], textCount: 0 });
  });

  it('counts every blip reference when the slide has no image relationship', async () => {
    const structure = await analyze(deck([{ n: 1, blips: ['rIdA', 'rIdB', 'rIdC'] }]));
    expect(structure.imageCount).toBe(3);
  });

  it('counts notes texts and animation tags by whole name', async () => {
    const timing =
      '<p:timing><p:tnLst><p:par><p:cTn><p:childTnLst><p:set/><p:anim calcmode="lin"/><p:animEffect/><P:ANIMSCALE/>' +
      '<p:cmd/><p:animRot/><p:animMotion/><p:animClr/><p:settings/></p:childTnLst></p:cTn></p:par></p:tnLst></p:timing>';
    const structure = await analyze(deck([{ n: 1, texts: ['t'], notes: ['备注一', '备注二'], extra: timing }]));
    expect(structure.slides[0]).toMatchObject({ notesCount: 2, animationCount: 7 });
    expect(structure).toMatchObject({ notesCount: 2, animationCount: 7 });
  });

  it('decodes entities in layout names and reads slides without their broken relationships', async () => {
    const bytes = deck([{ n: 1, texts: ['首页'], layout: 'L.xml' }, { n: 2, texts: ['ok'] }], { 'L.xml': 'A &amp; B &lt;C&gt;' }, [
      { name: 'ppt/slides/_rels/slide2.xml.rels', data: '<Relationships><broken' },
    ]);
    const structure = await analyze(bytes);
    expect(structure.layouts).toEqual(['A & B <C>']);
    expect(structure.slides[1]).toMatchObject({ title: 'ok', layout: null, imageCount: 0 });
  });

  it('gives an empty structure for a package without slides', async () => {
    const structure = await analyze(buildZip([{ name: 'ppt/presentation.xml', data: '<x/>' }]));
    expect(structure).toMatchObject({ slideCount: 0, slides: [], layouts: [] });
  });
});

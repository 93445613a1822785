import { createTextSearch } from './search';

let root: HTMLDivElement;
beforeEach(() => {
  root = document.createElement('div');
  document.body.append(root);
});
afterEach(() => root.remove());

const marks = (within: ParentNode = root) => [...within.querySelectorAll('mark.qvw-search-match')].map((mark) => mark.textContent);

describe('text search', () => {
  test('marks every occurrence ignoring case, as written, without overlaps', () => {
    root.innerHTML = '<p>xAbyab</p><p>aaaa</p>';
    const search = createTextSearch(root);
    expect(search.search('ab')).toBe(2);
    expect(marks()).toEqual(['Ab', 'ab']);
    expect(root.querySelector('p')!.innerHTML).toBe('x<mark class="qvw-search-match">Ab</mark>y<mark class="qvw-search-match">ab</mark>');
    expect(search.search('aa')).toBe(2);
    expect(marks()).toEqual(['aa', 'aa']);
  });

  test.each(['', '   ', '\n\t'])('a blank query %j finds nothing and leaves no marks', (query) => {
    root.innerHTML = '<p>a b c</p>';
    const search = createTextSearch(root);
    search.search('b');
    expect(search.search(query)).toBe(0);
    expect(marks()).toEqual([]);
  });

  test('trims the query', () => {
    root.innerHTML = '<p>one two</p>';
    expect(createTextSearch(root).search('  two ')).toBe(1);
  });

  test('clear restores the text as one node per element', () => {
    root.innerHTML = '<p>needle and NEEDLE</p>';
    const search = createTextSearch(root);
    search.search('needle');
    search.clear();
    const paragraph = root.querySelector('p')!;
    expect(paragraph.childNodes).toHaveLength(1);
    expect(paragraph.textContent).toBe('needle and NEEDLE');
  });

  test('a new search replaces the marks of the last one', () => {
    root.innerHTML = '<p>alpha beta</p>';
    const search = createTextSearch(root);
    search.search('alpha');
    expect(search.search('beta')).toBe(1);
    expect(marks()).toEqual(['beta']);
  });

  test('text split across elements is not found', () => {
    root.innerHTML = '<p>ne<b>edle</b></p>';
    expect(createTextSearch(root).search('needle')).toBe(0);
  });

  // Folding "İ" or "ﬃ"-like characters changes a text's length; the offsets still map back.
  test.each([
    ['İstanbul report, and report two', 'report', ['report', 'report']],
    ['İSTANBUL and istanbul', 'STANBUL', ['STANBUL', 'stanbul']],
    ['İİ report İ', 'REPORT', ['report']],
    ['Straße İ straße', 'straße', ['Straße', 'straße']],
    ['😀 İx 😀 ix', 'x', ['x', 'x']],
  ])('in %j finds %j everywhere', (text, query, found) => {
    root.innerHTML = '<p></p>';
    root.querySelector('p')!.textContent = text;
    expect(createTextSearch(root).search(query)).toBe(found.length);
    expect(marks()).toEqual(found);
    expect(root.textContent).toBe(text);
  });

  test('scrolls the first match into the middle', () => {
    root.innerHTML = '<p>first hit</p><p>second hit</p>';
    const scrolled: Array<{ text: string | null; options: unknown }> = [];
    Element.prototype.scrollIntoView = vi.fn(function (this: Element, options?: unknown) {
      scrolled.push({ text: this.textContent, options });
    });
    createTextSearch(root).search('hit');
    expect(scrolled).toEqual([{ text: 'hit', options: { block: 'center', inline: 'nearest' } }]);
    expect(root.querySelector('mark')).toBe(root.querySelector('p mark'));
  });
});

describe('what the search leaves out', () => {
  test.each([
    ['a hidden element', '<div hidden><p>needle</p></div>'],
    ['an aria-hidden subtree', '<section aria-hidden="true"><div><p>needle</p></div></section>'],
    ['an element not displayed through its style', '<div style="display:none"><span>needle</span></div>'],
    ['an element not displayed through a stylesheet', '<style>.gone { display: none; }</style><div class="gone">needle</div>'],
    ['a line-number gutter', '<pre><span data-qvw-search-skip>needle</span>code</pre>'],
    ['the body of a closed details element', '<details><summary>title</summary><p>needle</p></details>'],
    ['a script', '<script type="text/plain">needle</script>'],
    ['a style element', '<style>.needle {}</style>'],
    ['a button', '<button>needle</button>'],
    ['a text area', '<textarea>needle</textarea>'],
  ])('%s', (_, html) => {
    root.innerHTML = `${html}<p>one needle in sight</p>`;
    expect(createTextSearch(root).search('needle')).toBe(1);
    expect(root.querySelector('mark')!.parentElement!.textContent).toBe('one needle in sight');
  });

  test.each([
    ['an open details element', '<details open><summary>s</summary><p>needle</p></details>', 1],
    ['a summary of a closed details element', '<details><summary>needle</summary><p>x</p></details>', 1],
    ['aria-hidden false', '<div aria-hidden="false">needle</div>', 1],
  ])('still searches %s', (_, html, count) => {
    root.innerHTML = html;
    expect(createTextSearch(root).search('needle')).toBe(count);
  });
});

describe('frames', () => {
  test('searches the body of a same-origin frame and clears it', () => {
    root.innerHTML = '<p>outer needle</p>';
    const frame = document.createElement('iframe');
    root.append(frame);
    frame.contentDocument!.body.innerHTML = '<p>inner needle</p><p hidden>needle</p>';
    const search = createTextSearch(root);
    expect(search.search('needle')).toBe(2);
    expect(marks(frame.contentDocument!)).toEqual(['needle']);
    expect(frame.contentDocument!.querySelector('mark')!.ownerDocument).toBe(frame.contentDocument);
    search.clear();
    expect(marks(frame.contentDocument!)).toEqual([]);
  });

  test('leaves out a frame of another origin without an error', () => {
    root.innerHTML = '<p>needle</p>';
    const frame = document.createElement('iframe');
    root.append(frame);
    // A browser answers null for the document of a frame from another origin.
    Object.defineProperty(frame, 'contentDocument', { get: () => null });
    expect(createTextSearch(root).search('needle')).toBe(1);
  });
});

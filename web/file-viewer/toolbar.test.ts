import { createFileViewer } from './core';
import { heldPlugin, makeContainer, settle } from './test/testDoubles';
import { createToolbar, downloadViewerFile, sanitizeSvgIcon, type ToolbarQueue } from './toolbar';
import type { FileViewerHandle, PluginInstance, ToolbarContext, ToolbarOptions, ViewerFile } from './types';

const file = (name: string, fields: Partial<ViewerFile> = {}): ViewerFile => ({
  source: new Blob(['x']),
  name,
  extension: name.split('.').pop() ?? '',
  mimeType: '',
  blob: new Blob(['x']),
  size: 1,
  ...fields,
});

function queue(length: number): ToolbarQueue & { [K in keyof ToolbarQueue]: ReturnType<typeof vi.fn> } {
  return {
    getLength: vi.fn(() => length),
    next: vi.fn(async () => {}),
    previous: vi.fn(async () => {}),
    command: vi.fn(() => true),
  };
}

/** What each child of the toolbar shows: a button's label, the position text, or the search box. */
function items(element: HTMLElement): string[] {
  return [...element.children].map((child) => {
    if (child.classList.contains('qvw-toolbar-search')) return '[search]';
    if (child instanceof HTMLButtonElement && child.dataset.qvwToolbarAction) return `action:${child.dataset.qvwToolbarAction}`;
    return child.textContent ?? '';
  });
}

const byItem = (element: HTMLElement, id: string) => element.querySelector<HTMLButtonElement>(`[data-qvw-toolbar-item="${id}"]`)!;

describe('toolbar items', () => {
  test.each<[string, boolean | ToolbarOptions, number, string[]]>([
    ['every switch, one file', true, 1, ['-', '+', '100%', '旋转', '下载', '全屏', '打印', '[search]']],
    ['every switch, three files', true, 3, ['上一个', '下一个', '1 / 3', '-', '+', '100%', '旋转', '下载', '全屏', '打印', '[search]']],
    ['an empty record', {}, 1, ['下载', '全屏', '[search]']],
    ['switches off', { download: false, fullscreen: false, search: false, zoom: true }, 2, ['上一个', '下一个', '1 / 2', '-', '+', '100%']],
    ['an order naming items whose switch is off and unknown ids', { order: ['search', 'zoom-in', 'nothing', 'download', 'next'] }, 1, ['[search]', '下载']],
    ['an order on a queue', { order: ['queue', 'next', 'previous'] }, 2, ['1 / 2', '下一个', '上一个']],
  ])('%s', (_, option, length, expected) => {
    const toolbar = createToolbar(option, document.createElement('div'), queue(length))!;
    expect(items(toolbar.element)).toEqual(expected);
    expect(toolbar.element).toHaveAttribute('role', 'toolbar');
    expect(toolbar.element).toHaveAttribute('aria-label', '文件预览工具栏');
  });

  test.each([undefined, false])('no toolbar for %s', (option) => {
    expect(createToolbar(option, document.createElement('div'), queue(1))).toBeUndefined();
  });

  test('actions follow the items sorted by order, or stand where the order puts them', () => {
    const actions = [
      { id: 'b', label: 'B', order: 2 },
      { id: 'a', label: 'A', order: 1 },
      { id: 'c', label: 'C', order: 1 },
      { id: 'd', label: 'D' },
    ];
    const sorted = createToolbar({ search: false, download: false, fullscreen: false, actions }, document.createElement('div'), queue(1))!;
    expect(items(sorted.element)).toEqual(['action:d', 'action:a', 'action:c', 'action:b']);
    const placed = createToolbar({ order: ['c', 'download', 'a'], actions }, document.createElement('div'), queue(1))!;
    expect(items(placed.element)).toEqual(['action:c', '下载', 'action:a']);
  });

  test('labels and titles: titles win, then labels, then the built-in texts', () => {
    const toolbar = createToolbar(
      { zoom: true, labels: { 'zoom-in': '放大一级', download: '保存' }, titles: { download: '下载此文件' } },
      document.createElement('div'),
      queue(1),
    )!;
    const zoomIn = byItem(toolbar.element, 'zoom-in');
    expect([zoomIn.textContent, zoomIn.title, zoomIn.getAttribute('aria-label')]).toEqual(['放大一级', '放大一级', '放大一级']);
    const download = byItem(toolbar.element, 'download');
    expect([download.textContent, download.title]).toEqual(['保存', '下载此文件']);
    const zoomOut = byItem(toolbar.element, 'zoom-out');
    expect([zoomOut.textContent, zoomOut.title]).toEqual(['-', '缩小']);
    expect(toolbar.element.querySelector('input')).toHaveAttribute('placeholder', '搜索');
    expect(toolbar.element.querySelector('input')).toHaveAttribute('aria-label', '搜索预览文本');
    for (const button of toolbar.element.querySelectorAll('button')) expect(button.type).toBe('button');
  });

  test('an icon goes before the label, hidden from assistive technology', () => {
    const icon = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
    icon.setAttribute('data-kind', 'element');
    const toolbar = createToolbar(
      { icons: { download: '<svg viewBox="0 0 8 8"><path d="M0 0h8"/></svg>', fullscreen: icon }, search: false },
      document.createElement('div'),
      queue(1),
    )!;
    const download = byItem(toolbar.element, 'download');
    expect([...download.children].map((child) => child.className)).toEqual(['qvw-toolbar-icon', 'qvw-toolbar-label']);
    expect(download.querySelector('.qvw-toolbar-icon')).toHaveAttribute('aria-hidden', 'true');
    expect(download.querySelector('svg')).toHaveAttribute('viewBox', '0 0 8 8');
    expect(download.querySelector('.qvw-toolbar-label')).toHaveTextContent('下载');
    const copied = byItem(toolbar.element, 'fullscreen').querySelector('svg')!;
    expect(copied).toHaveAttribute('data-kind', 'element');
    expect(copied).not.toBe(icon);
  });

  test('actions: clicks get a context, disabled and hidden follow their functions', () => {
    const onClick = vi.fn();
    let allowed = false;
    const toolbar = createToolbar(
      {
        search: false,
        actions: [
          { id: 'share', label: '分享', className: 'share extra', onClick, disabled: () => !allowed, hidden: (ctx) => ctx.length > 5 },
          { id: 'fixed', label: 'Fixed', title: 'A fixed action', disabled: true, hidden: false },
        ],
      },
      document.createElement('div'),
      queue(2),
    )!;
    const share = toolbar.element.querySelector<HTMLButtonElement>('[data-qvw-toolbar-action="share"]')!;
    const fixed = toolbar.element.querySelector<HTMLButtonElement>('[data-qvw-toolbar-action="fixed"]')!;
    expect(share).toHaveClass('share', 'extra');
    expect([share.title, fixed.title]).toEqual(['分享', 'A fixed action']);
    expect(share).toBeDisabled();
    expect(fixed).toBeDisabled();
    allowed = true;
    toolbar.update(file('a.txt'), 1, 9);
    expect(share).toBeEnabled();
    expect(share.hidden).toBe(true);
    share.click();
    expect(onClick).toHaveBeenCalledWith(expect.objectContaining({ index: 1, length: 9, canPrevious: true, canNext: true }));
  });
});

describe('toolbar state', () => {
  test('navigation buttons and the position follow update', () => {
    const q = queue(3);
    const toolbar = createToolbar(true, document.createElement('div'), q)!;
    const [previous, next] = [byItem(toolbar.element, 'previous'), byItem(toolbar.element, 'next')];
    expect(previous).toBeDisabled();
    toolbar.update(file('b.txt'), 2, 3);
    expect(toolbar.element.querySelector('.qvw-toolbar-queue')).toHaveTextContent('3 / 3');
    expect(next).toBeDisabled();
    expect(previous).toBeEnabled();
    previous.click();
    expect(q.previous).toHaveBeenCalledTimes(1);
    const context = toolbar.getContext();
    expect([context.index, context.length, context.canPrevious, context.canNext, context.file?.name]).toEqual([2, 3, true, false, 'b.txt']);
  });

  test.each<[string, (name: string) => boolean, string[]]>([
    ['supports everything', () => true, ['zoom-out', 'zoom-in', 'zoom-reset', 'rotate-right']],
    ['supports rotation only', (name) => name === 'rotate-right', ['rotate-right']],
    ['supports nothing', () => false, []],
  ])('command buttons are enabled where the instance %s', (_, test, enabled) => {
    const q = queue(1);
    const toolbar = createToolbar(true, document.createElement('div'), q)!;
    toolbar.update(file('a.png'), 0, 1);
    toolbar.setCommandSupport(test);
    const commands = ['zoom-out', 'zoom-in', 'zoom-reset', 'rotate-right'];
    expect(commands.filter((id) => !byItem(toolbar.element, id).disabled)).toEqual(enabled);
    for (const id of enabled) byItem(toolbar.element, id).click();
    expect(q.command.mock.calls.map(([name]) => name)).toEqual(enabled);
    expect(toolbar.getContext().canCommand('zoom-in')).toBe(test('zoom-in'));
  });

  test('refreshCommandSupport re-reads the installed test', () => {
    let zoomable = false;
    const toolbar = createToolbar({ zoom: true }, document.createElement('div'), queue(1))!;
    toolbar.setCommandSupport(() => zoomable);
    expect(byItem(toolbar.element, 'zoom-in')).toBeDisabled();
    zoomable = true;
    toolbar.getContext().refreshCommandSupport();
    expect(byItem(toolbar.element, 'zoom-in')).toBeEnabled();
  });

  test.each([
    [1.25, '125%'],
    [0.333, '33%'],
    [2, '200%'],
    [0, '100%'],
    [-1, '100%'],
    [Number.NaN, '100%'],
    [Number.POSITIVE_INFINITY, '100%'],
    [undefined, '100%'],
    [null, '100%'],
  ])('zoom %s reads %s on the reset button', (zoom, label) => {
    const toolbar = createToolbar({ zoom: true }, document.createElement('div'), queue(1))!;
    toolbar.setZoom(3);
    toolbar.getContext().setZoom(zoom);
    expect(byItem(toolbar.element, 'zoom-reset')).toHaveTextContent(label);
    expect(toolbar.getContext().zoomLabel).toBe(label === '100%' ? undefined : label);
  });

  test('the zoom label keeps a custom reset label and its icon', () => {
    const toolbar = createToolbar(
      { zoom: true, labels: { 'zoom-reset': '原始' }, icons: { 'zoom-reset': '<svg></svg>' } },
      document.createElement('div'),
      queue(1),
    )!;
    const reset = byItem(toolbar.element, 'zoom-reset');
    toolbar.setZoom(1.5);
    expect(reset.querySelector('.qvw-toolbar-label')).toHaveTextContent('150%');
    expect(reset.querySelector('svg')).not.toBeNull();
    toolbar.setZoom(undefined);
    expect(reset).toHaveTextContent('原始');
  });

  test('an instance without zoom commands clears the shown zoom', () => {
    const toolbar = createToolbar({ zoom: true }, document.createElement('div'), queue(1))!;
    toolbar.setZoom(1.5);
    toolbar.setCommandSupport((name) => name === 'rotate-right');
    expect(byItem(toolbar.element, 'zoom-reset')).toHaveTextContent('100%');
    expect(toolbar.getContext().zoom).toBeUndefined();
  });

  test('update resets the zoom, the search and the command buttons', () => {
    const viewport = document.createElement('div');
    viewport.innerHTML = '<p>alpha beta alpha</p>';
    const toolbar = createToolbar(true, viewport, queue(1))!;
    toolbar.update(file('a.txt'), 0, 1);
    toolbar.setCommandSupport(() => true);
    toolbar.setZoom(2);
    const input = toolbar.element.querySelector('input')!;
    input.value = 'alpha';
    input.dispatchEvent(new Event('input'));
    expect(toolbar.element.querySelector('.qvw-toolbar-search-count')).toHaveTextContent('2');
    expect(viewport.querySelectorAll('mark')).toHaveLength(2);

    toolbar.update(file('b.txt'), 0, 1);
    expect(byItem(toolbar.element, 'zoom-reset')).toHaveTextContent('100%');
    expect(input.value).toBe('');
    expect(toolbar.element.querySelector('.qvw-toolbar-search-count')!.textContent).toBe('');
    expect(viewport.querySelectorAll('mark')).toHaveLength(0);
    expect(viewport).toHaveTextContent('alpha beta alpha');
    for (const id of ['zoom-out', 'zoom-in', 'zoom-reset', 'rotate-right']) expect(byItem(toolbar.element, id)).toBeDisabled();
    expect(toolbar.getContext().canCommand('zoom-in')).toBe(false);
  });

  test('an emptied search box shows no count', () => {
    const viewport = document.createElement('div');
    viewport.textContent = 'nothing here';
    const toolbar = createToolbar(true, viewport, queue(1))!;
    const input = toolbar.element.querySelector('input')!;
    input.value = 'absent';
    input.dispatchEvent(new Event('input'));
    expect(toolbar.element.querySelector('.qvw-toolbar-search-count')).toHaveTextContent('0');
    input.value = '';
    input.dispatchEvent(new Event('input'));
    expect(toolbar.element.querySelector('.qvw-toolbar-search-count')!.textContent).toBe('');
  });

  test('a render function alone fills the toolbar and is re-run on every change', () => {
    const seen: Array<Pick<ToolbarContext, 'index' | 'zoomLabel'> & { supported: boolean }> = [];
    const toolbar = createToolbar(
      {
        zoom: true,
        render(context) {
          seen.push({ index: context.index, zoomLabel: context.zoomLabel, supported: context.canCommand('zoom-in') });
          const span = document.createElement('span');
          span.textContent = `custom ${seen.length}`;
          return span;
        },
      },
      document.createElement('div'),
      queue(3),
    )!;
    expect(toolbar.element.querySelectorAll('button')).toHaveLength(0);
    toolbar.update(file('a.txt'), 1, 3);
    toolbar.setCommandSupport(() => true);
    toolbar.setZoom(0.5);
    expect(toolbar.element).toHaveTextContent('custom 4');
    expect(toolbar.element.children).toHaveLength(1);
    expect(seen).toEqual([
      { index: 0, zoomLabel: undefined, supported: false },
      { index: 1, zoomLabel: undefined, supported: false },
      { index: 1, zoomLabel: undefined, supported: true },
      { index: 1, zoomLabel: '50%', supported: true },
    ]);
  });

  test('destroy removes the listeners, the marks and the content', () => {
    const viewport = document.createElement('div');
    viewport.textContent = 'find me';
    const q = queue(2);
    const toolbar = createToolbar(true, viewport, q)!;
    toolbar.update(file('a.txt'), 0, 2);
    const next = byItem(toolbar.element, 'next');
    toolbar.getContext().search('find');
    toolbar.destroy();
    next.click();
    expect(q.next).not.toHaveBeenCalled();
    expect(toolbar.element.childNodes).toHaveLength(0);
    expect(viewport.querySelector('mark')).toBeNull();
  });
});

describe('icon sanitising', () => {
  const clean = (svg: string) => {
    const holder = document.createElement('div');
    holder.append(sanitizeSvgIcon(svg));
    return holder;
  };

  test.each([
    ['a script element', '<svg><script>alert(1)</script><path d="M1 1"/></svg>', 'script', 'path'],
    ['a foreignObject with HTML', '<svg><foreignObject><iframe src="x"></iframe></foreignObject><circle r="2"/></svg>', 'foreignObject, iframe', 'circle'],
    ['an image element', '<svg><image href="x.png"/><rect width="1"/></svg>', 'image', 'rect'],
    ['a use element', '<svg><use href="#a"/><g id="a"/></svg>', 'use', 'g'],
  ])('drops %s and keeps the rest', (_, svg, dropped, kept) => {
    const holder = clean(svg);
    expect(holder.querySelector(dropped)).toBeNull();
    expect(holder.querySelector(kept)).not.toBeNull();
  });

  test.each([
    ['an event handler', '<svg onclick="alert(1)" onload="x()"><path d="M0 0"/></svg>', ['onclick', 'onload']],
    ['an xlink reference', '<svg xlink:href="javascript:alert(1)" href="x"><path d="M0"/></svg>', ['xlink:href', 'href']],
    ['a style attribute', '<svg style="background:url(x)"><path d="M0"/></svg>', ['style']],
    ['a script fill', '<svg fill="  JavaScript:alert(1)"><path d="M0"/></svg>', ['fill']],
    ['a vbscript value', '<svg class="vbscript:run"><path d="M0"/></svg>', ['class']],
    ['an HTML data URL', '<svg data-x="data:text/html,<b>"><path d="M0"/></svg>', ['data-x']],
  ])('removes %s', (_, svg, removed) => {
    const svgElement = clean(svg).querySelector('svg')!;
    for (const name of removed) expect(svgElement.hasAttribute(name)).toBe(false);
    expect(svgElement.querySelector('path')).toHaveAttribute('d');
  });

  test('keeps allowed attributes, data attributes and text, in the SVG namespace', () => {
    const holder = clean(
      '  <svg viewBox="0 0 24 24" width="24" fill="none" data-icon="zoom" aria-hidden="true"><title>Zoom</title>\n <path d="M0 0" stroke-width="2" fill="currentColor"/></svg>  ',
    );
    const svg = holder.querySelector('svg')!;
    expect(svg.namespaceURI).toBe('http://www.w3.org/2000/svg');
    expect(svg.getAttribute('viewBox')).toBe('0 0 24 24');
    expect(svg.getAttribute('data-icon')).toBe('zoom');
    expect(svg.getAttribute('fill')).toBe('none');
    expect(svg.querySelector('path')!.getAttribute('stroke-width')).toBe('2');
    expect(svg.querySelector('title')).toHaveTextContent('Zoom');
    // White space between elements is not kept.
    expect([...svg.childNodes].map((node) => node.nodeName)).toEqual(['title', 'path']);
  });
});

describe('download', () => {
  beforeEach(() => {
    vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:test/1');
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
  });

  test.each([
    ['a local file: its object URL is released', file('报表.csv'), 'blob:test/1', true],
    ['a remote file: its URL is kept', file('r.pdf', { url: 'https://files.example/r.pdf', blob: undefined }), 'https://files.example/r.pdf', false],
  ])('%s', async (_, target, href, revoked) => {
    const clicks: HTMLAnchorElement[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicks.push(this);
    });
    downloadViewerFile(target);
    expect(clicks).toHaveLength(1);
    const [link] = clicks;
    expect([link.getAttribute('href'), link.download, link.rel, link.isConnected]).toEqual([href, target.name, 'noopener', true]);
    await settle();
    expect(link.isConnected).toBe(false);
    expect(vi.mocked(URL.revokeObjectURL).mock.calls.length > 0).toBe(revoked);
  });
});

describe('the toolbar in a viewer', () => {
  let viewer: FileViewerHandle | undefined;
  afterEach(() => {
    viewer?.destroy();
    viewer = undefined;
    document.body.replaceChildren();
  });

  test.each<[string, Partial<PluginInstance>, boolean]>([
    ['command without canCommand', { command: () => true }, true],
    ['no command', {}, false],
    ['canCommand saying no', { command: () => true, canCommand: () => false }, false],
  ])('an instance with %s', async (_, members, enabled) => {
    const plugin = heldPlugin('held', { makeInstance: () => ({ destroy: () => {}, ...members }) });
    viewer = createFileViewer({ container: makeContainer(), file: new Blob(['a']), plugins: [plugin], toolbar: true });
    await (await plugin.nth(0)).finish();
    const buttons = document.querySelectorAll<HTMLButtonElement>('[data-qvw-toolbar-item^="zoom"], [data-qvw-toolbar-item="rotate-right"]');
    expect(buttons).toHaveLength(4);
    for (const button of buttons) expect(button.disabled).toBe(!enabled);
  });

  test('a plug-in reports its zoom through the context it was given, and a move resets it', async () => {
    const plugin = heldPlugin();
    viewer = createFileViewer({ container: makeContainer(), files: [new Blob(['a']), new Blob(['b'])], plugins: [plugin], toolbar: true });
    const first = await plugin.nth(0);
    await first.finish();
    first.context.toolbar!.setZoom(1.25);
    const reset = document.querySelector('[data-qvw-toolbar-item="zoom-reset"]')!;
    expect(reset).toHaveTextContent('125%');
    const moving = viewer.next();
    await (await plugin.nth(1)).finish();
    await moving;
    expect(reset).toHaveTextContent('100%');
  });
});

describe('the toolbar\u2019s words', () => {
  // Item, then label and title in the default locale, then in English.
  const BUTTONS: Array<[string, string, string, string, string]> = [
    ['previous', '上一个', '上一个文件', 'Prev', 'Previous file'],
    ['next', '下一个', '下一个文件', 'Next', 'Next file'],
    ['zoom-out', '-', '缩小', '-', 'Zoom out'],
    ['zoom-in', '+', '放大', '+', 'Zoom in'],
    ['zoom-reset', '100%', '重置缩放', '100%', 'Reset zoom'],
    ['rotate-right', '旋转', '向右旋转', 'Rotate', 'Rotate right'],
    ['download', '下载', '下载文件', 'Download', 'Download file'],
    ['fullscreen', '全屏', '全屏查看', 'Fullscreen', 'Open preview fullscreen'],
    ['print', '打印', '打印预览', 'Print', 'Print preview'],
  ];

  /** Every text of the toolbar a user reads or hears: titles, accessible names, placeholders, shown text. */
  function shownTexts(toolbar: Element): string[] {
    const texts: string[] = [];
    for (const node of [toolbar, ...toolbar.querySelectorAll('*')]) {
      for (const name of ['title', 'aria-label', 'placeholder']) {
        const value = node.getAttribute(name);
        if (value) texts.push(value);
      }
      for (const child of node.childNodes) {
        if (child.nodeType === Node.TEXT_NODE && child.textContent!.trim() !== '') texts.push(child.textContent!.trim());
      }
    }
    return texts;
  }

  let viewer: FileViewerHandle | undefined;
  afterEach(() => {
    viewer?.destroy();
    viewer = undefined;
    document.body.replaceChildren();
  });

  const mount = (fields: Partial<Parameters<typeof createFileViewer>[0]> = {}) => {
    viewer = createFileViewer({
      container: makeContainer(),
      files: [new Blob(['a']), new Blob(['b'])],
      plugins: [heldPlugin()],
      toolbar: true,
      ...fields,
    });
    return document.querySelector<HTMLElement>('.qvw-toolbar')!;
  };

  test.each<[string, string | undefined, 0 | 1, [string, string, string, string]]>([
    ['the default locale speaks Chinese', undefined, 0, ['文件预览工具栏', '当前文件位置', '搜索', '搜索预览文本']],
    ['zh-CN speaks Chinese', 'zh-CN', 0, ['文件预览工具栏', '当前文件位置', '搜索', '搜索预览文本']],
    ['en-US speaks English', 'en-US', 1, ['File preview toolbar', 'Current file position', 'Search', 'Search preview text']],
  ])('%s', (_, locale, column, [name, position, placeholder, searchTitle]) => {
    const toolbar = mount({ locale });
    const seen = BUTTONS.map(([id]) => {
      const button = byItem(toolbar, id);
      return [id, button.textContent, button.title, button.getAttribute('aria-label')];
    });
    expect(seen).toEqual(BUTTONS.map((row) => [row[0], row[1 + 2 * column], row[2 + 2 * column], row[2 + 2 * column]]));
    const input = toolbar.querySelector('input')!;
    expect([
      toolbar.getAttribute('aria-label'),
      toolbar.querySelector('.qvw-toolbar-queue')!.getAttribute('title'),
      input.placeholder,
      input.getAttribute('aria-label'),
      toolbar.querySelector('.qvw-toolbar-search')!.getAttribute('title'),
    ]).toEqual([name, position, placeholder, searchTitle, searchTitle]);
    if (column === 0) expect(shownTexts(toolbar).filter((text) => /[A-Za-z]/.test(text))).toEqual([]);
  });

  test('a locale without a table keeps the default words where the messages give none', () => {
    const toolbar = mount({ locale: 'fr-FR', messages: { toolbarDownload: 'Télécharger' } });
    expect([byItem(toolbar, 'download').textContent, byItem(toolbar, 'download').title, byItem(toolbar, 'print').textContent]).toEqual([
      'Télécharger', '下载文件', '打印',
    ]);
  });

  test('the viewer\u2019s messages and the toolbar\u2019s own labels and titles still override the table', () => {
    const toolbar = mount({
      messages: { toolbarDownload: '保存', toolbarPrintTitle: '打印此文件' },
      toolbar: { print: true, labels: { fullscreen: '放大查看' }, titles: { download: '保存到本机' } },
    });
    const texts = (id: string) => [byItem(toolbar, id).textContent, byItem(toolbar, id).title];
    expect([texts('download'), texts('print'), texts('fullscreen')]).toEqual([
      ['保存', '保存到本机'],
      ['打印', '打印此文件'],
      ['放大查看', '放大查看'],
    ]);
  });
});

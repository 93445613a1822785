import { act, fireEvent, render, screen } from '@testing-library/react';
import { withReadableFileObjects } from '../../test/fileObjects';
import { createFakeDocument, createFakePdfjsOpening, FakeObservers, type FakeDocument, type FakePdfjsOpener } from '../../test/fakePdfjs';
import { DRAW_MARGIN } from './pageStack';
import { PdfPreview } from './PdfPreview';

const pdfjsHolder = vi.hoisted(() => ({ current: null as unknown }));
vi.mock('./pdfWorkerSetup', async (original) => ({
  ...(await original<typeof import('./pdfWorkerSetup')>()),
  loadPreviewPdfjs: async () => pdfjsHolder.current,
}));
const save = vi.hoisted(() => ({ saveBase64: vi.fn(async () => {}), saveBlob: vi.fn(async () => true) }));
vi.mock('../../desktop/save/save', () => save);

const A4 = { width: 595, height: 842 };
const PDF_TEXT = '%PDF-1.7 fake';
const PDF_BASE64 = btoa(PDF_TEXT);

withReadableFileObjects();

let observers: FakeObservers;

beforeEach(() => {
  observers = new FakeObservers();
  observers.install();
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(() => ({}) as CanvasRenderingContext2D);
  save.saveBase64.mockClear();
  save.saveBlob.mockClear();
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function usePdfjs(open: Parameters<typeof createFakePdfjsOpening>[0]): FakePdfjsOpener {
  const pdfjs = createFakePdfjsOpening(open);
  pdfjsHolder.current = pdfjs;
  return pdfjs;
}

const pages = (count: number) => Array.from({ length: count }, () => A4);
const boxes = () => [...document.querySelectorAll<HTMLElement>('.pdf-preview-page')];
const label = () => document.querySelector('.pdf-preview-zoom')?.textContent;
const count = () => document.querySelector('.pdf-preview-count')?.textContent;
const text = (bytes: Uint8Array) => new TextDecoder().decode(bytes);

/** Waits until the document shows its page count and its page boxes (the stack is built in an effect after that). */
async function opened(pageCount: number) {
  await screen.findByText(`${pageCount} 页`);
  await vi.waitFor(() => expect(boxes()).toHaveLength(pageCount));
}

describe('PdfPreview', () => {
  it('opens Base64 data with the build\'s character maps and fonts, and shows the page count', async () => {
    const doc = createFakeDocument(pages(3));
    const pdfjs = usePdfjs(() => doc);
    render(<PdfPreview filename="a.pdf" data={PDF_BASE64} mimeType="application/pdf" />);
    expect(screen.getByText('PDF 加载中...')).toBeInTheDocument();
    expect(count()).toBe('');
    await opened(3);
    expect(screen.queryByText('PDF 加载中...')).toBeNull();
    expect(label()).toBe('100%');
    expect(text(pdfjs.given[0])).toBe(PDF_TEXT);
    const params = pdfjs.getDocument.mock.calls[0][0] as Record<string, unknown>;
    expect(params).toMatchObject({ cMapPacked: true, isEvalSupported: false });
    expect(String(params.cMapUrl)).toMatch(/\/pdfjs\/cmaps\/$/);
    expect(String(params.standardFontDataUrl)).toMatch(/\/pdfjs\/standard_fonts\/$/);
    expect(boxes().map((box) => box.style.width)).toEqual(['595px', '595px', '595px']);
  });

  it('shows the pages and draws the first before the other pages are read, whose boxes then follow their sizes', async () => {
    const wide = { width: 842, height: 595 };
    const doc = createFakeDocument([A4, wide, wide]);
    const getPage = doc.getPage.bind(doc);
    // The other pages answer only once the first page's draw is done.
    let firstDrawn!: () => void;
    const drawn = new Promise<void>((resolve) => (firstDrawn = resolve));
    doc.getPage = async (n: number) => {
      if (n > 1) await drawn;
      return getPage(n);
    };
    doc.hold = true;
    usePdfjs(() => doc);
    render(<PdfPreview filename="a.pdf" data={PDF_BASE64} mimeType="application/pdf" />);
    await opened(3);
    act(() => observers.report(DRAW_MARGIN, [1]));
    await vi.waitFor(() => expect(doc.renders.map((r) => r.page)).toEqual([1]));
    await act(async () => {
      doc.renders[0].finish();
      firstDrawn();
    });
    await vi.waitFor(() => expect(boxes().map((box) => box.style.height)).toEqual(['842px', '595px', '595px']));
  });

  it('reads a blob whole', async () => {
    const pdfjs = usePdfjs(() => createFakeDocument(pages(1)));
    render(<PdfPreview filename="a.pdf" data={new Blob([PDF_TEXT])} mimeType="application/pdf" />);
    await screen.findByText('1 页');
    expect(text(pdfjs.given[0])).toBe(PDF_TEXT);
  });

  it.each([
    [undefined, '80vh'],
    ['calc(100vh - 57px)', 'calc(100vh - 57px)'],
  ])('takes the height %s as %s', async (height, expected) => {
    usePdfjs(() => createFakeDocument(pages(1)));
    const { container } = render(<PdfPreview filename="a.pdf" data={PDF_BASE64} mimeType="application/pdf" height={height} />);
    expect((container.firstChild as HTMLElement).style.getPropertyValue('--pdf-preview-height')).toBe(expected);
    await screen.findByText('1 页');
  });

  it('zooms in steps, relays the pages out and draws them at the new scale', async () => {
    const doc = createFakeDocument(pages(2));
    usePdfjs(() => doc);
    render(<PdfPreview filename="a.pdf" data={PDF_BASE64} mimeType="application/pdf" />);
    await opened(2);
    fireEvent.click(screen.getByRole('button', { name: '放大' }));
    expect(label()).toBe('120%');
    expect(boxes().map((box) => box.style.width)).toEqual(['714px', '714px']);
    act(() => observers.report(DRAW_MARGIN, [1]));
    await vi.waitFor(() => expect(doc.renders).toHaveLength(1));
    expect(doc.renders[0].viewport.width).toBe(714);
    fireEvent.click(screen.getByRole('button', { name: '缩小' }));
    fireEvent.click(screen.getByRole('button', { name: '缩小' }));
    expect(label()).toBe('80%');
  });

  it('after two quick 放大 holds only the last scale\'s pages, each once', async () => {
    const doc = createFakeDocument(pages(3));
    doc.hold = true;
    usePdfjs(() => doc);
    render(<PdfPreview filename="a.pdf" data={PDF_BASE64} mimeType="application/pdf" />);
    await opened(3);
    act(() => observers.report(DRAW_MARGIN, [1, 2, 3]));
    await vi.waitFor(() => expect(doc.renders).toHaveLength(1));
    fireEvent.click(screen.getByRole('button', { name: '放大' }));
    fireEvent.click(screen.getByRole('button', { name: '放大' }));
    expect(doc.renders[0].cancel).toHaveBeenCalled();
    act(() => observers.report(DRAW_MARGIN, [1, 2, 3]));
    for (let i = 1; i <= 3; i++) {
      await vi.waitFor(() => expect(doc.renders).toHaveLength(i + 1));
      doc.renders[i].finish();
    }
    await vi.waitFor(() => expect(document.querySelectorAll('.pdf-preview-body canvas')).toHaveLength(3));
    expect(label()).toBe('140%');
    expect(boxes().map((box) => box.dataset.page)).toEqual(['1', '2', '3']);
    expect(doc.renders.slice(1).map((r) => [r.page, r.viewport.width])).toEqual([
      [1, 833],
      [2, 833],
      [3, 833],
    ]);
    expect(doc.renders[0].canvas.isConnected).toBe(false);
  });

  it('starts over at 100 % with no page count when the data changes, and drops the old document', async () => {
    const first = createFakeDocument(pages(2));
    let gate!: (doc: FakeDocument) => void;
    const second = new Promise<FakeDocument>((resolve) => {
      gate = resolve;
    });
    const pdfjs = usePdfjs((bytes) => (text(bytes) === 'one' ? first : second));
    const { rerender } = render(<PdfPreview filename="a.pdf" data={btoa('one')} mimeType="application/pdf" />);
    await opened(2);
    fireEvent.click(screen.getByRole('button', { name: '放大' }));
    rerender(<PdfPreview filename="a.pdf" data={btoa('two')} mimeType="application/pdf" />);
    expect(label()).toBe('100%');
    expect(count()).toBe('');
    expect(boxes()).toHaveLength(0);
    expect(first.destroy).toHaveBeenCalled();
    expect(pdfjs.tasks[0].destroy).toHaveBeenCalled();
    expect(screen.getByText('PDF 加载中...')).toBeInTheDocument();
    await act(async () => gate(createFakeDocument(pages(5))));
    await screen.findByText('5 页');
  });

  it('drops a document that opens after its data was replaced', async () => {
    let gate!: (doc: FakeDocument) => void;
    const late = createFakeDocument(pages(7));
    const pdfjs = usePdfjs((bytes) =>
      text(bytes) === 'slow'
        ? new Promise<FakeDocument>((resolve) => {
            gate = resolve;
          })
        : createFakeDocument(pages(2)),
    );
    const { rerender } = render(<PdfPreview filename="a.pdf" data={btoa('slow')} mimeType="application/pdf" />);
    await vi.waitFor(() => expect(pdfjs.getDocument).toHaveBeenCalledTimes(1));
    rerender(<PdfPreview filename="a.pdf" data={btoa('fast')} mimeType="application/pdf" />);
    await opened(2);
    await act(async () => gate(late));
    expect(count()).toBe('2 页');
    expect(boxes()).toHaveLength(2);
  });

  it('on closing cancels the running draw and destroys the document', async () => {
    const doc = createFakeDocument(pages(2));
    doc.hold = true;
    const pdfjs = usePdfjs(() => doc);
    const { unmount } = render(<PdfPreview filename="a.pdf" data={PDF_BASE64} mimeType="application/pdf" />);
    await opened(2);
    act(() => observers.report(DRAW_MARGIN, [1]));
    await vi.waitFor(() => expect(doc.renders).toHaveLength(1));
    unmount();
    expect(doc.renders[0].cancel).toHaveBeenCalled();
    expect(doc.destroy).toHaveBeenCalled();
    expect(pdfjs.tasks[0].destroy).toHaveBeenCalled();
  });

  describe('a file that does not open', () => {
    it('shows the decoder\'s message for text that is not Base64, and 下载 PDF saves the text as given', async () => {
      const pdfjs = usePdfjs(() => createFakeDocument(pages(1)));
      const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
      render(<PdfPreview filename="报告.pdf" data="not base64!" mimeType="application/pdf" />);
      const block = await screen.findByRole('alert');
      expect(block.textContent).toMatch(/^PDF 预览失败：该 PDF 文件可能已损坏或格式无效。/);
      expect(block.textContent).not.toContain('PDF 加载失败');
      expect(pdfjs.getDocument).not.toHaveBeenCalled();
      expect(errors).toHaveBeenCalledWith('[PdfPreview] load failed:', expect.anything());
      fireEvent.click(screen.getByRole('button', { name: '下载 PDF' }));
      await vi.waitFor(() => expect(save.saveBlob).toHaveBeenCalledWith('not base64!', '报告.pdf', 'application/pdf'));
      expect(save.saveBase64).not.toHaveBeenCalled();
    });

    it.each([
      // The library's own words are English: the reason is told by its kind instead.
      ['a damaged file by the library\'s message', new Error('Invalid PDF structure.'), 'PDF 预览失败：该 PDF 文件可能已损坏或格式无效。'],
      ['any other failure of the library', new Error('Worker was destroyed'), 'PDF 预览失败：当前浏览器无法加载该 PDF。'],
      // pdf.js rejects a locked file with its password error, named so, in English.
      ['a file locked by a password', Object.assign(new Error('No password given'), { name: 'PasswordException', code: 1 }), 'PDF 预览失败：该 PDF 已加密（受密码保护），请下载后使用密码打开。'],
      ['a wrong password, by its kind alone', Object.assign(new Error('Incorrect Password'), { name: 'PasswordException', code: 2 }), 'PDF 预览失败：该 PDF 已加密（受密码保护），请下载后使用密码打开。'],
      ['our own Chinese text as it is', new Error('文件内容为空'), 'PDF 预览失败：文件内容为空'],
      ['a fallback for a failure without one', new Error(''), 'PDF 预览失败：PDF 加载失败'],
    ])('shows %s, and both downloads save the Base64 data', async (_name, failure, shown) => {
      usePdfjs(() => failure);
      vi.spyOn(console, 'error').mockImplementation(() => {});
      render(<PdfPreview filename="x.pdf" data={PDF_BASE64} mimeType="application/pdf" />);
      expect((await screen.findByRole('alert')).textContent).toBe(`${shown}下载 PDF`);
      expect(screen.queryByText('PDF 加载中...')).toBeNull();
      expect(count()).toBe('');
      fireEvent.click(screen.getByRole('button', { name: '下载 PDF' }));
      fireEvent.click(screen.getByRole('button', { name: '下载' }));
      await vi.waitFor(() => expect(save.saveBase64).toHaveBeenCalledTimes(2));
      expect(save.saveBase64).toHaveBeenCalledWith(PDF_BASE64, 'x.pdf', 'application/pdf');
    });

    it('saves a blob through saveBlob', async () => {
      usePdfjs(() => new Error('Invalid PDF structure.'));
      vi.spyOn(console, 'error').mockImplementation(() => {});
      const blob = new Blob(['<html>']);
      render(<PdfPreview filename="x.pdf" data={blob} mimeType="application/pdf" />);
      await screen.findByRole('alert');
      fireEvent.click(screen.getByRole('button', { name: '下载 PDF' }));
      await vi.waitFor(() => expect(save.saveBlob).toHaveBeenCalledWith(blob, 'x.pdf', 'application/pdf'));
    });
  });
});

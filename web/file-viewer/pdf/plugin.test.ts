import type { PluginRenderContext, RenderOptions, ToolbarContext, ViewerFile } from '../types';
import { createFakePdfjs, FakeIntersectionObserver, installFakeCanvas } from '../../test/fakePdfjs';
import { createPdfPlugin } from './plugin';

function file(overrides: Partial<ViewerFile>): ViewerFile {
  return { source: new Blob(), name: 'a', extension: '', mimeType: '', ...overrides };
}

describe('createPdfPlugin', () => {
  it.each<[string, Partial<ViewerFile>, boolean]>([
    ['the PDF MIME type', { mimeType: 'application/pdf', extension: 'bin' }, true],
    ['the pdf extension', { extension: 'pdf', mimeType: 'application/octet-stream' }, true],
    ['neither', { extension: 'pdfx', mimeType: 'application/x-pdf-like' }, false],
    ['a MIME type that only contains pdf', { mimeType: 'application/pdf+zip' }, false],
    ['nothing known', {}, false],
  ])('matches by %s: %s', (_, overrides, expected) => {
    expect(createPdfPlugin().match(file(overrides))).toBe(expected);
  });

  it('is named pdf, with or without options', () => {
    expect(createPdfPlugin().name).toBe('pdf');
    expect(createPdfPlugin({ useFetchData: true }).name).toBe('pdf');
  });

  describe('render', () => {
    let viewport: HTMLElement;
    beforeEach(() => {
      vi.stubGlobal('IntersectionObserver', FakeIntersectionObserver);
      installFakeCanvas();
      viewport = document.createElement('div');
    });
    afterEach(() => vi.unstubAllGlobals());

    function context(viewerFile: ViewerFile, options: Partial<RenderOptions> = {}): PluginRenderContext {
      const setZoom = vi.fn();
      return {
        host: document.createElement('div'),
        viewport,
        file: viewerFile,
        size: { width: 627, height: 500 },
        options: { fit: 'contain', zoom: 1, fallback: 'inline', container: viewport, ...options } as RenderOptions,
        toolbar: { setZoom } as unknown as ToolbarContext,
        setLoading: vi.fn(),
        setError: vi.fn(),
      };
    }

    it('takes a pdf.js module as its argument and opens a local file through an object URL it revokes', async () => {
      vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:http://localhost/made');
      const revoke = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
      const pdfjs = createFakePdfjs([{ size: { width: 595, height: 842 } }]);
      const local = file({ name: '合同.pdf', extension: 'pdf', blob: new Blob(['%PDF']), size: 4 });
      const ctx = context(local, { zoom: 2, fit: 'actual' });
      const instance = await createPdfPlugin(pdfjs).render(ctx);
      expect(pdfjs.getDocument).toHaveBeenCalledWith(expect.objectContaining({ url: 'blob:http://localhost/made' }));
      // "actual" at zoom 2: the page at twice its size whatever the viewport.
      expect(viewport.querySelector<HTMLElement>('.qvw-pdf-page-wrapper')?.style.width).toBe('1190px');
      expect(ctx.toolbar?.setZoom).toHaveBeenCalledWith(2);
      instance.destroy();
      expect(revoke).toHaveBeenCalledWith('blob:http://localhost/made');
    });

    it('opens a remote file by its URL and never revokes it', async () => {
      const revoke = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
      const pdfjs = createFakePdfjs([], Object.assign(new Error('No password given'), { name: 'PasswordException' }));
      const remote = file({ name: 'secret.pdf', extension: 'pdf', url: 'https://files.example/secret.pdf', source: 'https://files.example/secret.pdf' });
      const instance = await createPdfPlugin({ pdfjs }).render(context(remote));
      expect(pdfjs.getDocument).toHaveBeenCalledWith(expect.objectContaining({ url: 'https://files.example/secret.pdf' }));
      // The plug-in's own texts on the encrypted notice.
      expect(viewport.querySelector('.qvw-encrypted strong')?.textContent).toBe('PDF 已加密，无法在线预览');
      expect(viewport.querySelector('.qvw-encrypted a')?.textContent).toBe('下载 PDF');
      instance.destroy();
      expect(revoke).not.toHaveBeenCalled();
    });
  });
});

import { defaultPdfAssetUrls, type PdfjsModule } from '../../file-viewer';
import { pdfWorkerSetup, pdfWorkerSrc, previewDocumentParams } from './pdfWorkerSetup';

const moduleWith = (workerSrc: string) => ({ GlobalWorkerOptions: { workerSrc }, getDocument: vi.fn() }) as unknown as PdfjsModule;

describe('pdfWorkerSetup', () => {
  it('is the worker module the build ships, the one the engine\'s renderer names', () => {
    expect(pdfWorkerSrc()).toBe(defaultPdfAssetUrls().workerSrc);
    expect(pdfWorkerSrc()).toMatch(/pdf\.worker(\.min)?\.mjs/);
  });

  it.each([
    ['not set yet', ''],
    ['pointing elsewhere', 'https://cdn.example/pdf.worker.mjs'],
    ['already set to it', pdfWorkerSrc()],
  ])('points the global setting at it when %s', (_name, before) => {
    const pdfjs = moduleWith(before);
    expect(pdfWorkerSetup(pdfjs)).toBe(pdfjs);
    expect(pdfjs.GlobalWorkerOptions.workerSrc).toBe(pdfWorkerSrc());
  });

  it('hands getDocument the build\'s maps, fonts and decoders, and no eval', () => {
    const assets = defaultPdfAssetUrls();
    expect(previewDocumentParams()).toEqual({
      cMapUrl: assets.cMapUrl,
      cMapPacked: true,
      standardFontDataUrl: assets.standardFontDataUrl,
      wasmUrl: assets.wasmUrl,
      isEvalSupported: false,
    });
  });
});

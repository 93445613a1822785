import { documentParams, normalizePluginOptions, setPdfWorker } from './options';
import type { PdfjsModule } from './pdfjsTypes';

const APP = new URL(document.baseURI).origin;

function fakePdfjs(workerSrc = ''): PdfjsModule {
  return { getDocument: vi.fn(), GlobalWorkerOptions: { workerSrc } };
}

describe('documentParams', () => {
  it('points every resource into the application and never allows eval', () => {
    const params = documentParams({});
    expect(params).toEqual({
      cMapUrl: `${APP}/pdfjs/cmaps/`,
      cMapPacked: true,
      standardFontDataUrl: `${APP}/pdfjs/standard_fonts/`,
      wasmUrl: `${APP}/pdfjs/wasm/`,
      useSystemFonts: true,
      isEvalSupported: false,
    });
  });

  it('takes given locations and flags, and hands the loading flags over unchanged', () => {
    expect(
      documentParams({
        cMapUrl: '/maps/',
        cMapPacked: false,
        standardFontDataUrl: '/fonts/',
        wasmUrl: '/decoders/',
        useSystemFonts: false,
        disableStream: true,
        disableAutoFetch: false,
        disableRange: true,
        rangeChunkSize: 1024,
      }),
    ).toEqual({
      cMapUrl: '/maps/',
      cMapPacked: false,
      standardFontDataUrl: '/fonts/',
      wasmUrl: '/decoders/',
      useSystemFonts: false,
      isEvalSupported: false,
      disableStream: true,
      disableAutoFetch: false,
      disableRange: true,
      rangeChunkSize: 1024,
    });
  });
});

describe('setPdfWorker', () => {
  it.each([
    ['a given worker replaces one already set', '/old.js', '/given.js', '/given.js'],
    ['a given worker is set where none was', '', '/given.js', '/given.js'],
    ['a worker already set stays', '/already.js', undefined, '/already.js'],
  ])('%s', (_, before, given, expected) => {
    const pdfjs = fakePdfjs(before);
    setPdfWorker(pdfjs, given);
    expect(pdfjs.GlobalWorkerOptions.workerSrc).toBe(expected);
  });

  it('without any, sets the worker the build ships, on the application origin', () => {
    const pdfjs = fakePdfjs();
    setPdfWorker(pdfjs);
    const worker = new URL(pdfjs.GlobalWorkerOptions.workerSrc);
    expect(worker.origin).toBe(APP);
    expect(worker.pathname).toMatch(/pdf\.worker.*\.mjs$/);
  });
});

describe('normalizePluginOptions', () => {
  it('takes an argument with getDocument for the pdf.js module', () => {
    const pdfjs = fakePdfjs();
    expect(normalizePluginOptions(pdfjs)).toEqual({ pdfjs });
  });

  it('keeps an options record, and makes nothing into an empty one', () => {
    const options = { useFetchData: true, cMapUrl: '/maps/' };
    expect(normalizePluginOptions(options)).toBe(options);
    expect(normalizePluginOptions(undefined)).toEqual({});
  });
});

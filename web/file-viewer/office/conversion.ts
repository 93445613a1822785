// The optional hook that hands an office file to a converter supplied by the host and shows the PDF
// it returns. The application supplies none, so there every file takes the in-browser path.
import type { PluginInstance, PluginRenderContext, ViewerFile } from '../types';
import { isDocxFamily, isLegacyBinaryOffice } from './formats';
import { isComplexTextboxDocx, renderPdfDocument, type PdfPluginOptions } from './renderers';

export type DetectedOfficeFormat = 'docx' | 'xlsx' | 'pptx';

export interface OfficeConversionRequest {
  file: ViewerFile;
  arrayBuffer: ArrayBuffer;
  /** The format key. */
  extension: string;
  /** What container sniffing found. */
  detectedFormat?: DetectedOfficeFormat;
  reason: 'complex-docx' | 'legacy-office';
}

type ByteBuffer = ArrayBuffer | ArrayBufferView;

export type OfficeConversionResult =
  | string
  | ByteBuffer
  | Blob
  | { url: string; fileName?: string; mimeType?: string }
  | { blob?: Blob | ByteBuffer; data?: Blob | ByteBuffer; fileName?: string; mimeType?: string };

export interface OfficePluginOptions {
  convert?(request: OfficeConversionRequest): OfficeConversionResult | null | undefined | Promise<OfficeConversionResult | null | undefined>;
  preferConversion?: boolean | ((request: OfficeConversionRequest) => boolean | Promise<boolean>);
  pdf?: PdfPluginOptions;
}

export async function getConversionRequest(
  file: ViewerFile,
  arrayBuffer: ArrayBuffer,
  key: string,
  detectedFormat: DetectedOfficeFormat | undefined,
): Promise<OfficeConversionRequest | undefined> {
  const base = { file, arrayBuffer, extension: key, ...(detectedFormat && { detectedFormat }) };
  if (((detectedFormat ?? key) === 'docx' || isDocxFamily(key)) && (await isComplexTextboxDocx(arrayBuffer))) {
    return { ...base, reason: 'complex-docx' };
  }
  if (isLegacyBinaryOffice(key)) return { ...base, reason: 'legacy-office' };
  return undefined;
}

export async function shouldConvert(options: OfficePluginOptions, request: OfficeConversionRequest): Promise<boolean> {
  if (!options.convert) return false;
  const { preferConversion } = options;
  if (typeof preferConversion === 'function') return Boolean(await preferConversion(request));
  if (typeof preferConversion === 'boolean') return preferConversion;
  return true;
}

export interface NormalizedConversion {
  fileName: string;
  url: string;
  mimeType: string;
  /** The type the handler stated (its mimeType or the Blob's); empty when it stated none. */
  statedType: string;
  size?: number;
  /** An object URL made here, released with the view. */
  revoke: boolean;
}

const PDF = 'application/pdf';

export function defaultPdfName(file: ViewerFile): string {
  const stem = file.name.replace(/\.[^./\\]*$/, '');
  return `${stem || 'office-preview'}.pdf`;
}

const isByteBuffer = (value: unknown): value is ByteBuffer => value instanceof ArrayBuffer || ArrayBuffer.isView(value);

function objectUrl(blob: Blob, fileName: string, mimeType: string, statedType: string): NormalizedConversion {
  return { fileName, url: URL.createObjectURL(blob), mimeType, statedType, size: blob.size, revoke: true };
}

export function normalizeConversionResult(result: unknown, file: ViewerFile): NormalizedConversion | undefined {
  const fallbackName = defaultPdfName(file);
  if (typeof result === 'string') return { fileName: fallbackName, url: result, mimeType: PDF, statedType: '', revoke: false };
  if (isByteBuffer(result)) return objectUrl(new Blob([result as BlobPart], { type: PDF }), fallbackName, PDF, '');
  if (result instanceof Blob) return objectUrl(result, fallbackName, result.type || PDF, result.type);
  if (!result || typeof result !== 'object') return undefined;
  const record = result as { url?: unknown; blob?: unknown; data?: unknown; fileName?: unknown; mimeType?: unknown };
  const fileName = typeof record.fileName === 'string' && record.fileName ? record.fileName : fallbackName;
  const mimeType = typeof record.mimeType === 'string' && record.mimeType ? record.mimeType : undefined;
  if (typeof record.url === 'string') {
    return { fileName, url: record.url, mimeType: mimeType ?? PDF, statedType: mimeType ?? '', revoke: false };
  }
  const payload = record.blob ?? record.data;
  if (isByteBuffer(payload)) {
    const type = mimeType ?? PDF;
    return objectUrl(new Blob([payload as BlobPart], { type }), fileName, type, mimeType ?? '');
  }
  if (payload instanceof Blob) return objectUrl(payload, fileName, payload.type || PDF, payload.type);
  return undefined;
}

export async function renderConvertedPdf(
  context: PluginRenderContext,
  panel: HTMLElement,
  request: OfficeConversionRequest,
  options: OfficePluginOptions,
): Promise<PluginInstance> {
  if (!options.convert) throw new Error('Office conversion handler is not configured.');
  const converted = normalizeConversionResult(await options.convert(request), context.file);
  if (!converted) throw new Error('Office conversion handler did not return a previewable file.');
  // Judged by what the handler stated: a result named out.txt with no type is no PDF.
  if (converted.statedType !== PDF && !converted.fileName.toLowerCase().endsWith('.pdf')) {
    if (converted.revoke) URL.revokeObjectURL(converted.url);
    throw new Error('Office conversion handler must return a PDF Blob, ArrayBuffer or URL.');
  }
  return renderPdfDocument({
    ...options.pdf,
    fileName: converted.fileName,
    fileUrl: converted.url,
    fileSize: converted.size,
    isExternal: !converted.revoke,
    viewport: panel,
    size: context.size,
    fit: context.options.fit,
    zoom: context.options.zoom,
    toolbar: context.toolbar,
    title: 'Office 高保真转换预览',
    fallbackTitle: 'Office 转换后的 PDF 无法预览',
    revokeUrlOnDestroy: converted.revoke,
  });
}

// Where a previewed file's bytes come from: what the caller holds, else its addresses in turn.
import { authHeadersFor } from '../../core/api/serviceAddress';
import { errorText, hasHan } from '../../desktop/errorText';
import { base64ToBlob } from '../fileTypes';

export interface PreviewSources {
  filename: string;
  mimeType: string;
  fileSize?: number;
  previewBlob?: Blob | null;
  localFile?: File | null;
  /** What "仍要在线预览" resolved earlier. */
  loadedFile?: Blob | null;
  data?: string;
  sourceUrl?: string;
  fallbackUrls?: readonly string[];
}

export const NO_CONTENT_MESSAGE = '没有可用的文件内容（原文件可能已过期，请重新上传）';

/** `data` that holds content rather than a link. */
export function hasInlineData(data: string | undefined): data is string {
  return !!data && !data.startsWith('http');
}

/** `sourceUrl` then `fallbackUrls`, without empty entries and repeats (the first stays). */
export function candidateUrls(sourceUrl: string | undefined, fallbackUrls: readonly string[] | undefined): string[] {
  const seen = new Set<string>();
  for (const url of [sourceUrl, ...(fallbackUrls ?? [])]) {
    if (typeof url === 'string' && url !== '' && !seen.has(url)) seen.add(url);
  }
  return [...seen];
}

const withoutQuery = (url: string) => url.split('?')[0]!;

/** What a status says of the file, for a reader: the status is the reason an address failed. */
export function statusReason(status: number): string {
  if (status === 404 || status === 410) return '文件不存在或已过期';
  if (status === 401 || status === 403) return '没有权限访问该文件';
  if (status >= 500) return '服务器错误';
  return '请求失败';
}

/**
 * The reason in Chinese with its status, "文件不存在或已过期（HTTP 404）"; the service's own
 * `error` text stands for the reason when it is Chinese (its English never reaches a notice).
 */
export async function statusMessage(response: Response): Promise<string> {
  let detail = '';
  try {
    const body: unknown = JSON.parse(await response.text());
    if (typeof body === 'object' && body !== null && typeof (body as { error?: unknown }).error === 'string') {
      detail = (body as { error: string }).error.trim();
    }
  } catch {
    // Not JSON: the status alone.
  }
  return `${detail && hasHan(detail) ? detail : statusReason(response.status)}（HTTP ${response.status}）`;
}

// The browser's own words for a fetch that got no answer differ by engine and are English.
function errorMessage(err: unknown): string {
  return errorText(err, '读取失败');
}

/**
 * The file to show, save or open. Fails with the text the user reads: every address's failure
 * joined by "；", or that there is no content at all. A reply outside 2xx is never taken as the file.
 */
export async function resolvePreviewFile(sources: PreviewSources, fetchImpl: typeof fetch = fetch): Promise<Blob> {
  const { filename, mimeType } = sources;
  if (sources.previewBlob) return sources.previewBlob;
  if (sources.localFile) return sources.localFile;
  if (sources.loadedFile) return sources.loadedFile;
  if (hasInlineData(sources.data)) return new File([base64ToBlob(sources.data, mimeType)], filename, { type: mimeType });

  const urls = candidateUrls(sources.sourceUrl, sources.fallbackUrls);
  if (urls.length > 0) {
    const failures: string[] = [];
    for (const url of urls) {
      let message: string;
      try {
        // The token goes only to the service's own origin (one rule for every file fetch).
        const response = await fetchImpl(url, { method: 'GET', headers: authHeadersFor(url), credentials: 'omit' });
        if (response.ok) return new File([await response.blob()], filename, { type: mimeType });
        message = await statusMessage(response);
      } catch (err) {
        message = errorMessage(err);
      }
      console.warn('[Preview] 源加载失败，尝试下一个:', withoutQuery(url), message);
      failures.push(`${withoutQuery(url)} → ${message}`);
    }
    throw new Error(failures.join('；'));
  }

  console.warn('[Preview] 无可用文件内容', {
    filename,
    fileSize: sources.fileSize,
    hasData: !!sources.data,
    hasSourceUrl: !!sources.sourceUrl,
    hasPreviewBlob: !!sources.previewBlob,
    hasLocalFile: !!sources.localFile,
    hasLocalBlob: !!sources.loadedFile,
  });
  throw new Error(NO_CONTENT_MESSAGE);
}

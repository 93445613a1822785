// The texts the core and the fallback card show, per locale; renderers carry their own.
import type { ViewerMessages } from './types';

export const viewerMessages: Record<'zh-CN' | 'en-US', ViewerMessages> = {
  'zh-CN': {
    loading: '正在加载预览...',
    failed: '预览失败，请下载后查看',
    unsupportedTitle: '当前文件暂不支持在线预览',
    downloadTitle: '当前文件可下载后查看',
    downloadFile: '下载文件',
    file: '文件',
    unnamedFile: '未命名文件',
    format: '格式',
    unknown: '未知',
    mime: 'MIME',
    undeclared: '未声明',
    size: '大小',
    source: '来源',
    remoteUrl: '远程 URL',
    localFile: '本地/内存文件',
    codeWrap: '自动换行',
    codeCopy: '复制',
    codeDownload: '下载',
    codeCopied: '已复制',
    codeCopyFailed: '复制失败',
    codeDownloadReady: '已开始下载',
    codePlainText: '纯文本',
    codeLines: ' 行',
  },
  'en-US': {
    loading: 'Loading preview...',
    failed: 'Preview failed; download the file to open it',
    unsupportedTitle: 'Preview is not available for this file',
    downloadTitle: 'This file can be downloaded and opened locally',
    downloadFile: 'Download file',
    file: 'File',
    unnamedFile: 'Untitled file',
    format: 'Format',
    unknown: 'Unknown',
    mime: 'MIME',
    undeclared: 'Not declared',
    size: 'Size',
    source: 'Source',
    remoteUrl: 'Remote URL',
    localFile: 'Local or in-memory file',
    codeWrap: 'Wrap',
    codeCopy: 'Copy',
    codeDownload: 'Download',
    codeCopied: 'Copied',
    codeCopyFailed: 'Copy failed',
    codeDownloadReady: 'Download ready',
    codePlainText: 'plain text',
    codeLines: ' lines',
  },
};

/**
 * The table of `locale` ("zh-CN" when absent) with `overrides` laid over it. A locale without a
 * table of its own contributes nothing, so only the overrides supply texts then.
 */
export function resolveMessages(locale: string | undefined, overrides?: Partial<ViewerMessages>): ViewerMessages {
  const key = locale ?? 'zh-CN';
  const table = Object.hasOwn(viewerMessages, key) ? viewerMessages[key as keyof typeof viewerMessages] : {};
  return { ...table, ...overrides } as ViewerMessages;
}

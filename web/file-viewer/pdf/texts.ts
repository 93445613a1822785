// What the PDF view says to the reader.
export const PDF_TEXTS = {
  fallbackTitle: 'PDF 预览失败',
  encryptedTitle: 'PDF 已加密，无法在线预览',
  encryptedMessage: '请下载后使用密码打开，或上传解密后的 PDF 文件。',
  encryptedAction: '下载 PDF',
  download: '下载 PDF',
  damaged: '该 PDF 文件可能已损坏或格式无效。',
  unsupported: '当前浏览器无法加载该 PDF。',
  pageError: '无法渲染该页面。该页可能包含浏览器 PDF 引擎暂不支持的图形、字体或压缩特性。',
  blankPage:
    '该页没有检测到可显示的 PDF 兼容内容。若这是 Illustrator/AI 文件，可能只包含私有编辑数据，建议导出为 PDF/SVG/PNG 后预览。',
  pageCount: '页数',
  pageSize: '页面尺寸',
  fit: '适配',
  fitActual: '原始大小',
  fitWidth: '适合宽度',
  zoom: '缩放',
} as const;

/** The placeholder of a page that is not drawn (n counts from 1). */
export const pageLoadingText = (n: number): string => `页面 ${n} 加载中...`;

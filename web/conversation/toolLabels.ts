// Labels of tool calls and media types of delivered files.
import { pickMimeTypes } from '../core/files/mime';

export const TOOL_LABELS: Readonly<Record<string, string>> = {
  bash: '执行命令',
  read: '读取文件',
  write: '写入文件',
  edit: '编辑文件',
  grep: '搜索内容',
  glob: '查找文件',
  todo_write: '更新任务清单',
  knowledge_query: '查询知识库',
  knowledge_search_nodes: '查询知识库',
  ask_user: '向你确认',
  request_local_file: '读取本机文件（需授权）',
  send_file_to_user: '发送文件',
  download_file: '下载文件',
  file_download: '下载文件',
  memory_add: '记录记忆',
  memory_search: '检索记忆',
  web_search: '搜索网页',
  'web-search': '搜索网页',
  ocr: '识别图片文字',
  tts: '合成语音',
  asr: '识别语音',
  image_gen: '生成图片',
  image_edit: '编辑图片',
  latentsync: '生成数字人视频',
  calculator: '计算',
  get_time: '查询时间',
  db_query: '查询数据',
  upload: '上传文件',
};

const OTHER_TOOL = '调用工具';

export function toolLabel(name: unknown): string {
  if (typeof name !== 'string' || !Object.hasOwn(TOOL_LABELS, name)) return OTHER_TOOL;
  return TOOL_LABELS[name];
}

// A delivered file's XML is text/xml, where the broad table has application/xml.
const MIME_BY_EXTENSION = pickMimeTypes(
  [
    'html', 'htm', 'pdf', 'docx', 'xlsx', 'pptx', 'doc', 'xls', 'ppt', 'txt', 'csv', 'md', 'png', 'jpg', 'jpeg', 'gif',
    'webp', 'json', 'xml', 'zip',
  ],
  { xml: 'text/xml' },
);

/** The type of a file by the text after its last full stop (the whole name without one). */
export function mimeTypeFromFilename(filename: string): string {
  const key = filename.slice(filename.lastIndexOf('.') + 1).toLowerCase();
  return Object.hasOwn(MIME_BY_EXTENSION, key) ? MIME_BY_EXTENSION[key] : 'application/octet-stream';
}

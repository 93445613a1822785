// What a running sub-task is doing, by the tool it runs.
export const SUBTASK_TOOL_LABELS: Readonly<Record<string, string>> = {
  web_search: '搜索网页',
  'web-search': '搜索网页',
  read: '读取文件',
  write: '写入文件',
  edit: '编辑文件',
  bash: '执行命令',
  glob: '查找文件',
  grep: '检索内容',
  list: '查看目录',
  calculator: '计算',
  get_time: '获取时间',
  db_query: '查询数据',
  todo_write: '更新任务清单',
  knowledge_query: '查询知识库',
  knowledge_search_nodes: '查询知识库',
  knowledge_list_all: '查询知识库',
  knowledge_add_nodes: '整理知识',
  knowledge_add_edges: '整理知识',
  ask_user: '向你确认',
  send_file_to_user: '发送文件',
  download_file: '下载文件',
  memory_add: '记录记忆',
  memory_search: '检索记忆',
  ocr: '识别图片文字',
  tts: '合成语音',
  dispatch_task: '派发子任务',
};

export function subtaskToolLabel(tool: string | undefined): string {
  if (tool && Object.hasOwn(SUBTASK_TOOL_LABELS, tool)) return SUBTASK_TOOL_LABELS[tool];
  return '执行中';
}

// The reply the demo's agent gives to a typed message: short, but showing every kind of frame once.
import type { Step } from './agent-script.ts';
import { demoPdf } from './demo-samples.ts';

const b64 = (text: string) => Buffer.from(text, 'utf8').toString('base64');

/** The ECharts option of the demo's chart block. */
export const DEMO_CHART_OPTION = {
  title: { text: '本周进度' },
  tooltip: {},
  xAxis: { type: 'category', data: ['周一', '周二', '周三', '周四', '周五'] },
  yAxis: { type: 'value' },
  series: [{ name: '完成任务', type: 'bar', data: [3, 5, 2, 6, 4] }],
};

export interface DemoClient {
  /** The desktop program, which saves a delivered file itself; a browser has nowhere to save it. */
  desktop: boolean;
}

export function demoScript(userText: string, client: DemoClient = { desktop: false }): Step[] {
  const quoted = userText.trim().slice(0, 40) || '附件';
  const reply = [
    `收到你的消息：「${quoted}」。下面是一个示例回复。`,
    '',
    '| 项目 | 状态 | 进度 |',
    '| --- | --- | --- |',
    '| 需求整理 | 完成 | 100% |',
    '| 方案设计 | 进行中 | 60% |',
    '',
    '```python',
    'def greet(name):',
    '    return f"你好，{name}"',
    '```',
    '',
    '```echarts',
    JSON.stringify(DEMO_CHART_OPTION, null, 2),
    '```',
    '',
  ].join('\n');
  return [
    { send: { type: 'agent_start' } },
    { send: { type: 'message_start' } },
    { thinking: '先理解用户的问题，再整理一个包含表格、代码和图表的回复。', after: 100 },
    { send: { type: 'todo_update', todos: [
      { content: '理解问题', status: 'completed' },
      { content: '查询资料', status: 'in_progress' },
      { content: '整理回复', status: 'pending' },
    ] } },
    { send: { type: 'tool_execution_start', toolName: 'web_search' }, after: 150 },
    { send: { type: 'tool_progress', toolName: 'web_search', elapsedSec: 1, limitSec: 30 }, after: 300 },
    { send: { type: 'tool_execution_update', content: '正在搜索相关资料…' } },
    { send: { type: 'tool_progress', toolName: 'web_search', elapsedSec: 2, limitSec: 30 }, after: 300 },
    { send: { type: 'tool_execution_end', result: { hits: 3, top: '示例资料' } } },
    { send: { type: 'subtask', id: 'sub-1', phase: 'start', description: '汇总搜索结果' }, after: 100 },
    { send: { type: 'subtask', id: 'sub-1', phase: 'progress', tool: 'read', detail: '读取第 1 篇资料' }, after: 200 },
    { send: { type: 'subtask', id: 'sub-1', phase: 'end', ok: true, summary: '已汇总 3 篇资料' }, after: 200 },
    { send: { type: 'todo_update', todos: [
      { content: '理解问题', status: 'completed' },
      { content: '查询资料', status: 'completed' },
      { content: '整理回复', status: 'in_progress' },
    ] } },
    { send: { type: 'message_start' } },
    { text: reply, chunk: 6, after: 100 },
    { send: { type: 'context_status', tokens: 12_800, suggestCompact: false, compacting: false } },
    { send: { type: 'file_download', filename: '示例报告.pdf', mimeType: 'application/pdf', content: demoPdf().toString('base64') } },
    { send: {
      type: 'file_download',
      filename: '进度表.csv',
      content: b64('项目,进度\n需求整理,100%\n方案设计,60%\n'),
      ...(client.desktop ? { saveTo: 'downloads' } : {}),
    } },
    { send: { type: 'ask_user', question: '需要我继续细化方案设计吗？', options: ['需要', '暂时不用'], timeoutSec: 120 }, after: 100 },
    { waitAnswer: true, timeoutMs: 120_000, onTimeout: { type: 'ask_auto_selected', answer: '需要', timeoutSec: 120 } },
    { send: { type: 'todo_update', todos: [
      { content: '理解问题', status: 'completed' },
      { content: '查询资料', status: 'completed' },
      { content: '整理回复', status: 'completed' },
    ] } },
    { text: '\n好的，已记录你的选择：$answer。', chunk: 4 },
    { send: { type: 'agent_end' } },
  ];
}

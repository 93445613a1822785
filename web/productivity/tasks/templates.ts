// Prompts that describe a daily task; the agent analyses them before it creates anything.
function lines(...parts: string[]): string {
  return parts.join('\n');
}

const ASK_TASK = '我想创建一个定时任务。请先帮我分析需求、给出可执行方案，不要直接创建；我确认后再用定时任务工具创建。';

export const SCHEDULED_TASK_TEMPLATES: readonly { label: string; text: string }[] = [
  {
    label: '每日简报',
    text: lines(
      ASK_TASK,
      '',
      '【任务目标】',
      '每天帮我整理并推送一份信息简报。',
      '',
      '【执行时间】',
      '每天 09:00（北京时间）',
      '',
      '【到点后要执行的内容】',
      '搜索过去 24 小时与我的工作相关的重要信息，筛选最值得关注的 5 条，按重要性排序，附上来源链接并生成简洁摘要。',
      '',
      '【输出要求】',
      '中文；先给结论，再列 5 条；不要编造来源，信息不足时明确说明。',
    ),
  },
  {
    label: '每日提醒',
    text: lines(
      '我想创建一个定时提醒。请先帮我分析并整理成可执行的定时任务，不要直接创建；我确认后再用定时任务工具创建。',
      '',
      '【提醒事项】',
      '每天提醒我处理当天最重要的一件事。',
      '',
      '【执行时间】',
      '每天 09:30（北京时间）',
      '',
      '【到点后要执行的内容】',
      '结合我们最近的会话和我的工作重点，提醒我今天最应该推进的一件事，并给出 3 个具体行动建议。',
      '',
      '【输出要求】',
      '中文，简短直接，不超过 200 字。',
    ),
  },
  {
    label: '每日数据整理',
    text: lines(
      ASK_TASK,
      '',
      '【任务目标】',
      '每天整理一份数据/进度汇总。',
      '',
      '【执行时间】',
      '每天 18:00（北京时间）',
      '',
      '【到点后要执行的内容】',
      '汇总今天的工作进展、未完成事项和明天需要跟进的事项，必要时读取当前工作区或知识库中的相关资料。',
      '',
      '【输出要求】',
      '中文；分为「今天完成」「待跟进」「明天优先」三部分。',
    ),
  },
];

export const DAILY_BRIEFING_TEMPLATE = SCHEDULED_TASK_TEMPLATES[0]!.text;

export const TIME_PRESETS = ['08:00', '09:00', '12:00', '18:00', '21:00'] as const;

import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { toolLabel, type ProcessEvent } from '../../conversation';
import { ProcessEventRow } from './ProcessEventRow';
import { ProcessSection } from './ProcessSection';

afterEach(cleanup);

const header = () => screen.getByRole('button');

describe('ProcessSection header', () => {
  const events: ProcessEvent[] = [
    { type: 'tool_call', content: toolLabel('bash') },
    { type: 'tool_result', content: 'ok' },
  ];
  it.each<[string, Parameters<typeof ProcessSection>[0], string]>([
    ['a long run with tool, limit and steps', { elapsedSec: 75, toolName: 'bash', limitSec: 600, events }, '长时间执行中· bash 已运行 1 分 15 秒（超时上限 10 分钟）· 2 步'],
    ['no elapsed time: the label and the steps only', { elapsedSec: 0, toolName: 'bash', limitSec: 600, events }, '执行中· 2 步'],
    ['no tool name', { elapsedSec: 30, events }, '长时间执行中· 已运行 30 秒· 2 步'],
    ['a limit rounds halves up', { elapsedSec: 5, toolName: 'grep', limitSec: 90 }, '长时间执行中· grep 已运行 5 秒（超时上限 2 分钟）'],
    ['a limit under half a minute reads 0 minutes', { elapsedSec: 5, limitSec: 20 }, '长时间执行中· 已运行 5 秒（超时上限 0 分钟）'],
    ['thinking only', { thinking: '想一想' }, '执行中'],
  ])('%s', (_, props, text) => {
    render(<ProcessSection {...props} />);
    expect(header()).toHaveTextContent(text, { normalizeWhitespace: false });
  });

  it('starts collapsed and flips with a click; the body holds the redacted thinking and one row per event', async () => {
    render(
      <ProcessSection
        thinking={'先看 /home/me/secret/plan.md 再说'}
        events={[
          { type: 'tool_call', content: toolLabel('read') },
          { type: 'tool_result', content: 'Successfully read /home/me/secret/plan.md' },
        ]}
      />,
    );
    expect(header()).toHaveAttribute('aria-expanded', 'false');
    expect(screen.queryByText('读取文件')).toBeNull();
    await userEvent.click(header());
    expect(header()).toHaveAttribute('aria-expanded', 'true');
    expect(screen.getByText('先看 [内部路径] 再说')).toBeInTheDocument();
    expect([...document.querySelectorAll('.process-event-text')].map((row) => row.textContent)).toEqual(['读取文件', '已读取 plan.md']);
    await userEvent.click(header());
    expect(document.querySelector('.process-body')).toBeNull();
  });
});

describe('ProcessEventRow', () => {
  const row = (event: ProcessEvent) => {
    const { container } = render(<ProcessEventRow event={event} />);
    const element = container.querySelector<HTMLElement>('.process-event-row')!;
    return {
      text: element.querySelector('.process-event-text')!.textContent,
      color: element.style.getPropertyValue('--event-color'),
      dot: element.style.getPropertyValue('--dot-color'),
    };
  };

  it.each<[string, ProcessEvent, { text: string; color: string; dot: string }]>([
    ['a tool call shows the engine label in violet', { type: 'tool_call', content: toolLabel('bash') }, { text: '执行命令', color: '#8b5cf6', dot: '' }],
    ['an unknown tool reads 调用工具', { type: 'tool_call', content: toolLabel('mystery') }, { text: '调用工具', color: '#8b5cf6', dot: '' }],
    ['a result in green, translated', { type: 'tool_result', content: 'Successfully wrote 1024 bytes to /home/u/proj/out.md' }, { text: '已写入文件 out.md（1024 字节）', color: '#22c55e', dot: '' }],
    ['an error result gets the red dot', { type: 'tool_result', content: 'Error: permission denied' }, { text: '出错：permission denied', color: '#22c55e', dot: '#ef4444' }],
    ['progress in amber', { type: 'tool_progress', content: { status: 'running' } }, { text: 'running', color: '#f59e0b', dot: '' }],
    ['a skill event in pink', { type: 'skill_event', content: { name: '写周报' } }, { text: '写周报', color: '#ec4899', dot: '' }],
    ['a memory event in cyan', { type: 'memory_event', content: '记住了' }, { text: '记住了', color: '#06b6d4', dot: '' }],
    ['a knowledge event in teal', { type: 'knowledge_event', content: '查到 3 条' }, { text: '查到 3 条', color: '#14b8a6', dot: '' }],
    ['any other type takes the muted colour from the sheet', { type: 'whatever', content: 'x' }, { text: 'x', color: '', dot: '' }],
    ['an object mentioning a failure anywhere', { type: 'tool_progress', content: { status: 'ok', detail: 'Build FAILED' } }, { text: 'ok', color: '#f59e0b', dot: '#ef4444' }],
    ['a wrapped result of only non-text parts is an empty row', { type: 'tool_result', content: '{"content":[{"type":"image"}]}' }, { text: '', color: '#22c55e', dot: '' }],
  ])('%s', (_, event, expected) => {
    expect(row(event)).toEqual(expected);
  });
});

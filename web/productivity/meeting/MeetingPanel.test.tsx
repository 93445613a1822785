import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { MeetingPanel, type MeetingPanelProps } from './MeetingPanel';
import { breakSentences, formatMinutesSeconds } from './text';
import { WAIT_DEADLINE_MS } from '../../test/deadline';

afterEach(cleanup);

function panel(props: Partial<MeetingPanelProps> = {}) {
  const all: MeetingPanelProps = {
    open: true,
    phase: 'idle',
    elapsedSec: 0,
    transcript: '',
    minutes: null,
    error: null,
    onClose: vi.fn(),
    ...props,
  };
  const view = render(<MeetingPanel {...all} />);
  return { ...view, props: all, body: () => view.container.querySelector('.meeting-panel-body') as HTMLElement };
}

describe('texts', () => {
  it.each([
    [0, '00:00'],
    [75, '01:15'],
    [3_599, '59:59'],
    [3_600, '60:00'],
    [6_000, '100:00'],
  ])('%i s is %s', (seconds, text) => {
    expect(formatMinutesSeconds(seconds)).toBe(text);
  });

  it.each([
    ['一。二！three?', '一。\n二！\nthree?\n'],
    ['真的？！好', '真的？！\n好'],
    ['没有标点', '没有标点'],
    ['', ''],
    ['Wait!! ok', 'Wait!!\n ok'],
  ])('breaks %j', (text, broken) => {
    expect(breakSentences(text)).toBe(broken);
  });
});

describe('MeetingPanel', () => {
  it.each([
    ['recording', 65, '录音中 01:05'],
    ['paused', 65, '已暂停 01:05'],
    ['finishing', 65, '文字转换中，会议纪要生成中…'],
    ['idle', 65, '已完成'],
  ] as const)('shows the status of %s', (phase, elapsedSec, status) => {
    const { container } = panel({ phase, elapsedSec });
    expect(container.querySelector('.meeting-status')!.textContent).toBe(status);
    expect(container.querySelector('.meeting-live-dot') !== null).toBe(phase === 'recording');
  });

  it('renders nothing while closed, and closes through 收起面板', () => {
    const closed = panel({ open: false });
    expect(closed.container.innerHTML).toBe('');
    closed.unmount();
    const { props } = panel();
    fireEvent.click(screen.getByTitle('收起面板'));
    expect(props.onClose).toHaveBeenCalledTimes(1);
  });

  it('shows the transcript in sentences as text, or the placeholder while empty', () => {
    const { body, rerender, props } = panel({ phase: 'recording', transcript: '<b>你好</b>。再见！' });
    expect(body().querySelector('.meeting-transcript')!.textContent).toBe('<b>你好</b>。\n再见！\n');
    expect(body().querySelector('b')).toBeNull();
    rerender(<MeetingPanel {...props} phase="recording" transcript="" />);
    expect(body().textContent).toBe('开始说话后，转录文字将实时显示在这里…');
  });

  it('while finishing shows the spinner line, the transcript muted below it, or only the spinner line', () => {
    const { body, rerender, props } = panel({ phase: 'finishing', transcript: '说完了。' });
    expect(body().querySelector('.meeting-finishing')!.textContent).toBe('文字转换完成，会议纪要生成中…');
    expect(body().querySelector('.meeting-transcript.finishing')!.textContent).toBe('说完了。\n');
    rerender(<MeetingPanel {...props} phase="finishing" transcript="" />);
    expect(body().textContent).toBe('文字转换完成，会议纪要生成中…');
  });

  it('shows the minutes as markdown with the link to the folder only when it can go there', async () => {
    const go = vi.fn();
    const { body, rerender, props } = panel({ minutes: '# 标题\n\n<script>x</script>正文', transcript: '旧的', onNavigateToFolder: go });
    expect(await screen.findByRole('heading', { name: '标题' }, { timeout: WAIT_DEADLINE_MS })).toBeTruthy();
    expect(body().querySelector('.markdown-body script')).toBeNull();
    expect(body().querySelector('.meeting-transcript')).toBeNull();
    fireEvent.click(screen.getByText('点击前往'));
    expect(go).toHaveBeenCalledTimes(1);
    rerender(<MeetingPanel {...props} onNavigateToFolder={undefined} />);
    expect(body().querySelector('.meeting-archived')!.textContent).toBe('会议纪要已生成，已存入知识库「会议」文件夹');
  });

  it('shows an error above the transcript, and the retry and save of a kept meeting', () => {
    const retry = vi.fn();
    const save = vi.fn();
    const { body, rerender, props } = panel({ error: 'HTTP 500', transcript: '一句。', onRetry: retry, onSaveAudio: save });
    const children = [...body().children].map((c) => c.className);
    expect(children).toEqual(['meeting-error', 'meeting-kept', 'meeting-transcript']);
    fireEvent.click(screen.getByText('重新归档'));
    fireEvent.click(screen.getByText('保存录音'));
    expect([retry.mock.calls.length, save.mock.calls.length]).toEqual([1, 1]);
    rerender(<MeetingPanel {...props} onRetry={undefined} onSaveAudio={undefined} />);
    expect(screen.queryByText('重新归档')).toBeNull();
  });
});

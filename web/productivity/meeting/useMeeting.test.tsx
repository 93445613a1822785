import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createManualClock } from '../../test/manualClock';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { agentSocket, useChatStore } from '../../conversation';
import { subscribeToasts, type Toast } from '../../core/notices/toast';
import { useAuthStore } from '../../core/session/authStore';
import { useMeeting } from './useMeeting';
import { FakeSocket, finalizeReply, recorderRig, settle, type RecorderRig } from '../test/meetingTestKit';

let rig: RecorderRig;
let socket: FakeSocket | null;
let toasts: Toast[];
let navigated: (string | null)[];

function Harness({ conversationId = null as string | null }) {
  const meeting = useMeeting({ currentConversationId: conversationId, onNavigateToFolder: (id) => navigated.push(id), deps: () => rig.deps });
  return (
    <div>
      <header>{meeting.pill}</header>
      <div data-testid="buttons">{meeting.buttons}</div>
      {meeting.panel}
    </div>
  );
}

function signIn(level: 'free' | 'plus' | 'pro', workspace: string | null = 'ws-1') {
  useAuthStore.setState({ token: 'tok', user: { id: 'u1', name: '甲', level }, currentWorkspaceId: workspace });
}

async function click(title: string) {
  await act(async () => {
    fireEvent.click(screen.getByTitle(title));
    await settle();
  });
}

beforeEach(() => {
  rig = recorderRig(createManualClock());
  socket = new FakeSocket();
  toasts = [];
  navigated = [];
  subscribeToasts((list) => (toasts = list));
  vi.spyOn(agentSocket, 'getRawSocket').mockImplementation(() => socket as unknown as WebSocket);
  vi.spyOn(agentSocket, 'forceReconnect').mockImplementation(() => {});
  vi.spyOn(agentSocket, 'ensureSession').mockImplementation(() => {});
  useChatStore.setState({ meetingTranscript: '', meetingMinutes: null, meetingError: null, meetingFolderId: null });
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('who may record', () => {
  it.each([
    ['free', false],
    ['plus', true],
    ['pro', true],
  ] as const)('a %s user sees the microphone: %s', (level, shown) => {
    signIn(level);
    render(<Harness />);
    expect(screen.queryByTitle('会议记录') !== null).toBe(shown);
  });
});

describe('a meeting from the buttons', () => {
  it('starts, pauses, resumes and stops; the pill follows and the result reaches the chat store', async () => {
    signIn('plus');
    useChatStore.setState({ meetingError: '旧错误', meetingTranscript: '旧转写' });
    const { container } = render(<Harness />);
    await click('会议记录');
    expect(socket!.log()).toEqual(['meeting_start']);
    expect(useChatStore.getState()).toMatchObject({ meetingError: null, meetingTranscript: '' });
    expect(container.querySelector('.meeting-pill.recording')).not.toBeNull();
    expect(screen.getByTitle('收起会议面板')).toBeTruthy();
    expect(screen.getByTitle('暂停录音')).toBeTruthy();
    act(() => useChatStore.getState().setMeetingTranscript('第一句。'));
    await click('暂停录音');
    expect(container.querySelector('.meeting-pill.paused')).not.toBeNull();
    await click('继续录音');
    socket!.stoppedText = null;
    rig.replies.push(() => new Promise(() => {})); // finalize never answers: the finishing state holds
    await click('结束录音');
    expect(screen.getByTitle('纪要生成中…')).toHaveProperty('disabled', true);
    act(() => rig.clock.advance(15_000));
    await act(() => settle());
    expect(rig.fetches[0]!.form.get('transcript')).toBe('第一句。');
  });

  it('stores the minutes and folder, empties the transcript, and 点击前往 opens that folder', async () => {
    signIn('pro');
    render(<Harness />);
    await click('会议记录');
    act(() => useChatStore.getState().setMeetingTranscript('说了。'));
    await click('结束录音');
    expect(useChatStore.getState()).toMatchObject({ meetingMinutes: '# 纪要', meetingFolderId: 'kf-1', meetingTranscript: '', meetingError: null });
    fireEvent.click(await screen.findByText('点击前往'));
    expect(navigated).toEqual(['kf-1']);
    expect(screen.getByTitle('会议记录')).toBeTruthy();
  });

  it('after a failed finalize keeps the pill, shows the error with retry and save, and a retry archives it', async () => {
    signIn('pro');
    rig.replies.push(() => finalizeReply(500, {}));
    render(<Harness />);
    await click('会议记录');
    rig.audio.feed(2);
    await click('结束录音');
    expect(useChatStore.getState().meetingError).toBe('归档失败（500）');
    expect(screen.getByText('归档失败（500）')).toBeTruthy();
    fireEvent.click(screen.getByTitle('收起面板'));
    expect(screen.queryByText('重新归档')).toBeNull();
    fireEvent.click(screen.getByTitle('展开会议面板'));
    expect(screen.getByText('保存录音')).toBeTruthy();
    await act(async () => {
      fireEvent.click(screen.getByText('重新归档'));
      await settle();
    });
    expect(useChatStore.getState()).toMatchObject({ meetingMinutes: '# 纪要', meetingError: null });
    expect(screen.queryByText('重新归档')).toBeNull();
    expect(screen.queryByTitle('展开会议面板')).toBeNull();
  });

  it('a credit error aborts the meeting at once and opens the panel; another error does not', async () => {
    signIn('pro');
    render(<Harness />);
    await click('会议记录');
    act(() => useChatStore.getState().setMeetingResult(null, '语音识别服务异常'));
    expect(screen.getByTitle('暂停录音')).toBeTruthy();
    fireEvent.click(screen.getByTitle('收起会议面板'));
    act(() => useChatStore.getState().setMeetingResult(null, '积分已用尽，会议已终止。请充值后重新开始会议。'));
    expect(screen.getByTitle('会议记录')).toBeTruthy();
    expect(screen.getByText('积分已用尽，会议已终止。请充值后重新开始会议。')).toBeTruthy();
    expect(rig.audio.tracksStopped).toBe(1);
    expect(rig.fetches).toHaveLength(0);
    expect(socket!.log()).toEqual(['meeting_start']);
  });

  it('without a workspace says 无可用工作区 and starts nothing', async () => {
    signIn('pro', null);
    render(<Harness />);
    await click('会议记录');
    expect(toasts.map((t) => t.message)).toContain('无可用工作区');
    expect(rig.audio.mediaCalls).toHaveLength(0);
  });

  it("with a conversation open waits about 5 s for its socket, then says 连接未就绪，请稍后再试", async () => {
    signIn('pro');
    socket = null;
    vi.useFakeTimers();
    render(<Harness conversationId="conv-1" />);
    fireEvent.click(screen.getByTitle('会议记录'));
    fireEvent.click(screen.getByTitle('会议记录')); // a second click while waiting adds nothing
    expect(agentSocket.ensureSession).toHaveBeenCalledTimes(1);
    expect(agentSocket.ensureSession).toHaveBeenCalledWith('conv-1');
    await act(() => vi.advanceTimersByTimeAsync(4_800));
    expect(toasts.map((t) => t.message)).not.toContain('连接未就绪，请稍后再试');
    await act(() => vi.advanceTimersByTimeAsync(200));
    expect(toasts.filter((t) => t.message === '连接未就绪，请稍后再试')).toHaveLength(1);
    expect(agentSocket.getRawSocket).toHaveBeenCalledTimes(50);
    expect(rig.audio.mediaCalls).toHaveLength(0);
  });

  it('going away lets go of the microphone and the timers', async () => {
    signIn('pro');
    const view = render(<Harness />);
    await click('会议记录');
    view.unmount();
    expect(rig.audio.tracksStopped).toBe(1);
    expect(rig.audio.closed).toBe(1);
    rig.clock.advance(10_000);
    expect(socket!.log()).toEqual(['meeting_start']);
  });
});

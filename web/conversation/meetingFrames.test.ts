import { beforeEach, describe, expect, it } from 'vitest';
import { useUIStore } from '../core/ui/uiStore';
import { useChatStore } from './chatStore';
import { fold, resetFolding } from './test/foldingSetup';

beforeEach(resetFolding);

describe('meeting messages', () => {
  it.each([
    [{ type: 'meeting_transcript', text: '你好' }, { meetingTranscript: '你好' }],
    [{ type: 'meeting_transcript', text: 5 }, { meetingTranscript: '' }],
    [{ type: 'meeting_error', error: '' }, { meetingError: '语音识别服务异常', meetingMinutes: null }],
    [{ type: 'meeting_error', error: '麦克风' }, { meetingError: '麦克风' }],
    [{ type: 'meeting_credit_exhausted' }, { meetingError: '积分已用尽，会议已终止。请充值后重新开始会议。' }],
  ])('%o', (m, expected) => {
    fold(m, null);
    expect(useChatStore.getState()).toMatchObject(expected);
  });

  it('credit exhaustion raises broadcast 452', () => {
    fold({ type: 'meeting_credit_exhausted', message: '没了' }, null);
    expect(useUIStore.getState().broadcasts).toEqual([{ code: 452, message: '没了' }]);
  });
});

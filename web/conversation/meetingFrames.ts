// The meeting's messages on the agent stream: the live transcript and the failures, written to the
// chat store, where the meeting panel reads them. `meeting_started` and `meeting_stopped` are the
// recorder's, read through its own listener.
import { useUIStore } from '../core/ui/uiStore';
import { useChatStore } from './chatStore';
import { textOrEmpty, type Incoming } from './frameTargets';

const CREDITS_OUT = '积分已用尽，会议已终止。请充值后重新开始会议。';
const ASR_FAILED = '语音识别服务异常';

const MEETING_TYPES: ReadonlySet<string> = new Set([
  'meeting_transcript',
  'meeting_error',
  'meeting_credit_exhausted',
  'meeting_started',
  'meeting_stopped',
]);

/** Meeting messages come on whichever socket the recorder uses, whatever its conversation. */
export function isMeetingType(type: string): boolean {
  return MEETING_TYPES.has(type);
}

export function foldMeetingFrame(type: 'meeting_transcript' | 'meeting_error' | 'meeting_credit_exhausted', message: Incoming): void {
  const store = useChatStore.getState();
  switch (type) {
    case 'meeting_transcript':
      if (typeof message.text === 'string') store.setMeetingTranscript(message.text);
      return;
    case 'meeting_error':
      store.setMeetingResult(null, textOrEmpty(message.error) || ASR_FAILED);
      return;
    case 'meeting_credit_exhausted': {
      const text = textOrEmpty(message.message) || CREDITS_OUT;
      store.setMeetingResult(null, text);
      useUIStore.getState().pushBroadcast(452, text);
      return;
    }
  }
}

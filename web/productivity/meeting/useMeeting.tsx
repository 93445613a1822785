// The chat page's side of meetings: who may record, which agent socket the recorder uses, the
// buttons beside the input, the header pill, the side panel, and how a result reaches the chat
// store. The page places the three pieces; all the state is here.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { agentSocket, useChatStore } from '../../conversation';
import { toast } from '../../core/notices/toast';
import { useAuthStore } from '../../core/session/authStore';
import { saveBlob } from '../../desktop/save/save';
import { MeetingPanel } from './MeetingPanel';
import type { MeetingRecorder, MeetingResult, RecorderDeps } from './recorder';
import { CREDIT_STOP } from './text';
import { useMeetingRecorder } from './useMeetingRecorder';
import { MeetingButtons, MeetingPill } from './MeetingButtons';
import '../../core/frame/frame.css';
import './meeting.css';

/** The page's wait for the conversation's socket before a start: 50 looks, 100 ms apart. */
export const SOCKET_LOOKS = 50;
export const SOCKET_LOOK_MS = 100;

export interface MeetingOptions {
  currentConversationId: string | null;
  /** Opens the knowledge panel in the archived meeting's folder (the root when none). */
  onNavigateToFolder(folderId: string | null): void;
  /** Tests replace the browser's audio, timers and fetch. */
  deps?: () => RecorderDeps;
}

export interface Meeting {
  /** Beside the input, for `ChatInput`'s `trailing`. */
  buttons: ReactNode;
  /** In the header's right, after the connection status. */
  pill: ReactNode;
  /** The side column right of the chat. */
  panel: ReactNode;
  /** Whether the side column is on screen; a narrow window makes room for it. */
  panelShown: boolean;
  recorder: MeetingRecorder;
}

function mayRecordLevel(level: string | undefined): boolean {
  return level === 'plus' || level === 'pro';
}

export function useMeeting({ currentConversationId, onNavigateToFolder, deps }: MeetingOptions): Meeting {
  const mayRecord = useAuthStore((s) => mayRecordLevel(s.user?.level));
  const transcript = useChatStore((s) => s.meetingTranscript);
  const minutes = useChatStore((s) => s.meetingMinutes);
  const error = useChatStore((s) => s.meetingError);
  const [panelOpen, setPanelOpen] = useState(false);
  const meetingConv = useRef<string | null>(null);
  const mounted = useRef(true);
  const waiting = useRef(false);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const { phase, elapsedSec, kept, recorder } = useMeetingRecorder(
    {
      getSocket: () => agentSocket.getRawSocket(meetingConv.current ?? undefined),
      reconnect: () => agentSocket.forceReconnect(meetingConv.current ?? undefined),
      onFinalized: (result: MeetingResult | null, failure?: string) => {
        const store = useChatStore.getState();
        if (result) {
          store.setMeetingTranscript('');
          store.setMeetingResult(result.minutes, null, result.folderId ?? null);
        } else {
          store.setMeetingResult(null, failure || '归档失败');
        }
      },
    },
    deps,
  );

  const toggleMeeting = useCallback(async () => {
    switch (recorder.phase) {
      case 'recording':
        recorder.pause();
        return;
      case 'paused':
        recorder.resume();
        return;
      case 'finishing':
        return;
    }
    const workspaceId = useAuthStore.getState().currentWorkspaceId;
    if (!workspaceId) {
      toast.error('无可用工作区');
      return;
    }
    // A second click while the socket is awaited starts nothing more.
    if (waiting.current) return;
    const conversationId = currentConversationId;
    if (conversationId) {
      waiting.current = true;
      try {
        agentSocket.ensureSession(conversationId);
        let socket = agentSocket.getRawSocket(conversationId);
        for (let look = 1; !socket && look < SOCKET_LOOKS; look++) {
          await new Promise((resolve) => setTimeout(resolve, SOCKET_LOOK_MS));
          if (!mounted.current) return;
          socket = agentSocket.getRawSocket(conversationId);
        }
        if (!socket) {
          toast.error('连接未就绪，请稍后再试');
          return;
        }
      } finally {
        waiting.current = false;
      }
    }
    meetingConv.current = conversationId;
    const store = useChatStore.getState();
    store.setMeetingResult(null, null);
    store.setMeetingTranscript('');
    setPanelOpen(true);
    await recorder.start(workspaceId);
  }, [recorder, currentConversationId]);

  useEffect(() => {
    recorder.noteTranscript(transcript);
  }, [recorder, transcript]);

  // Credits ran out: the meeting is dropped at once and the panel shows why.
  useEffect(() => {
    if (phase !== 'idle' && error !== null && CREDIT_STOP.test(error)) {
      recorder.abort();
      setPanelOpen(true);
    }
  }, [recorder, phase, error]);

  const folderId = useChatStore((s) => s.meetingFolderId);
  const showPanel = mayRecord && panelOpen;
  const idleKept = phase === 'idle' ? kept : null;

  return {
    recorder,
    panelShown: showPanel,
    buttons: mayRecord ? (
      <MeetingButtons phase={phase} onToggle={() => void toggleMeeting()} onStop={() => void recorder.stop()} />
    ) : null,
    // Also while a meeting that failed to archive is held, so its retry stays within reach.
    pill:
      mayRecord && (phase !== 'idle' || kept !== null) ? (
        <MeetingPill phase={phase} panelOpen={panelOpen} onClick={() => setPanelOpen((open) => !open)} />
      ) : null,
    panel: (
      <MeetingPanel
        open={showPanel}
        phase={phase}
        elapsedSec={elapsedSec}
        transcript={transcript}
        minutes={minutes}
        error={error}
        onClose={() => setPanelOpen(false)}
        onNavigateToFolder={() => onNavigateToFolder(folderId)}
        {...(idleKept
          ? {
              onRetry: () => void recorder.retry(),
              ...(idleKept.wav ? { onSaveAudio: () => void saveBlob(idleKept.wav!, '会议录音.wav', 'audio/wav') } : {}),
            }
          : {})}
      />
    ),
  };
}

// The side panel that follows a meeting: state and time, the live transcript in sentences, the
// last error and, once archived, the minutes. It only shows what it is given.
import { useEffect, useRef } from 'react';
import { MarkdownContent } from '../../markdown';
import type { MeetingPhase } from './recorder';
import { breakSentences, statusText } from './text';

export interface MeetingPanelProps {
  open: boolean;
  phase: MeetingPhase;
  elapsedSec: number;
  transcript: string;
  minutes: string | null;
  error: string | null;
  onClose(): void;
  onNavigateToFolder?: () => void;
  /** A meeting whose archiving failed is still held: offer to send it again or save its sound. */
  onRetry?: () => void;
  onSaveAudio?: () => void;
}

export function MeetingPanel(props: MeetingPanelProps) {
  const { open, phase, elapsedSec, transcript, minutes, error } = props;
  const bodyRef = useRef<HTMLDivElement>(null);
  const live = phase === 'recording' || phase === 'paused';

  useEffect(() => {
    const body = bodyRef.current;
    if (body && live) body.scrollTop = body.scrollHeight;
  }, [transcript, phase, live]);

  if (!open) return null;
  const finishing = phase === 'finishing';

  let content;
  if (minutes !== null) {
    content = (
      <>
        <div className="meeting-archived">
          会议纪要已生成，已存入知识库「会议」文件夹
          {props.onNavigateToFolder && (
            <button type="button" className="meeting-folder-link" onClick={props.onNavigateToFolder}>
              点击前往
            </button>
          )}
        </div>
        <div className="markdown-body meeting-minutes">
          <MarkdownContent content={minutes} />
        </div>
      </>
    );
  } else if (!finishing) {
    content = transcript ? (
      <div className="meeting-transcript">{breakSentences(transcript)}</div>
    ) : (
      <div className="meeting-placeholder">开始说话后，转录文字将实时显示在这里…</div>
    );
  } else {
    content = transcript ? <div className="meeting-transcript finishing">{breakSentences(transcript)}</div> : null;
  }

  return (
    <aside className="meeting-panel" aria-label="会议记录">
      <div className="meeting-panel-header">
        {(phase === 'recording' || finishing) && <span className="spinner meeting-header-spinner" />}
        {phase === 'recording' && <span className="meeting-live-dot" />}
        <span className="meeting-panel-title">会议记录</span>
        <span className={phase === 'recording' ? 'meeting-status recording' : 'meeting-status'}>{statusText(phase, elapsedSec)}</span>
        <button type="button" className="meeting-panel-close" title="收起面板" aria-label="收起面板" onClick={props.onClose}>
          ×
        </button>
      </div>
      <div className="meeting-panel-body" ref={bodyRef}>
        {error !== null && <div className="meeting-error">{error}</div>}
        {(props.onRetry || props.onSaveAudio) && (
          <div className="meeting-kept">
            {props.onRetry && (
              <button type="button" className="frame-btn primary" onClick={props.onRetry}>
                重新归档
              </button>
            )}
            {props.onSaveAudio && (
              <button type="button" className="frame-btn" onClick={props.onSaveAudio}>
                保存录音
              </button>
            )}
          </div>
        )}
        {finishing && (
          <div className="meeting-finishing">
            <span className="spinner meeting-finishing-spinner" />
            文字转换完成，会议纪要生成中…
          </div>
        )}
        {content}
      </div>
    </aside>
  );
}

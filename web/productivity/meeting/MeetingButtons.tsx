// The meeting buttons beside the input and the header pill that opens the meeting panel.
import type { MeetingPhase } from './recorder';

function MicIcon() {
  return (
    <svg width="18" height="18" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" aria-hidden="true">
      <rect x="9" y="3" width="6" height="11" rx="3" />
      <path d="M5 11a7 7 0 0 0 14 0M12 18v3" />
    </svg>
  );
}

function PauseIcon() {
  return (
    <svg width="16" height="16" viewBox="0 0 24 24" fill="currentColor" aria-hidden="true">
      <rect x="6" y="5" width="4" height="14" rx="1" />
      <rect x="14" y="5" width="4" height="14" rx="1" />
    </svg>
  );
}

function PlayIcon() {
  return (
    <svg width="16" height="16" viewBox="0 0 24 24" fill="currentColor" aria-hidden="true">
      <path d="M8 5.5v13a1 1 0 0 0 1.5.86l10.5-6.5a1 1 0 0 0 0-1.72L9.5 4.64A1 1 0 0 0 8 5.5z" />
    </svg>
  );
}

function StopIcon() {
  return (
    <svg width="14" height="14" viewBox="0 0 24 24" fill="currentColor" aria-hidden="true">
      <rect x="4" y="4" width="16" height="16" rx="3" />
    </svg>
  );
}

function RoundButton(props: { title: string; className?: string; disabled?: boolean; onClick?: () => void; children: React.ReactNode }) {
  return (
    <button
      type="button"
      className={`meeting-btn ${props.className ?? ''}`.trim()}
      title={props.title}
      aria-label={props.title}
      data-tip={props.title}
      disabled={props.disabled}
      onClick={props.onClick}
    >
      {props.children}
    </button>
  );
}

export function MeetingButtons({ phase, onToggle, onStop }: { phase: MeetingPhase; onToggle(): void; onStop(): void }) {
  if (phase === 'idle') {
    return (
      <div className="meeting-buttons">
        <RoundButton title="会议记录" onClick={onToggle}>
          <MicIcon />
        </RoundButton>
      </div>
    );
  }
  if (phase === 'finishing') {
    return (
      <div className="meeting-buttons">
        <RoundButton title="纪要生成中…" className="finishing" disabled>
          <span className="spinner meeting-btn-spinner" />
        </RoundButton>
      </div>
    );
  }
  const recording = phase === 'recording';
  return (
    <div className="meeting-buttons">
      <RoundButton title={recording ? '暂停录音' : '继续录音'} className={recording ? 'pause' : 'resume'} onClick={onToggle}>
        {recording ? <PauseIcon /> : <PlayIcon />}
      </RoundButton>
      <RoundButton title="结束录音" className="stop" onClick={onStop}>
        <StopIcon />
      </RoundButton>
    </div>
  );
}

export function MeetingPill({ phase, panelOpen, onClick }: { phase: MeetingPhase; panelOpen: boolean; onClick(): void }) {
  const title = panelOpen ? '收起会议面板' : '展开会议面板';
  return (
    <button type="button" className={`meeting-pill ${phase}`} title={title} aria-label={title} onClick={onClick}>
      <span className="meeting-pill-dot" />
      会议
    </button>
  );
}

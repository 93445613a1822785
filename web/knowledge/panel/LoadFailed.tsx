// A list that could not be read says so, with a way to ask again; what it showed before stays.
export function LoadFailed({ message, onRetry, inline = false }: { message: string; onRetry: () => void; inline?: boolean }) {
  return (
    <div className={inline ? 'kb-load-failed inline' : 'kb-load-failed'} role="alert">
      <span className="kb-load-failed-text">{message}</span>
      <button type="button" className="frame-btn" onClick={onRetry}>
        重试
      </button>
    </div>
  );
}

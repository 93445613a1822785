/** The full-width submit button; a spinner replaces its text while busy. */
export function SubmitButton({ busy, children }: { busy: boolean; children: string }) {
  return (
    <button type="submit" className="auth-submit" disabled={busy} aria-busy={busy} aria-label={busy ? children : undefined}>
      {busy ? <span className="spinner" aria-hidden="true" /> : children}
    </button>
  );
}

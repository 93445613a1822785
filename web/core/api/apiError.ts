/** The error every failed service call raises; `message` is shown to the user. */
export class ApiError extends Error {
  override name = 'ApiError';
  /** The HTTP status; 0 for a cancelled or broken upload. */
  status: number;

  constructor(status: number, message: string) {
    super(message);
    this.status = status;
  }
}

/** What a failure says to the user: its own message, else the caller's words for it. */
export function messageOf(err: unknown, fallback: string): string {
  return err instanceof Error && err.message ? err.message : fallback;
}

/** The error every failed service call raises; `message` is shown to the user. */
export class ApiError extends Error {
  override name = 'ApiError';
  /** The HTTP status; 0 for a cancelled or broken upload, or a request that got no answer. */
  status: number;

  constructor(status: number, message: string) {
    super(message);
    this.status = status;
  }
}

// Our own texts and the service's are Chinese; a message without one Han character is a browser's,
// a parser's or the system's, which users cannot read.
const HAN = /[\u3400-\u9fff]/;

/**
 * What a failure says to the user: the service's or our own message, else the caller's words for
 * it. A browser's or parser's text (`Failed to fetch`, `Unexpected token '<'`) never reaches a
 * screen: it goes to the console and the caller's words are shown.
 */
export function messageOf(err: unknown, fallback: string): string {
  const text = err instanceof Error ? err.message : typeof err === 'string' ? err : '';
  if (text !== '' && (err instanceof ApiError || HAN.test(text))) return text;
  if (text !== '') console.warn('[error]', err);
  return fallback;
}

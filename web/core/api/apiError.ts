import { errorText } from '../../desktop/errorText';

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

/**
 * What a failure says to the user: the service's or our own message, else the caller's words for
 * it. A browser's or parser's text (`Failed to fetch`, `Unexpected token '<'`) never reaches a
 * screen: it goes to the console and the network's text or the caller's words are shown
 * (desktop/errorText holds the rule, for the page's bridge failures too).
 */
export function messageOf(err: unknown, fallback: string): string {
  if (err instanceof ApiError && err.message !== '') return err.message;
  if (err === undefined || err === null || err === '') return fallback;
  return errorText(err, fallback);
}

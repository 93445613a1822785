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

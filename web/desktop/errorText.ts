/** The text a notice shows for a failure: an error's message, or a rejection's own text. */
export function errorText(err: unknown): string {
  if (err instanceof Error) return err.message;
  return String(err);
}

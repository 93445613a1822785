// The program's web view has ReadableStream without async iteration, and pdf.js iterates streams
// with `for await`. This adds iteration over `getReader()` where the browser lacks it.

interface ReaderLike {
  read(): Promise<{ done: boolean; value?: unknown }>;
  cancel(reason?: unknown): Promise<void>;
  releaseLock(): void;
}

interface StreamLike {
  getReader(): ReaderLike;
}

interface IteratorOptions {
  preventCancel?: boolean;
}

function streamIterator(this: StreamLike, options?: IteratorOptions): AsyncIterableIterator<unknown> {
  const reader = this.getReader();
  const preventCancel = options?.preventCancel === true;
  let finished = false;
  const finish = () => {
    if (finished) return;
    finished = true;
    reader.releaseLock();
  };
  return {
    async next() {
      if (finished) return { done: true, value: undefined };
      try {
        const result = await reader.read();
        if (result.done) finish();
        return result.done ? { done: true, value: undefined } : { done: false, value: result.value };
      } catch (error) {
        finish();
        throw error;
      }
    },
    // Leaving a `for await` early cancels the stream, as the native iterator does.
    async return(value?: unknown) {
      if (!finished) {
        const cancelled = preventCancel ? undefined : reader.cancel(value);
        finish();
        await cancelled;
      }
      return { done: true, value };
    },
    [Symbol.asyncIterator]() {
      return this;
    },
  };
}

/** Adds `values()` and `[Symbol.asyncIterator]` to the stream class when it lacks them; true when it did. */
export function installStreamIterator(
  stream: { prototype: object } | undefined = globalThis.ReadableStream,
): boolean {
  const proto = stream?.prototype as Record<PropertyKey, unknown> | undefined;
  if (!proto || typeof proto[Symbol.asyncIterator] === 'function') return false;
  const method = { value: streamIterator, writable: true, configurable: true };
  if (typeof proto.values !== 'function') Object.defineProperty(proto, 'values', method);
  Object.defineProperty(proto, Symbol.asyncIterator, method);
  return true;
}

import { installStreamIterator } from './streamIterator';

/** A stream class as the program's web view has it: readers, but no async iteration. */
function bareStreamClass() {
  return class BareStream {
    constructor(readonly inner: ReadableStream<string>) {}
    getReader() {
      return this.inner.getReader();
    }
  };
}

function source(chunks: string[], cancelled: unknown[] = []) {
  return new ReadableStream<string>({
    start(controller) {
      for (const chunk of chunks) controller.enqueue(chunk);
      controller.close();
    },
    cancel(reason) {
      cancelled.push(reason ?? 'cancelled');
    },
  });
}

type Iterable = AsyncIterable<string> & { values(options?: { preventCancel?: boolean }): AsyncIterableIterator<string> };

describe('installStreamIterator', () => {
  it('lets `for await` read every chunk and frees the stream afterwards', async () => {
    const Bare = bareStreamClass();
    expect(installStreamIterator(Bare)).toBe(true);
    const inner = source(['甲', '乙', '丙']);
    const read: string[] = [];
    for await (const chunk of new Bare(inner) as unknown as Iterable) read.push(chunk);
    expect(read).toEqual(['甲', '乙', '丙']);
    expect(inner.locked).toBe(false);
  });

  it('cancels the stream when the loop is left early, unless told not to', async () => {
    const Bare = bareStreamClass();
    installStreamIterator(Bare);
    const cancelled: unknown[] = [];
    const inner = new ReadableStream<string>({
      pull(controller) {
        controller.enqueue('x');
      },
      cancel(reason) {
        cancelled.push(reason ?? 'cancelled');
      },
    });
    for await (const chunk of new Bare(inner) as unknown as Iterable) {
      expect(chunk).toBe('x');
      break;
    }
    expect(cancelled).toHaveLength(1);
    expect(inner.locked).toBe(false);

    const keptCancels: unknown[] = [];
    const kept = source(['a', 'b'], keptCancels);
    for await (const chunk of (new Bare(kept) as unknown as Iterable).values({ preventCancel: true })) {
      expect(chunk).toBe('a');
      break;
    }
    expect(keptCancels).toEqual([]);
    expect(kept.locked).toBe(false);
    // Not cancelled: the rest can still be read.
    expect((await kept.getReader().read()).value).toBe('b');
  });

  it('passes a read failure on and frees the stream', async () => {
    const Bare = bareStreamClass();
    installStreamIterator(Bare);
    const inner = new ReadableStream<string>({
      pull(controller) {
        controller.error(new Error('broken'));
      },
    });
    const loop = async () => {
      for await (const chunk of new Bare(inner) as unknown as Iterable) void chunk;
    };
    await expect(loop()).rejects.toThrow('broken');
    expect(inner.locked).toBe(false);
  });

  it('leaves a stream class that iterates already alone', () => {
    class Native {
      async *[Symbol.asyncIterator]() {}
    }
    const own = Native.prototype[Symbol.asyncIterator];
    expect(installStreamIterator(Native)).toBe(false);
    expect(Native.prototype[Symbol.asyncIterator]).toBe(own);
    expect(Object.hasOwn(Native.prototype, 'values')).toBe(false);
  });

  it('does nothing where there is no stream class', () => {
    expect(installStreamIterator(undefined)).toBe(false);
  });
});

import { afterEach, describe, expect, it } from 'vitest';
import { installFakeShell, shellText, type FakeShell } from '../test/fakeShell';
import { withReadableFileObjects } from '../test/fileObjects';
import { exists, openForWrite, POST_PIECE_BYTES, READ_PIECE_BYTES, readFile, readFileHead, writeFile } from './fs';

withReadableFileObjects();

const DL = '/home/u/Downloads';
let shell: FakeShell | null = null;

afterEach(() => {
  shell?.uninstall();
  shell = null;
});

const text = (bytes: Uint8Array | undefined) => (bytes === undefined ? undefined : new TextDecoder().decode(bytes));

describe('exists', () => {
  it('asks the shell about the path', async () => {
    shell = installFakeShell({ folders: { Download: DL }, files: { [`${DL}/a.txt`]: 'a' } });
    await expect(exists(`${DL}/a.txt`)).resolves.toBe(true);
    await expect(exists(DL)).resolves.toBe(true);
    await expect(exists(`${DL}/b.txt`)).resolves.toBe(false);
    await expect(exists('relative')).rejects.toBe('path must be absolute: relative');
  });
});

describe('readFile', () => {
  it('gets the bytes through the one-time address', async () => {
    const bytes = Uint8Array.from({ length: 70_000 }, (_, i) => (i * 13) % 256);
    shell = installFakeShell({ folders: { Download: DL } });
    shell.bytes.set(`${DL}/a.bin`, bytes);
    await expect(readFile(`${DL}/a.bin`)).resolves.toEqual(bytes);
    expect(shell.calls).toEqual([{ cmd: 'plugin:fs|read_file', args: { path: `${DL}/a.bin` } }]);
  });

  it('reads piece by piece up to the first short piece, also when the file changed size after it was opened', async () => {
    const P = READ_PIECE_BYTES;
    const pattern = (length: number) => {
      const bytes = new Uint8Array(length);
      for (let i = 0; i < length; i++) bytes[i] = (i * 7) % 251;
      return bytes;
    };
    const sameBytes = (a: Uint8Array, b: Uint8Array) => {
      for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
      return a.length === b.length;
    };
    const cases: { name: string; size: number; after?: { piece: number; size: number }; offsets: number[]; read?: number }[] = [
      { name: 'empty', size: 0, offsets: [0] },
      { name: 'within one piece', size: 1000, offsets: [0] },
      { name: 'ends on a piece', size: P, offsets: [0, P] },
      { name: 'a byte into the next', size: P + 1, offsets: [0, P] },
      { name: 'grown after the first piece', size: P, after: { piece: 1, size: 2 * P + 5 }, offsets: [0, P, 2 * P] },
      { name: 'shrunk after the first piece', size: 2 * P + 5, after: { piece: 1, size: P + 3 }, offsets: [0, P] },
      { name: 'emptied after the first piece', size: 2 * P, after: { piece: 1, size: 0 }, offsets: [0, P], read: P },
    ];
    shell = installFakeShell({ folders: { Download: DL } });
    const fakeFetch = globalThis.fetch;
    const path = `${DL}/a.bin`;
    try {
      for (const c of cases) {
        shell.bytes.set(path, pattern(c.size));
        const offsets: number[] = [];
        globalThis.fetch = (async (input: RequestInfo | URL, init?: RequestInit) => {
          const asked = new URL(String(input)).searchParams;
          offsets.push(Number(asked.get('offset')));
          expect(Number(asked.get('length'))).toBe(P);
          if (c.after && offsets.length === c.after.piece + 1) shell!.bytes.set(path, pattern(c.after.size));
          return fakeFetch(input, init);
        }) as typeof fetch;
        const read = await readFile(path);
        const expected = pattern(c.read ?? c.after?.size ?? c.size);
        expect([c.name, read.byteLength, read.buffer.byteLength, offsets]).toEqual([c.name, expected.length, expected.length, c.offsets]);
        expect(sameBytes(read, expected), c.name).toBe(true);
      }
    } finally {
      globalThis.fetch = fakeFetch;
    }
  });

  it('passes on the shell\'s refusal, and a failed fetch', async () => {
    shell = installFakeShell({ folders: { Download: DL }, files: { [`${DL}/a.txt`]: 'a' } });
    await expect(readFile(`${DL}/none`)).rejects.toBe(shellText.osError(`${DL}/none`, 'ENOENT'));
    // Something else uses the one-time address first, so the page's own fetch gets 404.
    const pageFetch = globalThis.fetch;
    globalThis.fetch = (async (input: RequestInfo | URL, init?: RequestInit) => {
      await pageFetch(input, init);
      return pageFetch(input, init);
    }) as typeof fetch;
    try {
      await expect(readFile(`${DL}/a.txt`)).rejects.toThrow('HTTP 404');
    } finally {
      globalThis.fetch = pageFetch;
    }
  });
});

describe('readFileHead', () => {
  it('asks for pieces up to the head only, and ends the read when the file goes on', async () => {
    const P = READ_PIECE_BYTES;
    const pattern = (length: number) => {
      const bytes = new Uint8Array(length);
      for (let i = 0; i < length; i++) bytes[i] = (i * 11) % 253;
      return bytes;
    };
    const cases: { name: string; size: number; max: number; asked: [number, number][]; read: number }[] = [
      { name: 'smaller than the head', size: 1000, max: 3 * P, asked: [[0, P]], read: 1000 },
      { name: 'empty', size: 0, max: P, asked: [[0, P]], read: 0 },
      { name: 'head within a piece', size: 3 * P, max: 1000, asked: [[0, 1000], [999_999_999_999_999, 1]], read: 1000 },
      { name: 'head over pieces', size: 3 * P, max: 2 * P + 7, asked: [[0, P], [P, P], [2 * P, 7], [999_999_999_999_999, 1]], read: 2 * P + 7 },
      { name: 'file as long as the head', size: P + 3, max: P + 3, asked: [[0, P], [P, 3], [999_999_999_999_999, 1]], read: P + 3 },
    ];
    shell = installFakeShell({ folders: { Download: DL } });
    const fakeFetch = globalThis.fetch;
    const path = `${DL}/big.log`;
    try {
      for (const c of cases) {
        shell.bytes.set(path, pattern(c.size));
        const asked: [number, number][] = [];
        let address = '';
        globalThis.fetch = (async (input: RequestInfo | URL, init?: RequestInit) => {
          const url = new URL(String(input));
          address = String(input).split('?')[0];
          asked.push([Number(url.searchParams.get('offset')), Number(url.searchParams.get('length'))]);
          return fakeFetch(input, init);
        }) as typeof fetch;
        const head = await readFileHead(path, c.max);
        expect([c.name, asked]).toEqual([c.name, c.asked]);
        const expected = pattern(c.size).slice(0, c.read);
        expect([c.name, head.byteLength, Buffer.compare(head, expected)]).toEqual([c.name, c.read, 0]);
        // The read is over: its address answers nothing more.
        expect([c.name, (await fakeFetch(`${address}?offset=0&length=1`)).status]).toEqual([c.name, 404]);
      }
    } finally {
      globalThis.fetch = fakeFetch;
    }
  });
});

describe('writing', () => {
  it('a handle posts each chunk in order and puts the file in place on close', async () => {
    shell = installFakeShell({ folders: { Download: DL } });
    const handle = await openForWrite(`${DL}/a.txt`, { create: true, truncate: true });
    await handle.write(new TextEncoder().encode('一'));
    await handle.write(new Blob(['二']));
    expect(shell.contentOf(`${DL}/a.txt`)).toBeUndefined();
    await handle.close();
    expect(text(shell.contentOf(`${DL}/a.txt`))).toBe('一二');
    expect(shell.calls[0]).toEqual({
      cmd: 'plugin:fs|open',
      args: { path: `${DL}/a.txt`, options: { create: true, truncate: true, write: true } },
    });
  });

  it('a failed chunk rejects with the shell\'s text', async () => {
    shell = installFakeShell({ folders: { Download: DL } });
    const handle = await openForWrite(`${DL}/a.txt`, { create: true, truncate: true });
    shell.failNextPost(shellText.osError(`${DL}/a.txt`, 'ENOSPC'));
    await expect(handle.write(new Blob(['x']))).rejects.toThrow(`${DL}/a.txt: No space left on device (os error 28)`);
    await handle.discard();
    expect(shell.openHandles()).toBe(0);
    expect(shell.contentOf(`${DL}/a.txt`)).toBeUndefined();
  });

  it.each<[string, Uint8Array | Blob, string]>([
    ['bytes', new TextEncoder().encode('字节'), '字节'],
    ['a file object', new Blob(['文件']), '文件'],
    ['nothing', new Uint8Array(), ''],
  ])('writeFile of %s replaces the file in one post at most', async (_what, data, expected) => {
    shell = installFakeShell({ folders: { Download: DL }, files: { [`${DL}/a.txt`]: 'old content' } });
    await expect(writeFile(`${DL}/a.txt`, data)).resolves.toBe(`${DL}/a.txt`);
    expect(text(shell.contentOf(`${DL}/a.txt`))).toBe(expected);
    expect(shell.posts.length).toBe(expected === '' ? 0 : 1);
    expect(shell.openHandles()).toBe(0);
  });

  it('a file object larger than a piece is posted as bytes a piece at a time, in order', async () => {
    shell = installFakeShell({ folders: { Download: DL } });
    const bytes = new Uint8Array(POST_PIECE_BYTES + 3);
    for (let i = 0; i < bytes.length; i += 1) bytes[i] = (i * 31 + (i >> 20)) & 255;
    await expect(writeFile(`${DL}/a.bin`, new Blob([bytes]))).resolves.toBe(`${DL}/a.bin`);
    expect(shell.posts.map((p) => p.size)).toEqual([POST_PIECE_BYTES, 3]);
    // Compared whole in one step: a deep comparison of megabytes takes minutes.
    expect(Buffer.from(shell.contentOf(`${DL}/a.bin`)!).equals(Buffer.from(bytes))).toBe(true);
  });

  it('writeFile answers the name the shell took for an exclusive create', async () => {
    shell = installFakeShell({ folders: { Download: DL }, files: { [`${DL}/a.txt`]: 'old' } });
    await expect(writeFile(`${DL}/a.txt`, new Blob(['new']), { createNew: true, nextFreeName: true })).resolves.toBe(`${DL}/a(1).txt`);
    expect(shell.files.get(`${DL}/a.txt`)).toBe('old');
    expect(text(shell.contentOf(`${DL}/a(1).txt`))).toBe('new');
  });

  it('writeFile discards the handle after a failed post, leaving the previous file', async () => {
    shell = installFakeShell({ folders: { Download: DL }, files: { [`${DL}/a.txt`]: 'old' } });
    shell.failNextPost(shellText.osError(`${DL}/a.txt`, 'ENOSPC'));
    await expect(writeFile(`${DL}/a.txt`, new Blob(['new']))).rejects.toThrow(/No space left/);
    expect(shell.files.get(`${DL}/a.txt`)).toBe('old');
    expect(shell.openHandles()).toBe(0);
    expect(shell.calls.at(-1)).toMatchObject({ cmd: 'plugin:fs|close', args: { discard: true } });
  });

  it('writeFile outside the write scopes is refused before anything is posted', async () => {
    shell = installFakeShell();
    await expect(writeFile('/etc/passwd', new Blob(['x']))).rejects.toBe('forbidden path: /etc/passwd');
    expect(shell.posts).toEqual([]);
  });
});

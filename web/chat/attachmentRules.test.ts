import { describe, expect, it, vi } from 'vitest';
import { bytesToBase64 } from '../desktop/base64';
import { withReadableFileObjects } from '../test/fileObjects';
import {
  CHAT_UPLOAD_MAX_BYTES,
  INLINE_ATTACHMENT_MAX_BYTES,
  fileToBase64,
  formatFileSize,
  isImageFileName,
  mimeTypeForChatFile,
  FileTooLargeError,
  readLocalPathAsAttachment,
  type LocalFileReader,
} from './attachmentRules';

withReadableFileObjects();

// The real encoder, watched; one test swaps in a faster one of the same output.
vi.mock('../desktop/base64', async (importOriginal) => {
  const actual = await importOriginal<typeof import('../desktop/base64')>();
  return { ...actual, bytesToBase64: vi.fn(actual.bytesToBase64) };
});

describe('limits', () => {
  it('are 200 MiB and 16 MiB in bytes', () => {
    expect(CHAT_UPLOAD_MAX_BYTES).toBe(209_715_200);
    expect(INLINE_ATTACHMENT_MAX_BYTES).toBe(16_777_216);
  });
});

describe('formatFileSize', () => {
  it.each([
    [0, '0B'],
    [512, '512B'],
    [1023, '1023B'],
    [1024, '1KB'],
    [1536, '2KB'],
    [1535, '1KB'],
    [1_048_064, '1024KB'],
    [1_048_575, '1024KB'],
    [1_048_576, '1.0MB'],
    [1_572_864, '1.5MB'],
    [209_715_200, '200.0MB'],
    [262_144_000, '250.0MB'],
  ])('%i bytes read %s', (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text);
  });
});

describe('mimeTypeForChatFile and isImageFileName', () => {
  it.each([
    ['a.png', 'image/png', true],
    ['a.jpg', 'image/jpeg', true],
    ['a.JPEG', 'image/jpeg', true],
    ['a.gif', 'image/gif', true],
    ['a.webp', 'image/webp', true],
    ['a.bmp', 'image/bmp', true],
    ['logo.svg', 'image/svg+xml', true],
    ['r.pdf', 'application/pdf', false],
    ['r.doc', 'application/msword', false],
    ['r.docx', 'application/vnd.openxmlformats-officedocument.wordprocessingml.document', false],
    ['r.txt', 'text/plain', false],
    ['r.csv', 'text/csv', false],
    ['r.xlsx', 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet', false],
    ['r.ppt', 'application/vnd.ms-powerpoint', false],
    ['r.pptx', 'application/vnd.openxmlformats-officedocument.presentationml.presentation', false],
    ['r.pptm', 'application/vnd.ms-powerpoint.presentation.macroEnabled.12', false],
    ['r.ppsx', 'application/vnd.openxmlformats-officedocument.presentationml.slideshow', false],
    ['r.zip', 'application/zip', false],
    ['r.rar', 'application/vnd.rar', false],
    ['r.7z', 'application/x-7z-compressed', false],
    ['r.tar', 'application/x-tar', false],
    ['r.tar.gz', 'application/gzip', false],
    ['r.tgz', 'application/gzip', false],
    ['r.bz2', 'application/x-bzip2', false],
    ['r.xz', 'application/x-xz', false],
    ['r.jar', 'application/java-archive', false],
    // Not in the table.
    ['notes.md', 'application/octet-stream', false],
    ['old.xls', 'application/octet-stream', false],
    ['scan.tiff', 'application/octet-stream', false],
    ['Makefile', 'application/octet-stream', false],
    ['trailing.', 'application/octet-stream', false],
    // A name without "." is looked up whole.
    ['png', 'image/png', true],
    // Inherited object keys are no extensions.
    ['a.constructor', 'application/octet-stream', false],
    ['a.toString', 'application/octet-stream', false],
  ])('%s is %s', (name, mime, image) => {
    expect(mimeTypeForChatFile(name)).toBe(mime);
    expect(isImageFileName(name)).toBe(image);
  });
});

describe('fileToBase64', () => {
  it('gives standard Base64 with padding and no prefix, also across the 32 KiB conversion steps', async () => {
    const bytes = new Uint8Array(70_001).map((_, i) => (i * 31) % 256);
    const text = await fileToBase64(new File([bytes], 'x.bin'));
    expect(text).toBe(Buffer.from(bytes).toString('base64'));
    expect(text.endsWith('=')).toBe(true);
    expect(text.startsWith('data:')).toBe(false);
  });

  it('gives the empty text for an empty file', async () => {
    expect(await fileToBase64(new File([], 'empty.txt'))).toBe('');
  });
});

/** A local file system with files of given sizes: content bytes are made only when read. */
function reader(files: Record<string, number | Error>) {
  const reads: string[] = [];
  const fs: LocalFileReader = {
    stat: async (path) => {
      const entry = files[path];
      if (entry === undefined) throw `${path}: No such file or directory (os error 2)`;
      if (entry instanceof Error) throw entry;
      return { size: entry };
    },
    readFile: async (path) => {
      reads.push(path);
      return new Uint8Array(files[path] as number).fill(65);
    },
  };
  return { fs, reads };
}

describe('readLocalPathAsAttachment', () => {
  it('names, types and classifies by the last path part', async () => {
    const { fs } = reader({
      'C:\\Users\\me\\Desktop\\report.PDF': 3,
      '/home/me/photo.JPG': 3,
      '/home/me/notes.md': 3,
      '/home/me/book.xls': 3,
      '/home/me/scan.tiff': 3,
      'C:\\mixed/dir\\last.txt': 3,
      'bare.png': 3,
    });
    const cases: [string, string, string, 'image' | 'file'][] = [
      ['C:\\Users\\me\\Desktop\\report.PDF', 'report.PDF', 'application/pdf', 'file'],
      ['/home/me/photo.JPG', 'photo.JPG', 'image/jpeg', 'image'],
      ['/home/me/notes.md', 'notes.md', 'application/octet-stream', 'file'],
      ['/home/me/book.xls', 'book.xls', 'application/octet-stream', 'file'],
      ['/home/me/scan.tiff', 'scan.tiff', 'application/octet-stream', 'file'],
      ['C:\\mixed/dir\\last.txt', 'last.txt', 'text/plain', 'file'],
      ['bare.png', 'bare.png', 'image/png', 'image'],
    ];
    for (const [path, name, mimeType, type] of cases) {
      expect(await readLocalPathAsAttachment(path, fs), path).toEqual({ type, name, mimeType, data: 'QUFB', size: 3 });
    }
  });

  it('keeps a file of exactly 16 MiB inline and holds one byte more as a file object', async () => {
    // The shared encoder takes seconds for 16 MiB on a busy machine (its own tests cover it);
    // Node's buffer gives the same standard Base64 at once.
    const encode = vi.mocked(bytesToBase64).mockImplementationOnce((bytes) => Buffer.from(bytes).toString('base64'));
    const { fs } = reader({ '/d/at.bin': INLINE_ATTACHMENT_MAX_BYTES, '/d/over.pdf': INLINE_ATTACHMENT_MAX_BYTES + 1 });

    const at = await readLocalPathAsAttachment('/d/at.bin', fs);
    expect(at.file).toBeUndefined();
    expect(at.size).toBe(INLINE_ATTACHMENT_MAX_BYTES);
    expect(at.data).toBe(Buffer.alloc(INLINE_ATTACHMENT_MAX_BYTES, 65).toString('base64'));
    encode.mockClear();

    const over = await readLocalPathAsAttachment('/d/over.pdf', fs);
    expect(over.data).toBe('');
    expect(over.size).toBe(INLINE_ATTACHMENT_MAX_BYTES + 1);
    expect(over.file).toBeInstanceOf(File);
    expect(over.file!.name).toBe('over.pdf');
    expect(over.file!.type).toBe('application/pdf');
    expect(over.file!.size).toBe(INLINE_ATTACHMENT_MAX_BYTES + 1);
    // Wrapped, never encoded.
    expect(encode).not.toHaveBeenCalled();
  });

  it('refuses a file over 200 MiB before reading it, and accepts one of exactly 200 MiB', async () => {
    const { fs, reads } = reader({ '/d/huge.zip': CHAT_UPLOAD_MAX_BYTES + 1 });
    const refusal = await readLocalPathAsAttachment('/d/huge.zip', fs).catch((err: unknown) => err);
    expect(refusal).toBeInstanceOf(FileTooLargeError);
    expect(refusal).toMatchObject({
      message: '文件「huge.zip」过大（200.0MB），聊天上传最大支持 200.0MB',
      notice: '「huge.zip」过大（200.0MB），聊天上传最大支持 200.0MB',
    });
    expect(reads).toEqual([]);

    // Exactly at the limit: accepted, without reading 200 MiB in a unit test.
    const limit: LocalFileReader = { stat: async () => ({ size: CHAT_UPLOAD_MAX_BYTES }), readFile: async () => new Uint8Array(1) };
    const at = await readLocalPathAsAttachment('/d/limit.zip', limit);
    expect(at.size).toBe(CHAT_UPLOAD_MAX_BYTES);
    expect(at.data).toBe('');
  });

  it("passes the shell's refusal on unchanged", async () => {
    const { fs, reads } = reader({ '/etc/forbidden': new Error('forbidden path: /etc/forbidden') });
    await expect(readLocalPathAsAttachment('/etc/forbidden', fs)).rejects.toThrow('forbidden path: /etc/forbidden');
    await expect(readLocalPathAsAttachment('/gone.txt', fs)).rejects.toBe('/gone.txt: No such file or directory (os error 2)');
    expect(reads).toEqual([]);
  });
});

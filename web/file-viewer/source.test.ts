import {
  decodeText,
  detectBomlessUtf16,
  getExtension,
  isTextFile,
  nameFromUrl,
  resolveFileSource,
} from './source';
import type { ViewerFile } from './types';
import { withReadableFileObjects } from '../test/fileObjects';

withReadableFileObjects();

function fileOf(name: string, mimeType = '', extension = getExtension(name)): ViewerFile {
  return { source: 'x', name, extension, mimeType };
}

function utf16(text: string, order: 'le' | 'be'): Uint8Array {
  const out = new Uint8Array(text.length * 2);
  for (let i = 0; i < text.length; i += 1) {
    const unit = text.charCodeAt(i);
    out[order === 'le' ? 2 * i : 2 * i + 1] = unit & 0xff;
    out[order === 'le' ? 2 * i + 1 : 2 * i] = unit >> 8;
  }
  return out;
}

describe('getExtension', () => {
  it.each([
    ['notes.TXT', 'txt'],
    ['a.tar.gz', 'gz'],
    ['.gitignore', 'gitignore'],
    ['Makefile', ''],
    ['', ''],
    ['trailing.', ''],
    ['https://h.example/a/report.PDF?v=1.2#page=3', 'pdf'],
    ['https://h.example/a/report#x.y', ''],
    ['https://h.example/readme', ''],
    ['C:\\docs\\plan.v2.docx', 'docx'],
  ])('%j gives %j', (input, extension) => {
    expect(getExtension(input)).toBe(extension);
  });
});

describe('nameFromUrl', () => {
  it.each([
    ['https://h.example/files/%E6%8A%A5%E5%91%8A.pdf?sig=a%2Fb', '报告.pdf'],
    ['https://h.example/files/folder/', 'folder'],
    ['https://h.example/files/bad%E0%A4%A.txt', 'bad%E0%A4%A.txt'],
    ['https://h.example', 'h.example'],
    ['https://h.example/#section/x', 'h.example'],
    ['', ''],
  ])('%j gives %j', (url, name) => {
    expect(nameFromUrl(url)).toBe(name);
  });
});

describe('resolveFileSource', () => {
  it('names a URL by its decoded last segment and types it from the table', async () => {
    const url = 'https://h.example/files/%E6%8A%A5%E5%91%8A.pdf?sig=1';
    const file = await resolveFileSource(url);
    expect(file).toEqual({ source: url, name: '报告.pdf', extension: 'pdf', mimeType: 'application/pdf', url });
    expect(file).not.toHaveProperty('blob');
    expect(file).not.toHaveProperty('size');
  });

  it.each([
    { source: 'https://h.example/', name: undefined, type: undefined, expected: ['h.example', 'example', ''] },
    { source: '', name: undefined, type: undefined, expected: ['remote-file', '', ''] },
    { source: 'https://h.example/x', name: '', type: '', expected: ['x', '', ''] },
    { source: 'https://h.example/x', name: 'plan.md', type: '', expected: ['plan.md', 'md', 'text/markdown'] },
    { source: 'https://h.example/a.png', name: undefined, type: 'image/webp', expected: ['a.png', 'png', 'image/webp'] },
  ])('URL $source with name $name and type $type', async ({ source, name, type, expected }) => {
    const file = await resolveFileSource(source, name, type);
    expect([file.name, file.extension, file.mimeType]).toEqual(expected);
    expect(file.url).toBe(source);
  });

  it('takes a File with its own name and type, the given ones first', async () => {
    const makefile = new File(['all:\n'], 'Makefile');
    const resolved = await resolveFileSource(makefile);
    expect(resolved).toMatchObject({ name: 'Makefile', extension: '', mimeType: '', size: 5 });
    expect(resolved.blob).toBe(makefile);
    expect(resolved.source).toBe(makefile);
    expect(isTextFile(resolved)).toBe(true);

    const typed = new File(['x'], 'a.bin', { type: 'application/x-custom' });
    expect((await resolveFileSource(typed)).mimeType).toBe('application/x-custom');
    expect((await resolveFileSource(typed, 'b.csv', 'text/plain')).mimeType).toBe('text/plain');
    expect((await resolveFileSource(new File(['x'], 'b.csv'))).mimeType).toBe('text/csv');
    expect((await resolveFileSource(new File(['x'], 'notes.TXT'))).extension).toBe('txt');
  });

  it('names a Blob "blob" unless a name is given', async () => {
    const blob = new Blob(['a,b\n1,2\n']);
    const bare = await resolveFileSource(blob);
    expect(bare).toMatchObject({ name: 'blob', extension: '', mimeType: '', size: 8 });
    expect(bare.blob).toBe(blob);
    expect(isTextFile(bare)).toBe(false);

    const named = await resolveFileSource(blob, 'data.csv');
    expect(named).toMatchObject({ name: 'data.csv', extension: 'csv', mimeType: 'text/csv' });
    expect(isTextFile(named)).toBe(true);

    const typed = new Blob(['{}'], { type: 'application/json' });
    expect((await resolveFileSource(typed, 'x.csv')).mimeType).toBe('application/json');
  });

  it('wraps bytes in a new Blob and keeps the bytes as the source', async () => {
    const bytes = new Uint8Array([0x41, 0x42, 0x43]);
    const bare = await resolveFileSource(bytes);
    expect(bare).toMatchObject({ name: 'buffer', extension: '', mimeType: '', size: 3 });
    expect(bare.source).toBe(bytes);
    expect(new Uint8Array(await bare.blob!.arrayBuffer())).toEqual(bytes);

    const named = await resolveFileSource(bytes.buffer, 'x.JSON');
    expect(named).toMatchObject({ name: 'x.JSON', extension: 'json', mimeType: 'application/json', size: 3 });

    // The Blob normalises the type as the environment does: lower case.
    expect((await resolveFileSource(bytes, 'x', 'Text/Plain')).mimeType).toBe('text/plain');
    // A view onto part of a buffer contributes only its own bytes.
    const view = new Uint8Array(new Uint8Array([1, 2, 3, 4, 5]).buffer, 1, 2);
    expect((await resolveFileSource(view)).size).toBe(2);
  });
});

describe('isTextFile', () => {
  it.each([
    // By MIME type
    ['x', 'text/anything', true],
    ['data.tsv', 'text/tab-separated-values', true],
    ['x', 'application/x-ndjson', true],
    ['x', 'TEXT/PLAIN', true],
    ['x', 'application/octet-stream', false],
    ['song.ogg', 'audio/ogg', false],
    // By extension alone
    ['main.rs', '', true],
    ['notes.txt', '', true],
    ['a.patch', '', true],
    ['photo.png', '', false],
    // By whole base name
    ['Makefile', '', true],
    ['src/Dockerfile', '', true],
    ['C:\\proj\\Jenkinsfile', '', true],
    ['go.mod', '', true],
    ['go.sum', '', true],
    ['Cargo.lock', '', true],
    ['.editorconfig', '', true],
    ['GNUmakefile', '', false],
    // By stem, only with no extension or a textual one
    ['README', '', true],
    ['LICENSE', '', true],
    ['CHANGELOG.txt', '', true],
    ['README.md', '', true],
    ['CODEOWNERS', '', true],
    ['History.tsv', '', true],
    ['README.pdf', 'application/pdf', false],
    ['LICENSE.docx', '', false],
    ['History.xlsx', 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet', false],
    ['README.zip', '', false],
    ['readme.unknownext', '', false],
    ['myreadme', '', false],
  ])('%s (%j) is text: %s', (name, mimeType, expected) => {
    expect(isTextFile(fileOf(name, mimeType))).toBe(expected);
  });
});

describe('decodeText', () => {
  it.each([
    ['UTF-8 with BOM', [0xef, 0xbb, 0xbf, 0x41], 'A'],
    ['UTF-16 LE with BOM', [0xff, 0xfe, 0x41, 0x00], 'A'],
    ['UTF-16 BE with BOM', [0xfe, 0xff, 0x00, 0x41], 'A'],
    ['UTF-16 LE with BOM, Chinese', [0xff, 0xfe, 0x2d, 0x4e, 0x87, 0x65], '中文'],
    ['plain UTF-8', [0xe4, 0xb8, 0xad, 0xe6, 0x96, 0x87], '中文'],
    ['GBK', [0xd6, 0xd0, 0xce, 0xc4], '中文'],
    // A four-byte GB18030 sequence (U+00A5 has no GBK code): GBK alone could not decode it.
    ['GB18030 four-byte', [0x81, 0x30, 0x84, 0x36], '¥'],
    ['GB18030 mixed', [0x41, 0xd6, 0xd0, 0x81, 0x30, 0x84, 0x36, 0x0a], 'A中¥\n'],
    ['lone FF', [0xff], '\ufffd'],
    ['empty', [], ''],
    ['only a UTF-8 mark', [0xef, 0xbb, 0xbf], ''],
  ])('%s', (_label, bytes, expected) => {
    expect(decodeText(new Uint8Array(bytes))).toBe(expected);
  });

  it('never lets a byte-order mark into the text, and keeps a second one', () => {
    const text = decodeText(new Uint8Array([0xef, 0xbb, 0xbf, 0xef, 0xbb, 0xbf, 0x42]));
    expect(text).toBe('\ufeffB');
  });

  it('accepts an ArrayBuffer and views onto part of a buffer', () => {
    expect(decodeText(new TextEncoder().encode('héllo').buffer)).toBe('héllo');
    const whole = new Uint8Array([0x58, 0xd6, 0xd0, 0xce, 0xc4, 0x58]);
    expect(decodeText(whole.subarray(1, 5))).toBe('中文');
    expect(decodeText(new DataView(whole.buffer, 0, 1))).toBe('X');
  });

  describe('UTF-16 without a byte-order mark', () => {
    const sample = 'name,值\r\nalpha,1\r\nbeta,2\r\n';

    it.each(['le', 'be'] as const)('decodes %s text instead of showing NUL bytes', (order) => {
      const text = decodeText(utf16(sample, order));
      expect(text).toBe(sample);
      expect(text).not.toContain('\0');
    });

    it.each([
      ['ASCII in LE', utf16('hello world', 'le'), 'utf-16le'],
      ['ASCII in BE', utf16('hello world', 'be'), 'utf-16be'],
      ['one LE unit', utf16('A', 'le'), 'utf-16le'],
      ['UTF-8 text', new TextEncoder().encode('hello world'), null],
      ['zeros on both sides', new Uint8Array([0, 0, 0x41, 0, 0, 0x42, 0, 0, 0x43, 0]), null],
      ['all zeros', new Uint8Array(64), null],
      ['one byte', new Uint8Array([0x41]), null],
      ['empty', new Uint8Array(0), null],
      // Mostly Chinese UTF-16 has no zero bytes to go by; it is left to the other steps.
      ['Chinese without ASCII', utf16('中文中文', 'le'), null],
    ])('%s', (_label, bytes, expected) => {
      expect(detectBomlessUtf16(bytes)).toBe(expected);
    });

    it('keeps a single stray NUL in UTF-8 text as UTF-8', () => {
      expect(decodeText(new TextEncoder().encode('a line of text\0 and more text here'))).toBe(
        'a line of text\0 and more text here',
      );
    });
  });
});

import { describe, expect, it } from 'vitest';
import { base64ToBlob, fileIconFor, formatPreviewSize, isLargeForPreview, sanitizeFileName } from './fileTypes';

const MIB = 1024 * 1024;

// jsdom's Blob has no text(); FileReader it has.
function readText(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsText(blob);
  });
}

describe('isLargeForPreview', () => {
  it.each([
    ['deck.PPTX', 20 * MIB, false],
    ['deck.PPTX', 20 * MIB + 1, true],
    ['report.docx', 50 * MIB, true],
    ['a.pdf', 40 * MIB, false],
    ['a.PDF', 40 * MIB + 1, true],
    ['a.png', 50 * MIB, false],
    ['a.png', 80 * MIB, false],
    ['a.png', 80 * MIB + 1, true],
    ['book.xlsm', 80 * MIB, false],
    ['book.xlsm', 80 * MIB + 1, true],
    ['a.docx', 0, false],
    ['a.docx', -5, false],
    ['a.docx', undefined, false],
    ['a.docx', Number.NaN, false],
  ])('%s at %s bytes → %s', (name, size, large) => {
    expect(isLargeForPreview(name, size)).toBe(large);
  });
});

describe('formatPreviewSize', () => {
  it.each([
    [1, '1 KB'],
    [1_048_575, '1024 KB'],
    [1_048_576, '1.0 MB'],
    [10_485_759, '10.0 MB'],
    [10_485_760, '10 MB'],
    [50 * MIB, '50 MB'],
    [0, ''],
    [-1, ''],
    [undefined, ''],
  ])('%s → %j', (bytes, text) => {
    expect(formatPreviewSize(bytes)).toBe(text);
  });
});

describe('sanitizeFileName', () => {
  it.each([
    ['报告 终稿/final..docx', '报告_终稿_final_docx'],
    ['a\\b', 'a_b'],
    ['...x', '_.x'],
    ['emoji😀.txt', 'emoji_.txt'],
    ['ok-name_1.PDF', 'ok-name_1.PDF'],
  ])('%s → %s', (name, safe) => {
    expect(sanitizeFileName(name)).toBe(safe);
  });
});

describe('fileIconFor', () => {
  it.each([
    ['REPORT.DOCX', 'vscode-icons:file-type-word'],
    ['README', 'vscode-icons:default-file'],
    ['backup.tar.gz', 'vscode-icons:file-type-zip'],
    ['data.csv', 'vscode-icons:file-type-csv'],
    ['photo.JPEG', 'vscode-icons:file-type-image'],
    ['x.bmp', 'vscode-icons:default-file'],
  ])('%s → %s', (name, icon) => {
    expect(fileIconFor(name)).toBe(icon);
  });
});

describe('base64ToBlob', () => {
  it('decodes into a blob of the given type', async () => {
    const blob = base64ToBlob('aGVsbG8=', 'text/plain');
    expect(blob.type).toBe('text/plain');
    expect(await readText(blob)).toBe('hello');
  });
  it('fails on text that is not Base64', () => {
    expect(() => base64ToBlob('not base64!', 'text/plain')).toThrow();
  });
});

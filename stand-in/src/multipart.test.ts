import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { boundaryOf, MultipartError, parseHeaderValue, parseMultipart } from './multipart.ts';

const body = (text: string) => Buffer.from(text, 'utf8');

describe('boundaryOf', () => {
  it('reads plain and quoted boundaries of multipart/form-data only', () => {
    assert.equal(boundaryOf('multipart/form-data; boundary=----WebKitFormBoundaryAbC'), '----WebKitFormBoundaryAbC');
    assert.equal(boundaryOf('Multipart/Form-Data; charset=utf-8; boundary="a b:c"'), 'a b:c');
    assert.equal(boundaryOf('multipart/mixed; boundary=x'), null);
    assert.equal(boundaryOf('application/json'), null);
    assert.equal(boundaryOf('multipart/form-data'), null);
    assert.equal(boundaryOf(`multipart/form-data; boundary=${'x'.repeat(71)}`), null);
    assert.equal(boundaryOf('multipart/form-data; boundary="unterminated'), null);
    assert.equal(boundaryOf(undefined), null);
  });
});

describe('parseHeaderValue', () => {
  it('unescapes quoted strings and keeps ";" inside them', () => {
    const parsed = parseHeaderValue('form-data; name="a;b"; filename="x\\"y.png"');
    assert.equal(parsed.value, 'form-data');
    assert.deepEqual(parsed.params, { name: 'a;b', filename: 'x"y.png' });
  });
});

describe('parseMultipart', () => {
  it('splits parts, with names, file names, types and data that may contain CRLF and dashes', () => {
    const text =
      'preamble to ignore\r\n' +
      '--XX\r\n' +
      'Content-Disposition: form-data; name="title"\r\n\r\n' +
      'hello\r\nworld\r\n' +
      '--XX\r\n' +
      'Content-Disposition: form-data; name="avatar"; filename="照片.png"\r\n' +
      'Content-Type: IMAGE/PNG\r\n\r\n' +
      '--X not a delimiter\r\n--XY neither\r\n' +
      '--XX--\r\nepilogue';
    const parts = parseMultipart(body(text), 'XX');
    assert.equal(parts.length, 2);
    assert.deepEqual(
      { ...parts[0], data: parts[0]!.data.toString() },
      { name: 'title', filename: null, contentType: 'text/plain', data: 'hello\r\nworld' },
    );
    assert.deepEqual(
      { ...parts[1], data: parts[1]!.data.toString() },
      { name: 'avatar', filename: '照片.png', contentType: 'image/png', data: '--X not a delimiter\r\n--XY neither' },
    );
  });

  it('reads an RFC 5987 file name and empty parts', () => {
    const text =
      "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"x\"; filename*=UTF-8''%E5%A4%B4.png\r\n\r\n\r\n--b--";
    const [part] = parseMultipart(body(text), 'b');
    assert.equal(part!.filename, '头.png');
    assert.equal(part!.data.length, 0);
  });

  it('keeps binary data intact', () => {
    const bytes = Buffer.from([0, 13, 10, 45, 45, 255, 13, 10]);
    const raw = Buffer.concat([
      body('--q\r\nContent-Disposition: form-data; name="bin"\r\n\r\n'),
      bytes,
      body('\r\n--q--\r\n'),
    ]);
    assert.deepEqual(parseMultipart(raw, 'q')[0]!.data, bytes);
  });

  const broken: Array<[string, string]> = [
    ['no delimiter at all', 'just text'],
    ['a part without a closing delimiter', '--b\r\nContent-Disposition: form-data; name="a"\r\n\r\nvalue'],
    ['a delimiter not followed by CRLF', '--bjunk\r\n'],
    ['a part without Content-Disposition', '--b\r\nContent-Type: text/plain\r\n\r\nx\r\n--b--'],
    ['a part without a name', '--b\r\nContent-Disposition: form-data; filename="a"\r\n\r\nx\r\n--b--'],
    ['a disposition other than form-data', '--b\r\nContent-Disposition: attachment; name="a"\r\n\r\nx\r\n--b--'],
    ['a header line without a colon', '--b\r\nContent-Disposition form-data\r\n\r\nx\r\n--b--'],
    ['a folded header', '--b\r\nContent-Disposition: form-data;\r\n name="a"\r\n\r\nx\r\n--b--'],
    ['headers that never end', '--b\r\nContent-Disposition: form-data; name="a"\r\nx'],
    ['a truncated final delimiter', '--b\r\nContent-Disposition: form-data; name="a"\r\n\r\nx\r\n--b'],
  ];
  for (const [title, text] of broken) {
    it(`throws on ${title}`, () => {
      assert.throws(() => parseMultipart(body(text), 'b'), MultipartError);
    });
  }

  it('limits the number of parts and the header size', () => {
    const many = Array.from({ length: 3 }, (_, i) => `--b\r\nContent-Disposition: form-data; name="p${i}"\r\n\r\nx\r\n`).join('') + '--b--';
    assert.equal(parseMultipart(body(many), 'b').length, 3);
    assert.throws(() => parseMultipart(body(many), 'b', { maxParts: 2, maxHeaderBytes: 1000 }), MultipartError);
    const longHeader = `--b\r\nContent-Disposition: form-data; name="${'n'.repeat(200)}"\r\n\r\nx\r\n--b--`;
    assert.throws(() => parseMultipart(body(longHeader), 'b', { maxParts: 5, maxHeaderBytes: 100 }), MultipartError);
  });
});

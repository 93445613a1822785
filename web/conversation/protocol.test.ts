import { describe, expect, it } from 'vitest';
import { frameParts, frameText, SPLICED_CONTENT_MIN, type ClientMessage } from './protocol';

const base64 = (chars: number) => 'QUJD'.repeat(Math.ceil(chars / 4)).slice(0, chars - 2) + '==';
const big = base64(SPLICED_CONTENT_MIN + 8);
const oneByte = (text: string) => [...text].every((c) => c.charCodeAt(0) < 0x80);

describe('frameText', () => {
  it.each<[string, ClientMessage, boolean]>([
    ['a chat', { type: 'chat', content: '你好', images: [] }, false],
    ['a small inline file', { type: 'file', filename: '资料.txt', content: base64(64), size: 46, mimeType: 'text/plain' }, false],
    ['a large inline file with a Chinese name and text', { type: 'file', filename: '资料 "一".txt', content: big, size: 1, mimeType: 'text/plain', description: '请看\n这个😀' }, true],
    ['a large local read', { type: 'local_read_response', id: '读-1', ok: true, content: big }, true],
    ['long text that is not Base64', { type: 'local_read_response', id: 'r', ok: true, content: `"${'文'.repeat(SPLICED_CONTENT_MIN)}\\` }, false],
    ['an uploaded file', { type: 'file', filename: '大.bin', content: '', serverPath: 'uploads/大.bin', size: 9, mimeType: 'application/octet-stream' }, false],
  ])('%s: the service reads the same message', (_label, message, ascii) => {
    const text = frameText(message);
    expect(JSON.parse(text)).toEqual(message);
    // The parts a worker's socket is given join to the same text; a long Base64 content is one of them, uncopied.
    const parts = frameParts(message);
    expect(parts.join('')).toBe(text);
    expect(parts.length).toBe(ascii ? 3 : 1);
    if (ascii) expect(parts[1]).toBe((message as { content: string }).content);
    // A large Base64 frame stays one byte a character, whatever its names are written in.
    if (ascii) expect(oneByte(text)).toBe(true);
    else expect(text).toBe(JSON.stringify(message));
  });
});

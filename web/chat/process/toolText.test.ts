import { describe, expect, it } from 'vitest';
import {
  baseName,
  extractToolText,
  formatElapsed,
  localizeToolResult,
  looksLikeFailure,
  redactInternalInfo,
  summarizeEventContent,
  TOOL_RESULT_TEMPLATES,
} from './toolText';

const UUID = '3F2504E0-4F89-11D3-9A0C-0305E82C3301';

describe('formatElapsed', () => {
  it.each([
    [0, '1 秒'],
    [1, '1 秒'],
    [59, '59 秒'],
    [60, '1 分钟'],
    [75, '1 分 15 秒'],
    [600, '10 分钟'],
    [3601, '60 分 1 秒'],
  ])('%s s reads %s', (seconds, text) => {
    expect(formatElapsed(seconds)).toBe(text);
  });
});

describe('extractToolText', () => {
  it.each([
    ['a content list keeps its text parts joined by spaces', JSON.stringify({ content: [{ type: 'text', text: 'a' }, { type: 'image', text: 'x' }, { type: 'text', text: '' }, { type: 'text', text: 'b' }] }), 'a b'],
    ['a bare list is read like a content list', JSON.stringify([{ type: 'text', text: 'only' }]), 'only'],
    ['a content list without text parts gives nothing', JSON.stringify({ content: [{ type: 'image', data: 'x' }, { type: 'text', text: 5 }] }), ''],
    ['a string text field', JSON.stringify({ text: 'plain', other: 1 }), 'plain'],
    ['a text field that is not a string leaves the text', JSON.stringify({ text: 7 }), '{"text":7}'],
    ['a JSON number stays', '42', '42'],
    ['null stays', 'null', 'null'],
    ['text that is not JSON stays', 'Successfully read /a', 'Successfully read /a'],
  ])('%s', (_, input, expected) => {
    expect(extractToolText(input)).toBe(expected);
  });
});

describe('baseName', () => {
  it.each([
    ['/home/u/proj/out.md', 'out.md'],
    ['reports/', 'reports'],
    ['a.txt', 'a.txt'],
    ['/', '/'],
    ['', ''],
    ['C:\\dir\\x.txt', 'C:\\dir\\x.txt'],
  ])('%j → %j', (path, expected) => {
    expect(baseName(path)).toBe(expected);
  });
});

describe('localizeToolResult', () => {
  it('has the twelve rows', () => {
    expect(TOOL_RESULT_TEMPLATES.map((row) => row.template)).toEqual([
      '已写入文件 {{p:2}}（$1 字节）',
      '已写入文件 {{p:1}}（$2 字节）',
      '已写入文件 {{p:1}}',
      '已创建目录 {{p:1}}',
      '已创建 {{p:1}}',
      '已编辑文件 {{p:1}}',
      '已删除 {{p:1}}',
      '已读取 {{p:1}}',
      '已发送 {{p:1}}',
      '无文件修改',
      '文件不存在：{{p:1}}',
      '出错：$1',
    ]);
  });

  it.each([
    ['Successfully wrote 1024 bytes to /home/u/proj/out.md', '已写入文件 out.md（1024 字节）'],
    ['Successfully wrote to /tmp/a.txt (12 bytes)', '已写入文件 a.txt（12 字节）'],
    ['Successfully wrote to /tmp/a.txt', '已写入文件 a.txt'],
    ['Successfully created directory /data/x/reports', '已创建目录 reports'],
    ['Successfully created /data/x/new.py', '已创建 new.py'],
    ['Successfully applied edit to src/main.ts', '已编辑文件 main.ts'],
    ['Successfully edited src/main.ts', '已编辑文件 main.ts'],
    ['Successfully deleted /opt/app/a.log', '已删除 a.log'],
    ['Successfully read notes.md', '已读取 notes.md'],
    ['Successfully loaded cfg/app.json', '已读取 app.json'],
    ['Successfully uploaded x/y.png', '已发送 y.png'],
    ['Successfully sent report.pdf', '已发送 report.pdf'],
    ['No file modified', '无文件修改'],
    ['No files modified', '无文件修改'],
    ['File /srv/missing.txt does not exist', '文件不存在：missing.txt'],
    ['Error: permission denied', '出错：permission denied'],
    ['Error: file $1.txt', '出错：file $1.txt'],
    ['Successfully wrote 5 bytes to $2.txt', '已写入文件 $2.txt（5 字节）'],
    // Case-sensitive, ASCII digits, one line only.
    ['successfully deleted a', 'successfully deleted a'],
    ['Successfully wrote ١٢ bytes to a.txt', 'Successfully wrote ١٢ bytes to a.txt'],
    ['Successfully wrote 10 bytes to a.txt\nmore text', 'Successfully wrote 10 bytes to a.txt\nmore text'],
    ['Error: first\nsecond', 'Error: first\nsecond'],
    ['nothing to see', 'nothing to see'],
  ])('%j → %j', (input, expected) => {
    expect(localizeToolResult(input)).toBe(expected);
  });
});

describe('redactInternalInfo', () => {
  it.each([
    ['see /home/alice/work/file.txt，然后', 'see [内部路径]，然后'],
    ['-rw-r--r--  1 root root 1234 Jan 1 12:00 a.txt', '[文件信息已隐藏]'],
    ['drwxr-xr-x@ 5 me staff 160 Jan 1 x\nnext line', '[文件信息已隐藏]\nnext line'],
    [`session ${UUID} ended`, 'session [会话标识] ended'],
    [`a ${UUID.toLowerCase()} b ${UUID}`, 'a [会话标识] b [会话标识]'],
    ['paths /Users/a/b and /var/log/x.log', 'paths [内部路径] and [内部路径]'],
    ['(/etc/passwd) [/root/.ssh] {/opt/x} 【/tmp/y】 </data/z>', '([内部路径]) [[内部路径]] {[内部路径]} 【[内部路径]】 <[内部路径]>'],
    ["quoted '/home/u/a' \"/home/u/b\" `/home/u/c`", "quoted '[内部路径]' \"[内部路径]\" `[内部路径]`"],
    ['标点 /home/u/a。/home/u/b；/home/u/c！/home/u/d？/home/u/e、/home/u/f）', '标点 [内部路径]。[内部路径]；[内部路径]！[内部路径]？[内部路径]、[内部路径]）'],
    ['other roots stay: /usr/lib/x /srv/a /homework/b', 'other roots stay: /usr/lib/x /srv/a /homework/b'],
    ['a bare /home/ is no path', 'a bare /home/ is no path'],
  ])('%j → %j', (input, expected) => {
    expect(redactInternalInfo(input)).toBe(expected);
  });

  it('returns empty and missing texts as they are', () => {
    expect(redactInternalInfo('')).toBe('');
    expect(redactInternalInfo(undefined)).toBeUndefined();
    expect(redactInternalInfo(null)).toBeNull();
  });
});

describe('summarizeEventContent', () => {
  it.each<[string, unknown, string]>([
    ['the write template', 'Successfully wrote 1024 bytes to /home/u/proj/out.md', '已写入文件 out.md（1024 字节）'],
    ['row 2 before row 3', 'Successfully wrote to /tmp/a.txt (12 bytes)', '已写入文件 a.txt（12 字节）'],
    ['row 4 before row 5', 'Successfully created directory /data/x/reports', '已创建目录 reports'],
    ['an error', 'Error: permission denied', '出错：permission denied'],
    ['a wrapped deletion', JSON.stringify({ content: [{ type: 'text', text: 'Successfully deleted /opt/app/a.log' }] }), '已删除 a.log'],
    ['a wrapper with only other parts', JSON.stringify({ content: [{ type: 'image', data: 'AAAA' }] }), ''],
    ['a path in free text', 'see /home/alice/work/file.txt，然后', 'see [内部路径]，然后'],
    ['a listing line', '-rw-r--r--  1 root root 1234 Jan 1 12:00 a.txt', '[文件信息已隐藏]'],
    ['a UUID', `resumed ${UUID}`, 'resumed [会话标识]'],
    ['a second line stops the templates', 'Successfully wrote 10 bytes to a.txt\nmore text', 'Successfully wrote 10 bytes to a.txt\nmore text'],
    ['empty', '', ''],
    ['missing', undefined, ''],
    ['null', null, ''],
    ['the tool name of an object comes first', { status: 'ok', tool_name: 'bash', name: 'x' }, 'bash'],
    ['empty, 0 and false fields are passed over', { tool_name: '', name: 0, action: false, status: 'running' }, 'running'],
    ['a field that is not text is written as JSON', { message: { code: 3 } }, '{"code":3}'],
    ['a result present but empty is taken when nothing qualifies', { result: '', other: 1 }, ''],
    ['a result of 0 is written as JSON', { result: 0 }, '0'],
    ['an object result', { result: { ok: false } }, '{"ok":false}'],
    ['a message field is localised too', { message: 'Successfully read /tmp/x/y.md' }, '已读取 y.md'],
    ['anything else as JSON', { foo: 'bar' }, '{"foo":"bar"}'],
    ['a number', 12, '12'],
    ['a boolean', true, 'true'],
  ])('%s', (_, content, expected) => {
    expect(summarizeEventContent(content)).toBe(expected);
  });

  it('cuts to 300 characters before redacting, so a path cut short is still hidden', () => {
    const text = `${'x'.repeat(290)} /home/user/a/very/long/path/name.txt`;
    expect(summarizeEventContent(text)).toBe(`${'x'.repeat(290)} [内部路径]`);
    expect([...summarizeEventContent('好'.repeat(1000))]).toHaveLength(300);
    // A character outside the basic plane counts once and is never split.
    const emoji = summarizeEventContent('😀'.repeat(400));
    expect(emoji).toBe('😀'.repeat(300));
  });

  it('cuts a UUID at the limit so that it no longer matches, as the rule orders', () => {
    const text = `${'y'.repeat(280)}${UUID}`;
    expect(summarizeEventContent(text)).toBe(`${'y'.repeat(280)}${UUID.slice(0, 20)}`);
  });
});

describe('looksLikeFailure', () => {
  it.each<[unknown, boolean]>([
    ['Error: permission denied', true],
    ['build FAILED', true],
    [{ status: 'ok', detail: 'NullPointerException' }, true],
    ['Successfully wrote 3 bytes to a', false],
    [undefined, false],
    [{ ok: true }, false],
  ])('%j → %s', (content, red) => {
    expect(looksLikeFailure(content)).toBe(red);
  });
});

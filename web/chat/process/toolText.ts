// What a process row shows of a tool's raw output: the text inside its JSON wrapper, translated by a
// fixed table, cut, and cleaned of server-internal details.

/** Rows show at most this many characters; the redaction patterns run on the cut text only. */
export const ROW_TEXT_MAX = 300;

/** "<s> 秒" below a minute (at least 1), else "<m> 分 <s> 秒", or "<m> 分钟" on a whole minute. */
export function formatElapsed(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  if (whole < 60) return `${Math.max(1, whole)} 秒`;
  const minutes = Math.floor(whole / 60);
  const rest = whole % 60;
  return rest !== 0 ? `${minutes} 分 ${rest} 秒` : `${minutes} 分钟`;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The text parts of a JSON tool result (a content list, or a list itself), or its `text`; else the text as it is. */
export function extractToolText(text: string): string {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return text;
  }
  const parts = Array.isArray(value) ? value : isRecord(value) && Array.isArray(value.content) ? value.content : null;
  if (parts) {
    return parts
      .filter((part): part is { type: 'text'; text: string } => isRecord(part) && part.type === 'text' && typeof part.text === 'string')
      .map((part) => part.text)
      .filter((part) => part !== '')
      .join(' ');
  }
  if (isRecord(value) && typeof value.text === 'string') return value.text;
  return text;
}

/** The last non-empty "/"-separated segment, or the path itself when there is none. */
export function baseName(path: string): string {
  const segments = path.split('/').filter((segment) => segment !== '');
  return segments.length > 0 ? segments[segments.length - 1] : path;
}

export interface ToolResultTemplate {
  pattern: RegExp;
  /** {{p:N}}: the base name of group N; $N: group N as it is. */
  template: string;
}

// Anchored and without the s flag, so a text with a line break never matches.
export const TOOL_RESULT_TEMPLATES: readonly ToolResultTemplate[] = [
  { pattern: /^Successfully wrote (\d+) bytes to (.+)$/, template: '已写入文件 {{p:2}}（$1 字节）' },
  { pattern: /^Successfully wrote to (.+?) \((\d+) bytes\)$/, template: '已写入文件 {{p:1}}（$2 字节）' },
  { pattern: /^Successfully wrote to (.+)$/, template: '已写入文件 {{p:1}}' },
  { pattern: /^Successfully created directory (.+)$/, template: '已创建目录 {{p:1}}' },
  { pattern: /^Successfully created (.+)$/, template: '已创建 {{p:1}}' },
  { pattern: /^Successfully (?:applied edit to|edited) (.+)$/, template: '已编辑文件 {{p:1}}' },
  { pattern: /^Successfully deleted (.+)$/, template: '已删除 {{p:1}}' },
  { pattern: /^Successfully (?:read|loaded) (.+)$/, template: '已读取 {{p:1}}' },
  { pattern: /^Successfully (?:uploaded|sent) (.+)$/, template: '已发送 {{p:1}}' },
  { pattern: /^No files? modified$/, template: '无文件修改' },
  { pattern: /^File (.+?) does not exist$/, template: '文件不存在：{{p:1}}' },
  { pattern: /^Error: (.+)$/, template: '出错：$1' },
];

/** The first matching template filled in, else the text unchanged. */
export function localizeToolResult(text: string): string {
  for (const { pattern, template } of TOOL_RESULT_TEMPLATES) {
    const match = pattern.exec(text);
    if (!match) continue;
    // One pass, so a file name that itself reads "$1" is not filled in again.
    return template.replace(/\{\{p:(\d+)\}\}|\$(\d+)/g, (_, pathGroup: string | undefined, plainGroup: string | undefined) =>
      pathGroup !== undefined ? baseName(match[Number(pathGroup)] ?? '') : (match[Number(plainGroup)] ?? ''),
    );
  }
  return text;
}

const LISTING_LINE = /[-dcbfps][rwxstST-]{9}[@+.]*\s+\d+\s+[\w.-]+\s+[\w.-]+\s+\d+\s+[^\n]*/g;
// A path ends at white space, a quote, a closing bracket or Chinese punctuation (）， 。；！？、】).
const INTERNAL_PATH = /\/(?:Users|home|data|root|etc|var|tmp|opt)\/[^\s`'"\uFF09\uFF0C\u3002\uFF1B\uFF01\uFF1F\u3001)\]}\u3011>]+/g;
const UUID = /[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}/g;

/** Hides directory listings, server paths and session ids from a text shown to the user. */
export function redactInternalInfo<T extends string | null | undefined>(text: T): T {
  if (!text) return text;
  return text
    .replace(LISTING_LINE, '[文件信息已隐藏]')
    .replace(INTERNAL_PATH, '[内部路径]')
    .replace(UUID, '[会话标识]') as T;
}

/** The first `max` characters (code points, so no pair is cut in half). */
function head(text: string, max: number): string {
  let end = 0;
  for (let count = 0; count < max && end < text.length; count++) {
    end += (text.codePointAt(end) ?? 0) > 0xffff ? 2 : 1;
  }
  return text.slice(0, end);
}

const SUMMARY_FIELDS = ['tool_name', 'name', 'action', 'status', 'message', 'result'] as const;

function asText(value: unknown): string {
  return typeof value === 'string' ? value : (JSON.stringify(value) ?? String(value));
}

/** The one-line text of a process row. */
export function summarizeEventContent(content: unknown): string {
  if (content === null || content === undefined || content === '') return '';
  let text: string;
  if (typeof content === 'string') {
    text = content;
  } else if (typeof content === 'object') {
    const record = content as Record<string, unknown>;
    const field = SUMMARY_FIELDS.find((key) => Boolean(record[key]));
    if (field !== undefined) text = asText(record[field]);
    else if (Object.hasOwn(record, 'result')) text = asText(record.result);
    else text = asText(content);
  } else {
    text = String(content);
  }
  return redactInternalInfo(head(localizeToolResult(extractToolText(text)), ROW_TEXT_MAX));
}

/** A row's dot turns red when its content mentions an error, a failure or an exception. */
export function looksLikeFailure(content: unknown): boolean {
  const json = JSON.stringify(content);
  return typeof json === 'string' && /error|fail|exception/i.test(json);
}

// Our texts and the service's are Chinese; a message without one Han character is the system's, a
// library's or the browser's, which users cannot read.
const HAN = /[\u3400-\u9fff]/;

/** Whether a text holds a Han character: a Chinese reader's own text, not a library's or the browser's. */
export function hasHan(text: string): boolean {
  return HAN.test(text);
}
// The shell's file errors end in the system's number: "<path>: Is a directory (os error 21)". The
// path may hold Chinese letters, so these are told by the number, never passed on.
const OS_ERROR = /\(os error (\d+)\)/;

const FILE_ERROR_TEXTS: Readonly<Record<number, string>> = {
  1: '没有权限访问该文件',
  2: '文件不存在或已被移动',
  13: '没有权限访问该文件',
  20: '文件路径无效',
  21: '这是一个文件夹，不能作为文件读取',
  24: '打开的文件过多，请稍后重试',
  28: '磁盘空间不足',
  30: '该位置只读，无法写入',
  36: '文件名过长',
  40: '文件路径中的链接过多',
};
const FILE_ERROR_TEXT = '文件操作失败';
export const UNKNOWN_ERROR_TEXT = '请稍后重试';
/** What a request that got no answer says (fetch's own words differ by browser). */
export const NETWORK_FAILED_TEXT = '网络连接失败，请检查网络后重试';
// fetch's rejection when nothing answered: Chromium, WebKit and Firefox word it differently.
const NO_ANSWER = /^(?:Failed to fetch|Load failed|NetworkError when attempting to fetch resource\.?)$/;
// A bare status ("HTTP 404") names no words to read, so it may stand in a notice.
const BARE_STATUS = /^HTTP \d{3}$/;

/**
 * The text a notice shows for a failure: our own or the service's Chinese message, a file error by
 * its cause, else `fallback`. The original goes to the console, never to the screen.
 */
export function errorText(err: unknown, fallback: string = UNKNOWN_ERROR_TEXT): string {
  const text = err instanceof Error ? err.message : typeof err === 'string' ? err : '';
  const os = OS_ERROR.exec(text);
  if (!os && (hasHan(text) || BARE_STATUS.test(text))) return text;
  console.warn('[error]', err);
  if (os) return FILE_ERROR_TEXTS[Number(os[1])] ?? FILE_ERROR_TEXT;
  if (err instanceof TypeError && NO_ANSWER.test(text)) return NETWORK_FAILED_TEXT;
  return fallback;
}

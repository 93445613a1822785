// Texts of the meeting panel.

/** Whole minutes and the remaining seconds, each at least two digits: 75 → "01:15". */
export function formatMinutesSeconds(seconds: number): string {
  const total = Math.max(0, Math.floor(seconds));
  const two = (n: number) => String(n).padStart(2, '0');
  return `${two(Math.floor(total / 60))}:${two(total % 60)}`;
}

/** A line break after each run of sentence marks. */
export function breakSentences(text: string): string {
  return text.replace(/[。！？!?]+/g, (run) => `${run}\n`);
}

/** The service's text of a meeting stopped because the credits ran out. */
export const CREDIT_STOP = /积分.*(用尽|不足)|积分已清0/;

export function statusText(phase: string, elapsedSec: number): string {
  switch (phase) {
    case 'recording':
      return `录音中 ${formatMinutesSeconds(elapsedSec)}`;
    case 'paused':
      return `已暂停 ${formatMinutesSeconds(elapsedSec)}`;
    case 'finishing':
      return '文字转换中，会议纪要生成中…';
    default:
      return '已完成';
  }
}

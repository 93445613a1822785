// Texts of a notification: its time, and its body with clickable addresses.
import type { MouseEvent, ReactNode } from 'react';
import { clipped } from '../../core/display';
import { invoke, isDesktopShell } from '../../desktop/shell';

/** An address runs from "http(s)://" to the first blank, CJK ideograph or full-width stop. */
export const NOTIFICATION_URL_PATTERN = /https?:\/\/[^\s\u4e00-\u9fff（）【】、。，；：！？)>]*/g;

const timeFormat = new Intl.DateTimeFormat('zh-CN', { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' });

/** "3月5日 09:07"; a text that is no date is shown as it came, cut when long. */
export function formatNotificationTime(createdAt: string): string {
  const date = new Date(createdAt);
  return Number.isNaN(date.getTime()) ? clipped(createdAt, 40) : timeFormat.format(date);
}

/** Opens in the system browser from the program, a new tab in a browser; a failure is ignored. */
export function openNotificationLink(url: string): void {
  if (isDesktopShell()) {
    invoke('plugin:opener|open_url', { url }).catch(() => {});
    return;
  }
  window.open(url, '_blank', 'noopener,noreferrer');
}

/** The text in pieces, addresses kept as pieces of their own. */
export function splitNotificationText(text: string): { text: string; url: boolean }[] {
  if (!text) return [];
  const pieces: { text: string; url: boolean }[] = [];
  let last = 0;
  for (const m of text.matchAll(NOTIFICATION_URL_PATTERN)) {
    if (m.index > last) pieces.push({ text: text.slice(last, m.index), url: false });
    pieces.push({ text: m[0], url: true });
    last = m.index + m[0].length;
  }
  if (last < text.length) pieces.push({ text: text.slice(last), url: false });
  return pieces;
}

export function linkifyNotificationText(text: string): ReactNode[] {
  return splitNotificationText(text).map((piece, i) =>
    piece.url ? (
      <a
        key={i}
        className="ntf-link"
        href={piece.text}
        onClick={(e: MouseEvent) => {
          e.preventDefault();
          openNotificationLink(piece.text);
        }}
      >
        {piece.text}
      </a>
    ) : (
      piece.text
    ),
  );
}

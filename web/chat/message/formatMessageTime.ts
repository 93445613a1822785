// The time in a message's header, in local time: shorter the closer it is to today.

const two = (n: number) => String(n).padStart(2, '0');

/** "HH:MM" today, "<m>月<d>日 HH:MM" this year, else "<y>年<m>月<d>日 HH:MM". */
export function formatMessageTime(timestamp: number, now: Date = new Date()): string {
  const at = new Date(timestamp);
  const clock = `${two(at.getHours())}:${two(at.getMinutes())}`;
  const sameYear = at.getFullYear() === now.getFullYear();
  if (sameYear && at.getMonth() === now.getMonth() && at.getDate() === now.getDate()) return clock;
  const day = `${at.getMonth() + 1}月${at.getDate()}日 ${clock}`;
  return sameYear ? day : `${at.getFullYear()}年${day}`;
}

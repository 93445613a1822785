// A custom interval of local days: a pill that opens a month calendar; the first click picks the
// start, the second the end (an earlier day swaps them); days after today cannot be picked.
import { useEffect, useRef, useState } from 'react';
import { formatLocalDate, monthDay } from './usageFormat';

export interface DateRangePickerProps {
  start: string;
  end: string;
  onChange: (start: string, end: string) => void;
}

const WEEKDAYS = ['一', '二', '三', '四', '五', '六', '日'];
const pad = (n: number) => String(n).padStart(2, '0');

function monthOfDay(day: string, now: Date): { year: number; month: number } {
  const [y, m] = day.split('-').map(Number);
  if (day !== '' && y && m) return { year: y, month: m };
  return { year: now.getFullYear(), month: now.getMonth() + 1 };
}

export function pickDay(start: string, end: string, day: string): [string, string] {
  if (start === '' || (start !== '' && end !== '')) return [day, ''];
  if (day < start) return [day, start];
  return [start, day];
}

export function pickerLabel(start: string, end: string): string {
  if (start !== '' && end !== '') return `${monthDay(start)} - ${monthDay(end)}`;
  if (start !== '') return `${monthDay(start)} - 选结束日`;
  return '自定义区间';
}

export function DateRangePicker({ start, end, onChange }: DateRangePickerProps) {
  const [open, setOpen] = useState(false);
  const [shown, setShown] = useState(() => monthOfDay(start, new Date()));
  const root = useRef<HTMLDivElement | null>(null);

  useEffect(() => {
    if (!open) return undefined;
    const onPress = (event: MouseEvent) => {
      if (root.current && !root.current.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [open]);

  const toggle = () => {
    if (!open) setShown(monthOfDay(start, new Date()));
    setOpen(!open);
  };
  const move = (delta: number) =>
    setShown(({ year, month }) => {
      const index = year * 12 + (month - 1) + delta;
      return { year: Math.floor(index / 12), month: (index % 12) + 1 };
    });

  const today = formatLocalDate(new Date());
  const daysInMonth = new Date(shown.year, shown.month, 0).getDate();
  const blanks = (new Date(shown.year, shown.month - 1, 1).getDay() + 6) % 7;
  const active = start !== '' || end !== '';

  return (
    <div className="usage-picker" ref={root}>
      <div className={start !== '' ? 'usage-picker-pill active' : 'usage-picker-pill'}>
        <button type="button" className="usage-picker-button" title="自定义日期区间" aria-expanded={open} onClick={toggle}>
          <svg width="13" height="13" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" aria-hidden="true">
            <rect x="3" y="5" width="18" height="16" rx="2" />
            <path d="M3 10h18M8 3v4M16 3v4" />
          </svg>
          <span>{pickerLabel(start, end)}</span>
        </button>
        {active && (
          <button type="button" className="usage-picker-clear" title="清空" aria-label="清空" onClick={() => onChange('', '')}>
            ×
          </button>
        )}
      </div>
      {open && (
        <div className="usage-picker-popover" role="dialog" aria-label="选择日期区间">
          <div className="usage-picker-head">
            <button type="button" aria-label="上一月" onClick={() => move(-1)}>
              ‹
            </button>
            <span className="usage-picker-title">{`${shown.year} 年 ${shown.month} 月`}</span>
            <button type="button" aria-label="下一月" onClick={() => move(1)}>
              ›
            </button>
          </div>
          <div className="usage-picker-grid">
            {WEEKDAYS.map((w) => (
              <span key={w} className="usage-picker-weekday">
                {w}
              </span>
            ))}
            {Array.from({ length: blanks }, (_, i) => (
              <span key={`b${i}`} />
            ))}
            {Array.from({ length: daysInMonth }, (_, i) => {
              const day = `${shown.year}-${pad(shown.month)}-${pad(i + 1)}`;
              const selected = day === start || day === end;
              const inRange = start !== '' && end !== '' && day > start && day < end;
              const classes = ['usage-picker-day'];
              if (selected) classes.push('selected');
              else if (inRange) classes.push('in-range');
              if (day === today && !selected) classes.push('today');
              return (
                <button
                  key={day}
                  type="button"
                  className={classes.join(' ')}
                  data-day={day}
                  disabled={day > today}
                  aria-pressed={selected}
                  onClick={() => {
                    const [s, e] = pickDay(start, end, day);
                    onChange(s, e);
                  }}
                >
                  {i + 1}
                </button>
              );
            })}
          </div>
          <div className="usage-picker-foot">
            {start !== '' && end !== '' ? `${start} ~ ${end}` : start !== '' ? '请选择结束日期' : '点击选择开始日期'}
          </div>
        </div>
      )}
    </div>
  );
}

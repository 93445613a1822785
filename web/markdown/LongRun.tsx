// A long run shown folded (longRuns.ts): its first part, then a button that shows more of it.
import { useState } from 'react';
import './longRun.css';
import { LONG_RUN_SHOWN, LONG_RUN_STEP, splitLongRuns } from './longRuns';

/** "1,000,000": grouped by hand, as the first use of the browser's number formatting loads its locale data (half a second). */
export function groupedCount(count: number): string {
  return String(count).replace(/\B(?=(\d{3})+$)/g, ',');
}

export function LongRun({ text }: { text: string }) {
  const [shown, setShown] = useState(LONG_RUN_SHOWN);
  const rest = text.length - shown;
  if (rest <= 0) return <span className="long-run">{text}</span>;
  return (
    <span className="long-run" data-length={text.length}>
      {text.slice(0, shown)}
      <button type="button" className="long-run-more" onClick={() => setShown((n) => n + LONG_RUN_STEP)}>
        显示更多（还有 {groupedCount(rest)} 个字符）
      </button>
    </span>
  );
}

/** A plain text with its long runs folded. */
export function LongRunText({ text }: { text: string }) {
  const parts = splitLongRuns(text);
  if (parts.length === 1 && !parts[0].run) return <>{text}</>;
  return <>{parts.map((part, i) => (part.run ? <LongRun key={i} text={part.text} /> : part.text))}</>;
}

// How text from outside is shown: names without the controls that reorder them, long fields cut.
import { withoutBidiControls } from '../desktop/path';

/** Longest field a list row or card draws; the rest is cut, so a megabyte field cannot stall layout. */
export const SHOWN_TEXT_MAX = 2000;

/** `text` cut to `max` characters (whole code points) with an ellipsis. */
export function clipped(text: string, max = SHOWN_TEXT_MAX): string {
  if (text.length <= max) return text;
  let end = max;
  // Never split a surrogate pair.
  const code = text.charCodeAt(end - 1);
  if (code >= 0xd800 && code <= 0xdbff) end -= 1;
  return `${text.slice(0, end)}…`;
}

/** A name (file, work, task, skill, sender) as a screen shows it: no bidirectional controls, cut when huge. */
export function shownName(name: string, max = 500): string {
  // Cleaned a piece at a time until more than can show is kept, so a megabyte name costs each
  // row what a short one does. A pair split between pieces joins again.
  let kept = '';
  for (let at = 0; at < name.length && kept.length <= max; at += 2 * max) kept += withoutBidiControls(name.slice(at, at + 2 * max));
  return clipped(kept, max);
}

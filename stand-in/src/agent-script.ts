// A scripted turn: the steps a test or the demo hands the agent, and the check of their shape.
import { isObject } from './rules.ts';

/** One step of a turn: exactly one of send, text, thinking, deltas, waitAnswer, hold, drop, raw, binary, with options. */
export type Step = Record<string, unknown>;

/** Checks a script's shape so that a test's typo fails at the control call, not mid-turn. */
export function checkScript(steps: unknown): string | null {
  if (!Array.isArray(steps) || steps.length > 100_000) return 'steps 必须是至多100000项的数组';
  for (const [i, step] of steps.entries()) {
    if (!isObject(step)) return `steps[${i}] 必须是对象`;
    const kinds = ['send', 'text', 'thinking', 'deltas', 'waitAnswer', 'hold', 'drop', 'raw', 'binary'].filter((k) => k in step);
    if (kinds.length !== 1) return `steps[${i}] 需要且只能有 send、text、thinking、deltas、waitAnswer、hold、drop、raw、binary 之一`;
    const after = step['after'];
    if (after !== undefined && !(Number.isInteger(after) && (after as number) >= 0 && (after as number) <= 600_000)) {
      return `steps[${i}].after 必须是 0-600000 的整数`;
    }
    if ('send' in step && !(isObject(step['send']) && typeof step['send']['type'] === 'string')) return `steps[${i}].send 需要 type`;
    if ('deltas' in step && !(Number.isInteger(step['deltas']) && (step['deltas'] as number) >= 0)) return `steps[${i}].deltas 必须是非负整数`;
    for (const key of ['text', 'thinking', 'raw', 'binary']) {
      if (key in step && typeof step[key] !== 'string') return `steps[${i}].${key} 必须是字符串`;
    }
  }
  return null;
}

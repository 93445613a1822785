// Image captchas: a random 4-character code drawn as stroked SVG glyphs, single use, 5-minute life.
import { randomBytes, randomInt } from 'node:crypto';

/** Letters and digits that cannot be mistaken for one another (no 0/O, 1/I/L, 2/Z, 5/S, 8/B, G/6). */
export const CAPTCHA_ALPHABET = 'ACDEFHJKMNPQRTUVWXY34679';
export const CAPTCHA_LENGTH = 4;
export const CAPTCHA_TTL_MS = 5 * 60 * 1000;
export const CAPTCHA_WIDTH = 128;
export const CAPTCHA_HEIGHT = 40;
const MAX_KEPT = 5000;

type Stroke = ReadonlyArray<readonly [number, number]>;

// Each glyph: polylines on a 4 × 6 grid (x right, y down).
const P: Stroke = [[0, 6], [0, 0], [3, 0], [4, 1], [4, 2], [3, 3], [0, 3]];
const GLYPHS: Record<string, readonly Stroke[]> = {
  A: [[[0, 6], [0, 2], [2, 0], [4, 2], [4, 6]], [[0, 4], [4, 4]]],
  C: [[[4, 1], [3, 0], [1, 0], [0, 1], [0, 5], [1, 6], [3, 6], [4, 5]]],
  D: [[[0, 0], [0, 6], [3, 6], [4, 5], [4, 1], [3, 0], [0, 0]]],
  E: [[[4, 0], [0, 0], [0, 6], [4, 6]], [[0, 3], [3, 3]]],
  F: [[[4, 0], [0, 0], [0, 6]], [[0, 3], [3, 3]]],
  H: [[[0, 0], [0, 6]], [[4, 0], [4, 6]], [[0, 3], [4, 3]]],
  J: [[[1, 0], [4, 0]], [[3, 0], [3, 5], [2, 6], [1, 6], [0, 5]]],
  K: [[[0, 0], [0, 6]], [[4, 0], [0, 4]], [[1, 3], [4, 6]]],
  M: [[[0, 6], [0, 0], [2, 3], [4, 0], [4, 6]]],
  N: [[[0, 6], [0, 0], [4, 6], [4, 0]]],
  P: [P],
  Q: [[[1, 0], [3, 0], [4, 1], [4, 5], [3, 6], [1, 6], [0, 5], [0, 1], [1, 0]], [[2, 4], [4, 6]]],
  R: [P, [[2, 3], [4, 6]]],
  T: [[[0, 0], [4, 0]], [[2, 0], [2, 6]]],
  U: [[[0, 0], [0, 5], [1, 6], [3, 6], [4, 5], [4, 0]]],
  V: [[[0, 0], [2, 6], [4, 0]]],
  W: [[[0, 0], [1, 6], [2, 2], [3, 6], [4, 0]]],
  X: [[[0, 0], [4, 6]], [[4, 0], [0, 6]]],
  Y: [[[0, 0], [2, 3], [4, 0]], [[2, 3], [2, 6]]],
  '3': [[[0, 1], [1, 0], [3, 0], [4, 1], [4, 2], [3, 3], [1, 3]], [[3, 3], [4, 4], [4, 5], [3, 6], [1, 6], [0, 5]]],
  '4': [[[3, 6], [3, 0], [0, 4], [4, 4]]],
  '6': [[[4, 1], [3, 0], [1, 0], [0, 1], [0, 5], [1, 6], [3, 6], [4, 5], [4, 4], [3, 3], [0, 3]]],
  '7': [[[0, 0], [4, 0], [1, 6]]],
  '9': [[[4, 3], [1, 3], [0, 2], [0, 1], [1, 0], [3, 0], [4, 1], [4, 5], [3, 6], [1, 6], [0, 5]]],
};

const INK = ['#1f3b6d', '#2a5ca8', '#7a2f8f', '#1d6b4f', '#8a3b12', '#263238'];
const NOISE = ['#9fb3d1', '#c3a6d6', '#a8d5c2', '#e0b58f', '#b0bec5'];

function pick<T>(list: readonly T[]): T {
  return list[randomInt(list.length)]!;
}

function between(min: number, max: number): number {
  return min + (randomInt(1_000_001) / 1_000_000) * (max - min);
}

function num(n: number): string {
  return (Math.round(n * 10) / 10).toString();
}

export function randomCaptchaCode(): string {
  let code = '';
  for (let i = 0; i < CAPTCHA_LENGTH; i++) code += CAPTCHA_ALPHABET[randomInt(CAPTCHA_ALPHABET.length)];
  return code;
}

/** SVG markup (128 × 40) that draws `code`: plain shapes only, no text, script or reference. */
export function renderCaptchaSvg(code: string): string {
  const parts: string[] = [];
  parts.push(
    `<svg xmlns="http://www.w3.org/2000/svg" width="${CAPTCHA_WIDTH}" height="${CAPTCHA_HEIGHT}" viewBox="0 0 ${CAPTCHA_WIDTH} ${CAPTCHA_HEIGHT}">`,
  );
  parts.push(`<rect width="${CAPTCHA_WIDTH}" height="${CAPTCHA_HEIGHT}" fill="#f3f6fb"/>`);
  for (let i = 0; i < 24; i++) {
    parts.push(`<circle cx="${num(between(0, 128))}" cy="${num(between(0, 40))}" r="${num(between(0.6, 1.3))}" fill="${pick(NOISE)}"/>`);
  }
  for (let i = 0; i < 4; i++) {
    parts.push(
      `<line x1="${num(between(0, 30))}" y1="${num(between(2, 38))}" x2="${num(between(98, 128))}" y2="${num(between(2, 38))}" stroke="${pick(NOISE)}" stroke-width="1"/>`,
    );
  }
  const scale = 4; // a glyph is 16 × 24
  const step = 26;
  const first = (CAPTCHA_WIDTH - step * (code.length - 1)) / 2;
  [...code].forEach((ch, i) => {
    const strokes = GLYPHS[ch];
    if (!strokes) return;
    const cx = first + i * step + between(-2, 2);
    const cy = 20 + between(-3, 3);
    const angle = between(-18, 18);
    const d = strokes
      .map((stroke) => stroke.map(([x, y], k) => `${k === 0 ? 'M' : 'L'}${num(x * scale - 8)} ${num(y * scale - 12)}`).join(' '))
      .join(' ');
    parts.push(
      `<path transform="translate(${num(cx)} ${num(cy)}) rotate(${num(angle)})" d="${d}" fill="none" stroke="${pick(INK)}" stroke-width="2.6" stroke-linecap="round" stroke-linejoin="round"/>`,
    );
  });
  const y0 = between(12, 28);
  parts.push(
    `<path d="M${num(between(0, 10))} ${num(y0)} Q${num(between(40, 88))} ${num(between(0, 40))} ${num(between(118, 128))} ${num(between(12, 28))}" fill="none" stroke="${pick(INK)}" stroke-opacity="0.55" stroke-width="1.2"/>`,
  );
  parts.push('</svg>');
  return parts.join('');
}

export type CaptchaCheck = 'ok' | 'expired' | 'wrong';

interface CaptchaRecord {
  code: string;
  issuedAt: number;
  used: boolean;
}

/** Issued captchas, by id. A captcha is consumed by the first attempt that names it. */
export class Captchas {
  private readonly records = new Map<string, CaptchaRecord>();
  private latestId: string | null = null;
  private readonly now: () => number;

  constructor(now: () => number) {
    this.now = now;
  }

  issue(): { captchaId: string; code: string; svg: string } {
    this.prune();
    const captchaId = randomBytes(16).toString('hex');
    const code = randomCaptchaCode();
    this.records.set(captchaId, { code, issuedAt: this.now(), used: false });
    this.latestId = captchaId;
    return { captchaId, code, svg: renderCaptchaSvg(code) };
  }

  /** Consumes the captcha `id` (whatever the answer) and says whether `answer` was right. */
  consume(id: string, answer: string): CaptchaCheck {
    const record = this.records.get(id);
    if (!record || record.used || this.expired(record)) return 'expired';
    record.used = true;
    return answer.trim().toUpperCase() === record.code ? 'ok' : 'wrong';
  }

  /** For the control API: the code of a captcha, used or not. */
  peek(id: string): { code: string; used: boolean; expired: boolean } | null {
    const record = this.records.get(id);
    return record ? { code: record.code, used: record.used, expired: this.expired(record) } : null;
  }

  latest(): { captchaId: string; code: string } | null {
    if (!this.latestId) return null;
    const record = this.records.get(this.latestId);
    return record ? { captchaId: this.latestId, code: record.code } : null;
  }

  clear(): void {
    this.records.clear();
    this.latestId = null;
  }

  private expired(record: CaptchaRecord): boolean {
    return this.now() - record.issuedAt > CAPTCHA_TTL_MS;
  }

  private prune(): void {
    for (const [id, record] of this.records) {
      if (this.expired(record) || this.records.size > MAX_KEPT) this.records.delete(id);
      else break; // insertion order is issue order: the rest are younger
    }
  }
}

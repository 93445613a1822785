// What the screen check finds, shared by the check in Chromium (screenCheck.ts) and the one in the
// program (desktop/screenCheck.test.ts): the findings, the ones the layout makes so, and axe's
// results sorted into those that fail and the lesser ones.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import type { LayoutFinding } from './layoutFindings.ts';

export const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

export interface Finding {
  kind: LayoutFinding['kind'] | `axe:${string}`;
  what: string;
  detail: string;
  impact?: string;
}

interface Accepted {
  kind: Finding['kind'];
  what: RegExp;
  /** Only in these scenes; in all when left out. */
  scenes?: RegExp;
  why: string;
}

// Findings the layout makes so, each with its reason.
export const ACCEPTED: Accepted[] = [
  {
    kind: 'axe:color-contrast',
    what: /^\.disabled > \.st-card-main|^\.off$|^small$/,
    scenes: /^tasks/,
    why: 'a stopped task says so by drawing its own details faded, as an inactive item; its buttons and time editor are not faded',
  },
];

export const accepted = (scene: string, f: Finding) =>
  ACCEPTED.some((a) => a.kind === f.kind && a.what.test(f.what) && (!a.scenes || a.scenes.test(scene)));

/** One rule's violation as the page hands it back (see AXE_RUN). */
export interface AxeViolation {
  id: string;
  impact: string;
  help: string;
  nodes: { target: string; data: Record<string, unknown> | null }[];
}

/**
 * The body of an in-page function of (only, done): runs axe's rules over the document, all of them
 * or (`only`) only the contrast rule, and calls done with the violations, plain enough to cross a
 * driver's wire.
 */
export const AXE_RUN = `
  window.axe.run(document, only ? { resultTypes: ['violations'], runOnly: { type: 'rule', values: ['color-contrast'] } } : { resultTypes: ['violations'] })
    .then((result) => done(result.violations.map((v) => ({
      id: v.id,
      impact: v.impact || 'minor',
      help: v.help,
      nodes: v.nodes.map((n) => ({ target: n.target.map(String).join(' '), data: (n.any[0] && n.any[0].data) || null })),
    }))), (error) => done({ error: String(error && error.stack || error) }));`;

/** Serious and critical results fail; the rest are reported. */
export function axeFindings(violations: AxeViolation[]): { failing: Finding[]; lesser: Finding[] } {
  const failing: Finding[] = [];
  const lesser: Finding[] = [];
  for (const v of violations) {
    for (const n of v.nodes) {
      const d = n.data;
      const detail = v.id === 'color-contrast' && d
        ? `${String(d['fgColor'])} on ${String(d['bgColor'])}: ${String(d['contrastRatio'])}:1, needs ${String(d['expectedContrastRatio'])} (${String(d['fontSize'])} ${String(d['fontWeight'])})`
        : v.help;
      const f: Finding = { kind: `axe:${v.id}`, what: n.target, detail, impact: v.impact };
      (v.impact === 'serious' || v.impact === 'critical' ? failing : lesser).push(f);
    }
  }
  return { failing, lesser };
}

/** Findings noted under one key each, with the looks they were found in. */
export class FindingList {
  readonly items = new Map<string, string[]>();
  note(f: Finding, look: string) {
    const key = `${f.kind}${f.impact ? ` (${f.impact})` : ''}: ${f.what}: ${f.detail}`;
    this.items.set(key, [...(this.items.get(key) ?? []), look]);
  }
  get size() { return this.items.size; }
  listed(looks: number) {
    return [...this.items].map(([key, variants]) => `  ${key}\n    in ${variants.length === looks ? 'every variant' : variants.join(', ')}`).join('\n');
  }
}

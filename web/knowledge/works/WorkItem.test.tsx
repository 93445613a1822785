import { render } from '@testing-library/react';
import { describe, expect, it, onTestFinished, vi } from 'vitest';
import { applyStylesheet } from '../../test/stylesheet';
import type { Artifact } from './artifactsApi';
import { WorkItem, type WorkHandlers } from './WorkItem';

vi.mock('../../preview', async () => ({
  FileTypeIcon: ({ icon }: { icon: string }) => <i data-icon={icon} />,
}));

const work: Artifact = {
  id: 'w1',
  filename: 'report.pdf',
  url: 'https://works.example/w1',
  mimeType: 'application/pdf',
  size: 10,
  category: 'document',
  folderId: null,
  timestamp: 0,
};
const handlers = new Proxy({}, { get: () => () => {} }) as WorkHandlers;

// Properties whose change the browser only paints again. With thousands of tiles in one grid, any
// other change to one tile lays out the whole grid again (a long task on every hover and click).
const PAINT_ONLY = new Set([
  'background',
  'background-color',
  'border-color',
  'border-top-color',
  'border-right-color',
  'border-bottom-color',
  'border-left-color',
  'box-shadow',
  'color',
  'opacity',
  'outline-color',
  'visibility',
]);

function rulesOf(sheet: CSSStyleSheet): CSSStyleRule[] {
  return [...sheet.cssRules].filter((r): r is CSSStyleRule => r instanceof CSSStyleRule);
}

describe('a tile in the grid', () => {
  it('changes only paint-only properties when hovered or selected', () => {
    onTestFinished(applyStylesheet('knowledge/styles/works.css'));
    const sheet = [...document.styleSheets].at(-1)!;
    const stateRules = rulesOf(sheet).filter((r) => /\.works-tile(:hover|\.selected)/.test(r.selectorText));
    expect(stateRules.length).toBeGreaterThan(0);
    const offending = stateRules.flatMap((r) => Array.from({ length: r.style.length }, (_, i) => r.style[i]!).filter((p) => !PAINT_ONLY.has(p)).map((p) => `${r.selectorText} { ${p} }`));
    expect(offending).toEqual([]);
  });

  it('keeps its hover buttons laid out, hidden until hovered', () => {
    onTestFinished(applyStylesheet('knowledge/styles/works.css'));
    const { container } = render(<WorkItem work={work} view="grid" selected={false} previewing={false} handlers={handlers} />);
    const actions = container.querySelector('.works-actions')!;
    expect(getComputedStyle(actions).display).toBe('flex');
    expect(getComputedStyle(actions).visibility).toBe('hidden');
  });
});

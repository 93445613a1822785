// The office views scale through one custom property; slides drawn by the PPTX renderer get a
// transform because their sizes are fixed in pixels.
import type { PluginRenderContext } from '../types';
import { clampZoom } from '../utils';

export interface OfficeZoom {
  canCommand(name: string): boolean;
  command(name: string): boolean;
  destroy(): void;
}

const ZOOMABLE = [
  '.qvw-docx-document',
  '.qvw-sheet',
  '.qvw-pptx-viewer > div',
  '.qvw-document',
  '.qvw-text-block',
  '.qvw-slide',
].join(', ');

const MIN = 0.5;
const MAX = 3;
const STEP = 0.12;
const COMMANDS = new Set(['zoom-in', 'zoom-out', 'zoom-reset']);

const round = (value: number) => Math.round(value * 100) / 100;

/** A zoom for the views that scale; package structures, notices and error sections get none. */
export function createOfficeZoom(panel: HTMLElement, context: PluginRenderContext): OfficeZoom | undefined {
  if (!panel.querySelector(ZOOMABLE)) return undefined;
  let zoom = clampZoom(context, MIN, MAX);

  const apply = () => {
    panel.style.setProperty('--qvw-office-zoom', String(zoom));
    panel.dispatchEvent(new CustomEvent('qvw-office-zoom', { detail: { zoom } }));
    for (const slide of panel.querySelectorAll<HTMLElement>('.qvw-pptx-viewer > div[data-slide-index]')) {
      slide.style.transformOrigin = 'top left';
      slide.style.transform = zoom === 1 ? '' : `scale(${zoom})`;
    }
    context.toolbar?.setZoom(zoom);
  };
  apply();

  return {
    canCommand: (name) => COMMANDS.has(name),
    command(name) {
      if (name === 'zoom-in') zoom = round(Math.min(MAX, zoom + STEP));
      else if (name === 'zoom-out') zoom = round(Math.max(MIN, zoom - STEP));
      else if (name === 'zoom-reset') zoom = 1;
      else return false;
      apply();
      return true;
    },
    destroy() {
      context.toolbar?.setZoom(null);
    },
  };
}

// The office views scale through one custom property; pages and slides, whose sizes are fixed in
// pixels, scale themselves when it changes (the event below).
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

/** The office zoom a view's panel holds now (1 when none). */
export function officeZoomOf(panel: HTMLElement | null): number {
  if (!panel) return 1;
  const value = parseFloat(
    panel.style.getPropertyValue('--qvw-office-zoom') || getComputedStyle(panel).getPropertyValue('--qvw-office-zoom'),
  );
  return Number.isFinite(value) && value !== 0 ? value : 1;
}

/** A zoom for the views that scale; package structures, notices and error sections get none. */
export function createOfficeZoom(panel: HTMLElement, context: PluginRenderContext): OfficeZoom | undefined {
  if (!panel.querySelector(ZOOMABLE)) return undefined;
  let zoom = clampZoom(context, MIN, MAX);

  const apply = () => {
    panel.style.setProperty('--qvw-office-zoom', String(zoom));
    // The views that lay out in pixels (pages, slides) follow this event.
    panel.dispatchEvent(new CustomEvent('qvw-office-zoom', { detail: { zoom } }));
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

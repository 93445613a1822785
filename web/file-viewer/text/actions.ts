// Reading, copying and downloading a text, and the CSS zoom of the text views.
import { decodeText } from '../source';
import type { FileSource, PluginRenderContext } from '../types';
import { clampZoom } from '../utils';

export async function readTextSource(source: FileSource): Promise<string> {
  if (typeof source === 'string') {
    const response = await fetch(source);
    if (!response.ok) throw new Error(`Failed to fetch text file: ${response.status}`);
    return decodeText(await response.arrayBuffer());
  }
  if (source instanceof Blob) return decodeText(await source.arrayBuffer());
  if (source instanceof ArrayBuffer || ArrayBuffer.isView(source)) return decodeText(source);
  return String(source);
}

export async function copyText(text: string): Promise<void> {
  if (navigator.clipboard?.writeText) {
    await navigator.clipboard.writeText(text);
    return;
  }
  const area = document.createElement('textarea');
  area.value = text;
  area.readOnly = true;
  // Off-screen (fixed, 9999px to the left): selectable for the copy command, never seen.
  area.className = 'qvw-copy-buffer';
  document.body.append(area);
  let copied = false;
  try {
    area.select();
    copied = document.execCommand('copy');
  } finally {
    area.remove();
  }
  if (!copied) throw new Error('Clipboard API is not available.');
}

export function downloadText(fileName: string, text: string): void {
  const url = URL.createObjectURL(new Blob([text], { type: 'text/plain;charset=utf-8' }));
  const anchor = document.createElement('a');
  anchor.href = url;
  anchor.download = fileName;
  document.body.append(anchor);
  anchor.click();
  anchor.remove();
  URL.revokeObjectURL(url);
}

export const TEXT_ZOOM_MIN = 0.5;
export const TEXT_ZOOM_MAX = 3;
export const TEXT_ZOOM_STEP = 1.15;

const ZOOM_COMMANDS = new Set(['zoom-in', 'zoom-out', 'zoom-reset']);

export interface CssZoom {
  canCommand(name: string): boolean;
  command(name: string): boolean;
  readonly zoom: number;
}

function round2(value: number): number {
  return Math.round(value * 100) / 100;
}

/** Zoom written into a custom property that the view's font sizes multiply by. */
export function createCssZoom(element: HTMLElement, property: string, context: PluginRenderContext): CssZoom {
  let zoom = round2(clampZoom(context, TEXT_ZOOM_MIN, TEXT_ZOOM_MAX));
  const apply = (next: number) => {
    zoom = round2(Math.min(TEXT_ZOOM_MAX, Math.max(TEXT_ZOOM_MIN, next)));
    element.style.setProperty(property, String(zoom));
    context.toolbar?.setZoom(zoom === 1 ? undefined : zoom);
  };
  apply(zoom);
  return {
    get zoom() {
      return zoom;
    },
    canCommand: (name) => ZOOM_COMMANDS.has(name),
    command(name) {
      if (name === 'zoom-in') apply(zoom * TEXT_ZOOM_STEP);
      else if (name === 'zoom-out') apply(zoom / TEXT_ZOOM_STEP);
      else if (name === 'zoom-reset') apply(1);
      else return false;
      return true;
    },
  };
}

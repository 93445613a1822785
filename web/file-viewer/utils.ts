// Small helpers every renderer shares.
import type { PluginRenderContext, ViewerFile } from './types';

/** The file's own URL, or a new object URL of its bytes (release it with `releaseFileUrl`). */
export function getFileUrl(file: ViewerFile): string {
  if (file.url) return file.url;
  if (file.blob) return URL.createObjectURL(file.blob);
  throw new Error('File source cannot be converted to an object URL.');
}

/** Revokes an object URL made by `getFileUrl`; a remote URL is left alone. */
export function releaseFileUrl(url: string, isRemote: boolean): void {
  if (isRemote || !url.startsWith('blob:')) return;
  URL.revokeObjectURL(url);
}

export async function readFileBytes(file: ViewerFile): Promise<ArrayBuffer> {
  if (file.source instanceof ArrayBuffer) return file.source;
  if (file.blob) return file.blob.arrayBuffer();
  if (file.url) {
    const response = await fetch(file.url);
    if (!response.ok) throw new Error(`Failed to fetch file: ${response.status}`);
    return response.arrayBuffer();
  }
  throw new Error('Unsupported file source.');
}

export function createPanel(extraClass = ''): HTMLDivElement {
  const panel = document.createElement('div');
  panel.className = extraClass ? `qvw-panel ${extraClass}` : 'qvw-panel';
  return panel;
}

export function createSection(title: string): HTMLElement {
  const section = document.createElement('section');
  section.className = 'qvw-section';
  const heading = document.createElement('h3');
  heading.textContent = title;
  section.append(heading);
  return section;
}

export function clampZoom(context: PluginRenderContext, min = 0.1, max = 8): number {
  return Math.min(max, Math.max(min, context.options.zoom));
}

export function formatKeyOf(file: ViewerFile, byMimeType: Record<string, string>): string {
  return file.extension || byMimeType[file.mimeType] || '';
}

export type AffineMatrix = [number, number, number, number, number, number];

export function multiplyTransforms(m1: readonly number[], m2: readonly number[]): AffineMatrix {
  const [a, b, c, d, e, f] = m1;
  const [A, B, C, D, E, F] = m2;
  return [a * A + c * B, b * A + d * B, a * C + c * D, b * C + d * D, a * E + c * F + e, b * E + d * F + f];
}

/** One label–value pair of an info strip: a span with the label and a strong with the value. */
export function createInfoItem(className: string, label: string, value: string): HTMLSpanElement {
  const span = document.createElement('span');
  span.className = className;
  const name = document.createElement('span');
  name.textContent = label;
  const strong = document.createElement('strong');
  strong.textContent = value;
  span.append(name, strong);
  return span;
}

/** Hidden the way every view of the engine hides: attribute, aria-hidden and display. */
export function hideElement(element: HTMLElement): void {
  element.hidden = true;
  element.setAttribute('aria-hidden', 'true');
  element.style.display = 'none';
}

export function revealElement(element: HTMLElement): void {
  element.hidden = false;
  element.setAttribute('aria-hidden', 'false');
  element.style.display = '';
}

import type { ImageHeaderInfo } from './header';
import { inspectImageHeader } from './header';

function item(label: string, value: string): HTMLSpanElement {
  const span = document.createElement('span');
  span.className = 'qvw-image-info-item';
  const name = document.createElement('span');
  name.textContent = label;
  const strong = document.createElement('strong');
  strong.textContent = value;
  span.append(name, strong);
  return span;
}

export function buildImageInfoPanel(info: ImageHeaderInfo): HTMLDivElement {
  const panel = document.createElement('div');
  panel.className = 'qvw-image-info';
  panel.append(item('格式', info.format));
  if (info.width && info.height) panel.append(item('尺寸', `${info.width} x ${info.height}px`));
  if (info.bitDepth) panel.append(item('位深', info.bitDepth));
  if (info.color) panel.append(item('颜色', info.color));
  if (info.frames !== undefined) panel.append(item('帧', String(info.frames)));
  if (info.count !== undefined) panel.append(item('图像', String(info.count)));
  if (info.note) panel.append(item('说明', info.note));
  return panel;
}

export function createImageInfoPanel(
  bytes: ArrayBuffer | ArrayBufferView,
  extension: string,
  mimeType: string,
  name: string,
): HTMLDivElement {
  return buildImageInfoPanel(inspectImageHeader(bytes, extension, mimeType, name));
}
